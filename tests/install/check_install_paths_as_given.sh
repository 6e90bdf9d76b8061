#!/usr/bin/env bash
# make install PREFIX=P and make uninstall with a build directory and prefixes whose names hold
# blanks, quotes and a tab: every file lands in P as given and nowhere else, the record names
# P, and uninstall takes all of it away again; a prefix the install cannot take as given is
# refused. The build directory is a stand-in holding the
# build's install step, so the programs installed are the build's and its record is left alone.
set -eu
source_dir=$1
build_dir=$2
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
fail() { echo "$1"; [ -z "${2:-}" ] || echo "$2"; exit 1; }

build="$base/my build"
mkdir "$build"
cp "$build_dir/cmake_install.cmake" "$build/"
run() { make -C "$source_dir" --no-print-directory -o build BUILD="$build" "$@"; }
# The names directly in $base, one a line.
entries() { find "$base" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort; }

installed=(bin/read bin/READ bin/boxdemo share/man/man1/read.1.gz share/man/man1/READ.1.gz
           share/man/man1/boxdemo.1.gz share/doc/pc-text-programs/copyright)
for name in "my prefix" "it's a \"prefix\"" $'a tab\tand  two blanks'; do
  prefix=$base/$name
  log=$(run install PREFIX="$prefix" 2>&1) || fail "make install PREFIX='$prefix' failed" "$log"
  for f in "${installed[@]}"; do
    [ -e "$prefix/$f" ] || fail "not installed in '$prefix': $f" "$log"
  done
  [ "$(entries)" = "$(printf '%s\n' "$name" "my build" | sort)" ] ||
    fail "make install PREFIX='$prefix' made other names in $base:" "$(entries)"
  [ "$(head -1 "$build/installed-files.txt")" = "prefix $prefix" ] ||
    fail "the record does not name '$prefix':" "$(head -1 "$build/installed-files.txt")"

  log=$(run uninstall 2>&1) || fail "make uninstall after PREFIX='$prefix' failed" "$log"
  [ "$(entries)" = "my build" ] || fail "left after make uninstall from '$prefix':" "$(entries)"
  [ ! -e "$build/installed-files.txt" ] || fail "make uninstall kept the build's record" "$log"
done
# The install could not take a prefix that ends in a blank as given: it refuses it.
if log=$(run install PREFIX="$base/ends in a blank " 2>&1); then
  fail "make install took a prefix that ends in a blank" "$log"
fi
[ "$(entries)" = "my build" ] || fail "a refused install made names in $base:" "$(entries)"
echo "install and uninstall take paths as given"
