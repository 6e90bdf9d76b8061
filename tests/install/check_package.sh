#!/usr/bin/env bash
# Builds the .debs as make package does (pc-text-programs with the programs and
# libpc-text-console-dev with the console library) and checks each as Debian would: lintian
# reports no error and no warning, the changelog's latest entry is the package's version under
# the name of its source, and the maintainer has an address that can be written to. lintian is
# installed first when it is missing.
set -eu
source_dir=$1
build_dir=$2
fail() { echo "$1"; [ -z "${2:-}" ] || echo "$2"; exit 1; }

if ! command -v lintian >/dev/null; then
  "$source_dir/scripts/install-deps.sh" build lintian >/dev/null || fail "lintian is missing"
fi
# The programs are not rebuilt (make -o build): the build is the test's.
log=$(make -C "$source_dir" --no-print-directory -o build BUILD="$build_dir" package 2>&1) ||
  fail "make package failed" "$log"
debs=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' <<<"$log" | sort)
names=$(for deb in $debs; do basename "$deb"; done | sed 's/_.*//' | tr '\n' ' ')
[ "$names" = "libpc-text-console-dev pc-text-programs " ] ||
  fail "make package made other packages than the programs' and the library's: $names" "$log"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for deb in $debs; do
  [ -f "$deb" ] || fail "no package file $deb" "$log"
  report=$(lintian --tag-display-limit 0 "$deb" 2>&1 |
           grep -v '^running with root privileges' || true)
  if grep -q '^[EW]: ' <<<"$report"; then
    fail "lintian on $(basename "$deb"):" "$report"
  fi

  version=$(dpkg-deb -f "$deb" Version)
  package=$(dpkg-deb -f "$deb" Package)
  source=$(dpkg-deb -f "$deb" Source)
  rm -rf "$work/$package"
  dpkg-deb -x "$deb" "$work/$package"
  latest=$(zcat "$work/$package/usr/share/doc/$package/changelog.Debian.gz" | head -1)
  [[ $latest == "${source:-$package} ($version) "* ]] ||
    fail "the changelog's latest entry is not ${source:-$package} $version: $latest"

  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  domain=$(sed -n 's/^[^<]\+ <[^@>]\+@\([^>]\+\)>$/\1/p' <<<"$maintainer")
  case $domain in
    "" | *.invalid | *.example | *.test | *.localhost | localhost | example.com | example.org | \
      example.net)
      fail "the Maintainer field of $package has no real address: $maintainer" ;;
  esac
  echo "$(basename "$deb"): lintian clean"
done

# The library's package holds what a program on it needs, for the prefix /usr, and the
# programs' package none of it: the example builds against the library's files as packaged.
dev=$work/libpc-text-console-dev/usr
for f in "include/pc-text-console/console/screen/screen.h" "share/man/man3/pc-text-console.3.gz" \
         "lib/*/libpc-text-console.a" "lib/*/cmake/PcTextConsole/PcTextConsoleConfig.cmake"; do
  compgen -G "$dev/$f" >/dev/null || fail "libpc-text-console-dev holds no $f"
done
grep -qx 'prefix=/usr' "$dev"/lib/*/pkgconfig/pc-text-console.pc ||
  fail "the packaged pc-text-console.pc is not for /usr:" "$(cat "$dev"/lib/*/pkgconfig/*.pc)"
left=$(cd "$work/pc-text-programs" && find usr/include usr/lib -mindepth 1 2>/dev/null || true)
[ -z "$left" ] || fail "pc-text-programs holds files of the library:" "$left"
# A sanitizer build's library needs the sanitizers' run-times to link.
link_flags=
grep -qx 'ENABLE_SANITIZERS:BOOL=ON' "$build_dir/CMakeCache.txt" &&
  link_flags=-fsanitize=address,undefined
cp -r "$source_dir/examples/notice" "$work/notice"
out=$(cmake -S "$work/notice" -B "$work/notice/build" -DCMAKE_PREFIX_PATH="$dev" \
      -DCMAKE_EXE_LINKER_FLAGS="$link_flags" 2>&1 &&
      cmake --build "$work/notice/build" 2>&1) ||
  fail "the example does not build against libpc-text-console-dev" "$out"
found=$(sed -n 's/^PcTextConsole_DIR:PATH=//p' "$work/notice/build/CMakeCache.txt")
[[ $found == "$dev/lib/"* ]] || fail "find_package found the library in $found"
