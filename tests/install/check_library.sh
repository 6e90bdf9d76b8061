#!/usr/bin/env bash
# The console library for programs of their own: make install PREFIX=P puts the archive, the
# public headers, the CMake package, the pkg-config file and the section 3 page in P and
# records every one of them; each installed header compiles alone against P; the example
# (examples/notice), copied out of the tree, builds through find_package and through
# pkg-config alone, and each build runs on a terminal as it should (library_example_check);
# make uninstall then leaves P empty. The library is not rebuilt (make -o build): the build
# is the test's.
#   check_library.sh SOURCE_DIR BUILD_DIR EXAMPLE_CHECK
set -eu
source_dir=$1
build_dir=$2
example_check=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; [ -z "${2:-}" ] || echo "$2"; exit 1; }
run() { make -C "$source_dir" --no-print-directory -o build BUILD="$build_dir" "$@"; }

prefix=$work/prefix
mkdir "$prefix"
log=$(run install PREFIX="$prefix" 2>&1) || fail "make install failed" "$log"

# What a program on the library needs, in place and in the install record. The library's
# directory is lib/<triplet> on a multiarch system, else lib.
pc_file=$(find "$prefix/lib" -name pc-text-console.pc)
[ -n "$pc_file" ] || fail "no pc-text-console.pc installed below $prefix/lib"
lib=$(dirname "$(dirname "${pc_file#"$prefix/"}")")
for f in "$lib/libpc-text-console.a" "$lib/cmake/PcTextConsole/PcTextConsoleConfig.cmake" \
         "$lib/cmake/PcTextConsole/PcTextConsoleConfigVersion.cmake" \
         "$lib/cmake/PcTextConsole/PcTextConsoleTargets.cmake" \
         include/pc-text-console/console/screen/screen.h share/man/man3/pc-text-console.3.gz; do
  [ -f "$prefix/$f" ] || fail "missing after make install: $f"
done
record=$build_dir/installed-files.txt
while read -r f; do
  grep -qF " $f" "$record" || fail "installed but not recorded: $f"
done < <(find "$prefix/lib" "$prefix/include" "$prefix/share/man/man3" -type f)

# Each public header alone, with nothing but the install on the include path.
export PKG_CONFIG_PATH=$prefix/$lib/pkgconfig
[ "$(pkg-config --variable=prefix pc-text-console)" = "$prefix" ] ||
  fail "pkg-config names another prefix: $(pkg-config --variable=prefix pc-text-console)"
read -ra cflags <<<"$(pkg-config --cflags pc-text-console)"
headers=$(cd "$prefix/include/pc-text-console" && find . -name '*.h' -printf '%P\n' | sort)
[ -n "$headers" ] || fail "no header installed"
for h in $headers; do
  printf '#include "%s"\n' "$h" >"$work/alone.cpp"
  out=$(cd "$work" && g++ -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror \
        "${cflags[@]}" alone.cpp 2>&1) || fail "$h does not compile alone against the install" "$out"
done

# The example, copied out of the tree, once through CMake ...
cp -r "$source_dir/examples/notice" "$work/notice"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
out=$(cmake -S "$work/notice" -B "$work/notice-cmake" "${generator[@]}" \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release 2>&1 &&
      cmake --build "$work/notice-cmake" 2>&1) || fail "the example does not build with CMake" "$out"
found=$(sed -n 's/^PcTextConsole_DIR:PATH=//p' "$work/notice-cmake/CMakeCache.txt")
[ "$found" = "$prefix/$lib/cmake/PcTextConsole" ] || fail "find_package found the library in $found"
# ... and once through pkg-config alone, as a plain g++ command.
out=$(cd "$work/notice" &&
      g++ -std=c++20 main.cpp $(pkg-config --cflags --libs pc-text-console) -o ../notice-pc 2>&1) ||
  fail "the example does not build with pkg-config" "$out"

for example in "$work/notice-cmake/notice" "$work/notice-pc"; do
  out=$("$example_check" "$example" 2>&1) || fail "$example on a terminal:" "$out"
done

# A prefix with a blank: pkg-config gives the blank escaped, as a shell's eval reads it.
spaced="$work/with blank"
cmake --install "$build_dir" --prefix "$spaced" >/dev/null
flags=$(PKG_CONFIG_PATH="$spaced/$lib/pkgconfig" pkg-config --cflags --libs pc-text-console)
out=$(cd "$work/notice" && eval "g++ -std=c++20 main.cpp $flags -o ../notice-blank" 2>&1) ||
  fail "the example does not build against a prefix with a blank: $flags" "$out"
rm -rf "$spaced"

log=$(run uninstall 2>&1) || fail "make uninstall failed" "$log"
left=$(find "$prefix" -mindepth 1)
[ -z "$left" ] || fail "left in the prefix after make uninstall:" "$left"
echo "library installed, example built and run both ways, uninstalled"
