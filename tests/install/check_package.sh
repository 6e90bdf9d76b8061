#!/usr/bin/env bash
# Builds the .deb as make package does and checks it as Debian would: lintian reports no error
# and no warning, the changelog's latest entry is the package's version, and the maintainer
# has an address that can be written to. lintian is installed first when it is missing.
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
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' <<<"$log")
[ -f "$deb" ] || fail "no package named in the output of make package" "$log"

report=$(lintian --tag-display-limit 0 "$deb" 2>&1 |
         grep -v '^running with root privileges' || true)
if grep -q '^[EW]: ' <<<"$report"; then
  fail "lintian on $(basename "$deb"):" "$report"
fi

version=$(dpkg-deb -f "$deb" Version)
package=$(dpkg-deb -f "$deb" Package)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work"
latest=$(zcat "$work/usr/share/doc/$package/changelog.Debian.gz" | head -1)
[[ $latest == "$package ($version) "* ]] ||
  fail "the changelog's latest entry is not $package $version: $latest"

maintainer=$(dpkg-deb -f "$deb" Maintainer)
domain=$(sed -n 's/^[^<]\+ <[^@>]\+@\([^>]\+\)>$/\1/p' <<<"$maintainer")
case $domain in
  "" | *.invalid | *.example | *.test | *.localhost | localhost | example.com | example.org | \
    example.net)
    fail "the Maintainer field has no real address: $maintainer" ;;
esac
echo "$(basename "$deb"): lintian clean"
