#!/usr/bin/env bash
# make uninstall PREFIX=P finds the install in P by the record the install kept in P, also
# after make clean took the build and its record away: P ends as it was before the install,
# the kept record gone too. With no record of P anywhere, it says so and fails; without one in
# P, the build's record of P serves. The record in P wins over a build's that names another
# prefix, and over the build's own once a later install from another build rewrote it; that
# install keeps the directories the first one made in P. The builds are stand-ins holding the
# build's install step, so make clean may take them and the build's own record is left alone.
set -eu
source_dir=$1
build_dir=$2
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
fail() { echo "$1"; [ -z "${2:-}" ] || echo "$2"; exit 1; }

stand_in() { mkdir -p "$1"; cp "$build_dir/cmake_install.cmake" "$1/"; }
# make in the source directory with the stand-in build $1; make clean takes no other build.
run() {
  local build=$1
  shift
  make -C "$source_dir" --no-print-directory -o build BUILD="$build" \
    ASAN_BUILD="$base/no-asan-build" FUZZ_BUILD="$base/no-fuzz-build" \
    CLANG_BUILD="$base/no-clang-build" "$@"
}
kept() { echo "$1/share/doc/pc-text-programs/installed-files.txt"; }
left_in() { find "$1" -mindepth 1 | sort; }

# An existing, empty prefix; the build is cleaned away before the uninstall.
a=$base/build-a
prefix="$base/prefix"
mkdir "$prefix"
stand_in "$a"
log=$(run "$a" install PREFIX="$prefix" 2>&1) || fail "make install failed" "$log"
cmp -s "$(kept "$prefix")" "$a/installed-files.txt" ||
  fail "the record kept in the prefix is not the install's"
grep -qxF "record $(kept "$prefix")" "$a/installed-files.txt" ||
  fail "the record does not list the record kept in the prefix" "$(cat "$a/installed-files.txt")"
run "$a" clean >/dev/null
[ ! -e "$a" ] || fail "make clean left the build"
# Without PREFIX there is nothing of the build's to go by; the user is told to name the prefix.
log=$(run "$a" uninstall 2>&1 >/dev/null) ||
  fail "make uninstall without the build failed" "$log"
grep -qF "PREFIX=" <<<"$log" ||
  fail "make uninstall without the build does not say to name the prefix" "$log"
log=$(run "$a" uninstall PREFIX="$prefix" 2>&1) ||
  fail "make uninstall PREFIX=... after make clean failed" "$log"
grep -qxF "removed $(kept "$prefix")" <<<"$log" ||
  fail "make uninstall did not name the kept record removed" "$log"
[ -z "$(left_in "$prefix")" ] ||
  fail "left in the prefix after make uninstall:" "$(left_in "$prefix")"
[ -d "$prefix" ] || fail "make uninstall removed the prefix, which was there before"

# Nothing recorded for the prefix any more, and the build's record names another prefix: a
# message and a failure, and the other install stays whole.
other=$base/other
stand_in "$a"
run "$a" install PREFIX="$other" >/dev/null 2>&1
installed=$(left_in "$other")
if log=$(run "$a" uninstall PREFIX="$prefix" 2>&1); then
  fail "make uninstall PREFIX=... with no record of it succeeded" "$log"
fi
grep -qF "nothing recorded as installed in $prefix" <<<"$log" ||
  fail "make uninstall with no record does not say so" "$log"
[ "$(left_in "$other")" = "$installed" ] && [ -f "$a/installed-files.txt" ] ||
  fail "make uninstall PREFIX=... with no record of it took another install" "$log"

# A prefix without its own record (taken away by hand, as an install made before installs kept
# one has none): the build's record of that prefix serves, both the install again, to know the
# directories the first install made, and the uninstall.
rm "$(kept "$other")"
run "$a" install PREFIX="$other" >/dev/null 2>&1
rm "$(kept "$other")"
log=$(run "$a" uninstall PREFIX="$other" 2>&1) ||
  fail "make uninstall PREFIX=... by the build's record failed" "$log"
[ ! -e "$other" ] || fail "left after make uninstall by the build's record:" "$(left_in "$other")"

# The build's record names a later install into another prefix: uninstall PREFIX=first goes
# by the first prefix's record, and the other install and the build's record stay whole.
first="$base/first"
second="$base/second"
stand_in "$a"
run "$a" install PREFIX="$first" >/dev/null 2>&1
run "$a" install PREFIX="$second" >/dev/null 2>&1
installed=$(left_in "$second")
log=$(run "$a" uninstall PREFIX="$first" 2>&1) || fail "make uninstall PREFIX=first failed" "$log"
[ ! -e "$first" ] || fail "left after make uninstall PREFIX=first:" "$(left_in "$first")"
[ "$(left_in "$second")" = "$installed" ] || fail "make uninstall PREFIX=first changed second"
[ "$(head -1 "$a/installed-files.txt")" = "prefix $second" ] ||
  fail "make uninstall PREFIX=first took the build's record of second"
log=$(run "$a" uninstall 2>&1) || fail "make uninstall of second failed" "$log"
[ ! -e "$second" ] || fail "left after make uninstall of second:" "$(left_in "$second")"

# A later install into the same new prefix from a second build that installs one file more:
# it keeps the directories the first made, and the prefix's record, now the second's, wins
# over the first build's, so uninstall from the first build takes the prefix away whole.
b=$base/build-b
prefix=$base/shared
stand_in "$b"
echo "news" >"$base/NEWS"
echo "file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/doc/pc-text-programs\"" \
     "TYPE FILE FILES \"$base/NEWS\")" >>"$b/cmake_install.cmake"
run "$a" install PREFIX="$prefix" >/dev/null 2>&1
run "$b" install PREFIX="$prefix" >/dev/null 2>&1
[ -f "$prefix/share/doc/pc-text-programs/NEWS" ] || fail "the second build did not install NEWS"
run "$b" clean >/dev/null
log=$(run "$a" uninstall 2>&1) || fail "make uninstall after installs from two builds failed" "$log"
[ ! -e "$prefix" ] || fail "left after installs from two builds:" "$(left_in "$prefix")"
echo "uninstall finds the install by its prefix"
