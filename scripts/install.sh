#!/usr/bin/env bash
# Installs a build into a prefix and records what it put there, for scripts/uninstall.sh: each
# file with its checksum, each symbolic link with what it points to, and each directory the
# install had to make inside the prefix (the prefix too when it made it).
#   scripts/install.sh BUILD_DIR PREFIX
# The record is BUILD_DIR/installed-files.txt; nothing else writes it (a package build leaves
# it alone).
set -euo pipefail
build_dir=$1
prefix=$(realpath -ms -- "$2")
record=$build_dir/installed-files.txt
case $prefix in *$'\n'*) echo "a prefix with a line break cannot be recorded" >&2; exit 1 ;; esac
[ "$prefix" = / ] && prefix=

# What the install will put in place, found by installing into a scratch directory first.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build_dir" --prefix "${prefix:-/}" >/dev/null
mapfile -t files < <(cd "$stage" && find . -type f -printf '/%P\n' | sort)
mapfile -t links < <(cd "$stage" && find . -type l -printf '/%P\n' | sort)

# The directories on the way to those files that are not there yet, deepest first.
declare -A made=()
for f in "${files[@]}" "${links[@]}"; do
  d=$(dirname "$f")
  while [ "${#d}" -ge "${#prefix}" ] && [ "$d" != / ] && [ ! -d "$d" ]; do
    made[$d]=1
    d=$(dirname "$d")
  done
done
# A second install into the same prefix keeps the directories the first one made.
if [ -f "$record" ] && [ "$(sed -n '1s/^prefix //p' "$record")" = "$prefix" ]; then
  while read -r kind path; do
    [ "$kind" = dir ] && [ -d "$path" ] && made[$path]=1
  done < "$record"
fi

cmake --install "$build_dir" --prefix "${prefix:-/}"

{
  echo "prefix $prefix"
  for f in "${files[@]}"; do echo "file $(sha256sum < "$f" | cut -d' ' -f1) $f"; done
  for l in "${links[@]}"; do echo "link $(readlink -- "$stage$l") $l"; done
  for d in "${!made[@]}"; do echo "dir $d"; done | awk '{ print length($0) "\t" $0 }' |
    sort -rn | cut -f2-
} > "$record.new"
mv "$record.new" "$record"
