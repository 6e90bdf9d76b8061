#!/usr/bin/env bash
# make install PREFIX=P, then make package, then make uninstall: P is left as it was before
# the install, the package build does not change what uninstall removes, and uninstall names
# no path outside P; a damaged record removes nothing. The programs are not rebuilt
# (make -o build): the build is the test's.
set -eu
source_dir=$1
build_dir=$2
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
run() { make -C "$source_dir" --no-print-directory -o build BUILD="$build_dir" "$@"; }
fail() { echo "$1"; [ -z "${2:-}" ] || echo "$2"; exit 1; }

# Every absolute path a command printed lies inside the prefix.
check_paths() {
  local output=$1 prefix=$2 outside
  outside=$(grep -o '/[^ :]*' <<<"$output" | grep -v "^$prefix/" | grep -vx "$prefix" || true)
  [ -z "$outside" ] || fail "uninstall named paths outside $prefix:" "$outside"
}

# An existing, empty prefix ends empty.
prefix=$base/prefix
mkdir "$prefix"
run install PREFIX="$prefix" >/dev/null
[ -x "$prefix/bin/read" ] || fail "make install put no read in $prefix/bin"
record=$(cat "$build_dir/installed-files.txt")
run package >/dev/null 2>&1 || fail "make package failed"
[ "$(cat "$build_dir/installed-files.txt")" = "$record" ] || fail "make package changed the record"
output=$(run uninstall)
check_paths "$output" "$prefix"
left=$(find "$prefix" -mindepth 1)
[ -z "$left" ] || fail "left in $prefix after make uninstall:" "$left"
[ -d "$prefix" ] || fail "make uninstall removed $prefix, which was there before"

# A prefix the install made goes too, unless a file the user changed since is kept in it;
# the directory above it was outside the prefix and stays.
prefix=$base/new/prefix
run install PREFIX="$prefix" >/dev/null
echo "changed" >"$prefix/bin/boxdemo"
output=$(run uninstall)
check_paths "$output" "$prefix"
grep -q "left in place: $prefix/bin/boxdemo" <<<"$output" || fail "changed file not named" "$output"
left=$(cd "$base" && find new | sort | tr '\n' ' ')
[ "$left" = "new new/prefix new/prefix/bin new/prefix/bin/boxdemo " ] ||
  fail "after uninstall with a changed file: $left"
output=$(run uninstall)
[ "$output" = "nothing installed from $build_dir" ] || fail "second uninstall: $output"

# A READ link the user pointed elsewhere since the install is theirs: it stays, and is named;
# the rest goes.
prefix=$base/relinked
run install PREFIX="$prefix" >/dev/null
ln -sfn boxdemo "$prefix/bin/READ"
output=$(run uninstall)
check_paths "$output" "$prefix"
grep -qxF "changed since the install, left in place: $prefix/bin/READ" <<<"$output" ||
  fail "re-pointed READ not named" "$output"
left=$(cd "$base" && find relinked | sort | tr '\n' ' ')
[ "$left" = "relinked relinked/bin relinked/bin/READ " ] &&
  [ "$(readlink "$prefix/bin/READ")" = boxdemo ] ||
  fail "after uninstall with READ pointed elsewhere: $left" "$output"

# A prefix several levels deep that did not exist: uninstall takes the prefix away with all
# in it, not even an empty one stays; the levels above it were outside the prefix and stay.
prefix=$base/deep/er/still/usr
run install PREFIX="$prefix" >/dev/null
output=$(run uninstall)
check_paths "$output" "$prefix"
left=$(cd "$base" && find deep | sort | tr '\n' ' ')
[ "$left" = "deep deep/er deep/er/still " ] || fail "left after uninstall from a fresh prefix: $left"

# A damaged record: a line naming a path outside its prefix (a neighbour whose name begins
# with the prefix's, a way out through .., a relative path) makes uninstall refuse the whole
# record. Nothing is removed, inside the prefix or out, and the record stays.
prefix=$base/prefix
mkdir -p "$prefix" "$base/prefix2/empty"
echo "installed" >"$prefix/kept"
echo "not ours" >"$base/prefix2/victim"
kept_sum=$(sha256sum <"$prefix/kept" | cut -d' ' -f1)
victim_sum=$(sha256sum <"$base/prefix2/victim" | cut -d' ' -f1)
damaged=$base/damaged-build
mkdir "$damaged"
for line in "file $victim_sum $base/prefix2/victim" \
            "file $victim_sum $prefix/../prefix2/victim" \
            "dir $base/prefix2/empty" \
            "file $victim_sum prefix2/victim"; do
  printf 'prefix %s\nfile %s %s\n%s\ndir %s\n' "$prefix" "$kept_sum" "$prefix/kept" "$line" \
    "$prefix" >"$damaged/installed-files.txt"
  if output=$(make -C "$source_dir" --no-print-directory BUILD="$damaged" uninstall 2>&1); then
    fail "uninstall took a record with the line: $line" "$output"
  fi
  [ -f "$base/prefix2/victim" ] && [ -d "$base/prefix2/empty" ] ||
    fail "uninstall removed a path outside the prefix: $line" "$output"
  [ -f "$prefix/kept" ] || fail "a refused record still removed a file: $line" "$output"
  [ -f "$damaged/installed-files.txt" ] || fail "a refused record was deleted: $line"
done
echo "uninstall ok"
