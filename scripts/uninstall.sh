#!/usr/bin/env bash
# Removes what the last scripts/install.sh from a build put in place, as its record lists: the
# files that still hold what was installed and the links that still point where they did (one
# changed or replaced since then stays, and is named), then the directories the install made,
# where they are left empty. Every path must
# lie inside the recorded prefix; a record naming any other path removes nothing.
#   scripts/uninstall.sh BUILD_DIR
set -euo pipefail
build_dir=$1
record=$build_dir/installed-files.txt
if [ ! -f "$record" ]; then
  echo "nothing installed from $build_dir"
  exit 0
fi

prefix=$(sed -n '1s/^prefix //p' "$record")
case $prefix in
  /* | "") ;;
  *) echo "$record: no absolute prefix on its first line" >&2; exit 1 ;;
esac
outside=$(tail -n +2 "$record" | awk -v p="$prefix" '
  { path = "" }
  $1 == "file" || $1 == "link" { path = substr($0, length($1 $2) + 3) }
  $1 == "dir" { path = substr($0, 5) }
  ($1 == "dir" && path == p) { next }
  path == "" || substr(path, 1, length(p) + 1) != p "/" || path ~ /(^|\/)\.\.(\/|$)/ {
    print NR + 1 ": " $0
  }')
if [ -n "$outside" ]; then
  echo "$record: lines outside ${prefix:-/}, nothing removed:" >&2
  echo "$outside" >&2
  exit 1
fi

# For a file the second field is its checksum, for a link what it points to.
while read -r kind sum path; do
  [ "$kind" = file ] || [ "$kind" = link ] || continue
  if [ ! -e "$path" ] && [ ! -L "$path" ]; then
    echo "already gone: $path"
  elif [ "$kind" = link ] && [ -L "$path" ] && [ "$(readlink -- "$path")" = "$sum" ]; then
    rm -f -- "$path" && echo "removed $path"
  elif [ "$kind" = file ] && [ -f "$path" ] &&
       [ "$(sha256sum < "$path" | cut -d' ' -f1)" = "$sum" ]; then
    rm -f -- "$path" && echo "removed $path"
  else
    echo "changed since the install, left in place: $path"
  fi
done < <(tail -n +2 "$record")
while read -r kind path; do
  [ "$kind" = dir ] || continue
  if rmdir -- "$path" 2>/dev/null; then echo "removed directory $path"; fi
done < <(tail -n +2 "$record")
rm -f -- "$record"
