#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the programs and manual pages
# land where PATH and man find them, and that the installed viewer runs, also as READ, the
# name its usage message tells the user to type.
set -eu
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for f in bin/read bin/READ bin/boxdemo share/man/man1/read.1.gz share/man/man1/READ.1.gz \
         share/man/man1/boxdemo.1.gz share/doc/pc-text-programs/copyright; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
[ -x "$prefix/bin/read" ] && [ -x "$prefix/bin/boxdemo" ] || { echo "programs not executable"; exit 1; }
MANPATH="$prefix/share/man" man -w read | grep -q "^$prefix/" || { echo "man does not find read(1)"; exit 1; }
# READ is the same program under the name a shell's builtin does not take, with its page.
[ -L "$prefix/bin/READ" ] && [ "$prefix/bin/READ" -ef "$prefix/bin/read" ] ||
  { echo "bin/READ is not a link to bin/read"; exit 1; }
[ "$prefix/share/man/man1/READ.1.gz" -ef "$prefix/share/man/man1/read.1.gz" ] ||
  { echo "READ.1.gz is not read's manual page"; exit 1; }
MANPATH="$prefix/share/man" man -w READ | grep -q "^$prefix/" || { echo "man does not find READ(1)"; exit 1; }
# The installed viewer without an argument writes its usage text and ends with status 0.
usage=$("$prefix/bin/read" </dev/null | od -An -c | tr -s ' ')
expected=$(printf '\r\nType: READ Filename.Ext\r\n' | od -An -c | tr -s ' ')
[ "$usage" = "$expected" ] || { echo "unexpected usage output: $usage"; exit 1; }
# Typed in bash as the message says, READ runs the viewer, not the shell's read.
usage=$(PATH="$prefix/bin:$PATH" bash -c READ </dev/null | od -An -c | tr -s ' ')
[ "$usage" = "$expected" ] || { echo "READ in bash did not run the viewer: $usage"; exit 1; }
echo "install ok"
