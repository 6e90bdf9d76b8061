#!/usr/bin/env bash
# Installs a build into a prefix and records what it put there, for scripts/uninstall.sh: each
# file with its checksum, each symbolic link with what it points to, the record kept in the
# prefix, and each directory the install had to make inside the prefix (the prefix too when it
# made it).
#   scripts/install.sh BUILD_DIR PREFIX
# The record is written twice: BUILD_DIR/installed-files.txt, the last install from that build,
# and PREFIX/share/doc/pc-text-programs/installed-files.txt, the last install into that prefix,
# which an uninstall naming the prefix finds once the build is gone. Nothing else writes them (a
# package build leaves them alone).
set -euo pipefail
build_dir=$1
prefix=$(realpath -ms -- "$2")
case $prefix in
  *$'\n'*) echo "a prefix with a line break cannot be recorded" >&2; exit 1 ;;
  # cmake --install drops blanks and tabs from the end of a prefix, and would install elsewhere.
  *[[:blank:]]) echo "cannot install into a prefix that ends in a blank or a tab" >&2; exit 1 ;;
esac
[ "$prefix" = / ] && prefix=
record=$build_dir/installed-files.txt
kept_record=$prefix/share/doc/pc-text-programs/installed-files.txt

# What the install will put in place, found by installing into a scratch directory first.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build_dir" --prefix "${prefix:-/}" >/dev/null
mapfile -t files < <(cd "$stage" && find . -type f -printf '/%P\n' | sort)
mapfile -t links < <(cd "$stage" && find . -type l -printf '/%P\n' | sort)

# The directories on the way to those files and to the kept record that are not there yet,
# deepest first.
declare -A made=()
for f in "${files[@]}" "${links[@]}" "$kept_record"; do
  d=$(dirname "$f")
  while [ "${#d}" -ge "${#prefix}" ] && [ "$d" != / ] && [ ! -d "$d" ]; do
    made[$d]=1
    d=$(dirname "$d")
  done
done
# A second install into the same prefix keeps the directories the first one made, whichever
# build it came from: the prefix's own record knows them, or else this build's.
for earlier in "$kept_record" "$record"; do
  [ -f "$earlier" ] && [ "$(sed -n '1s/^prefix //p' "$earlier")" = "$prefix" ] || continue
  while IFS= read -r line; do
    path=${line#dir }
    [ "$path" != "$line" ] && [ -d "$path" ] && made[$path]=1
  done < "$earlier"
  break
done

cmake --install "$build_dir" --prefix "${prefix:-/}"

{
  echo "prefix $prefix"
  for f in "${files[@]}"; do echo "file $(sha256sum < "$f" | cut -d' ' -f1) $f"; done
  for l in "${links[@]}"; do echo "link $(readlink -- "$stage$l") $l"; done
  echo "record $kept_record"
  for d in "${!made[@]}"; do echo "dir $d"; done | awk '{ print length($0) "\t" $0 }' |
    sort -rn | cut -f2-
} > "$record.new"
mkdir -p -- "$(dirname "$kept_record")"
cp -- "$record.new" "$kept_record.new"
mv -- "$kept_record.new" "$kept_record"
mv -- "$record.new" "$record"
