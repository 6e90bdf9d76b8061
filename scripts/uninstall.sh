#!/usr/bin/env bash
# Removes what scripts/install.sh put in place, as its record lists: the files that still hold
# what was installed and the links that still point where they did (one changed or replaced
# since then stays, and is named), the record kept in the prefix, then the directories the
# install made, where they are left empty. Every path must lie inside the recorded prefix; a
# record naming any other path removes nothing.
#   scripts/uninstall.sh BUILD_DIR           the last install from BUILD_DIR
#   scripts/uninstall.sh BUILD_DIR PREFIX    the last install into PREFIX
# The record kept in the prefix wins over the build's: every install into the prefix rewrites
# it, from whichever build, so it lists what is there now. The build's record serves when the
# prefix keeps none; it goes too when it names the prefix the uninstall emptied.
set -euo pipefail
build_dir=$1
build_record=$build_dir/installed-files.txt

# The prefix a record names on its first line.
recorded_prefix() {
  sed -n '1s/^prefix //p' "$1"
}

# The record kept in the prefix: its first line must name that prefix.
kept_record_of() {
  local kept=$1/share/doc/pc-text-programs/installed-files.txt
  [ -f "$kept" ] && [ "$(recorded_prefix "$kept")" = "$1" ] && echo "$kept"
}

if [ $# -ge 2 ]; then
  prefix=$(realpath -ms -- "$2")
  [ "$prefix" = / ] && prefix=
  if ! record=$(kept_record_of "$prefix"); then
    record=$build_record
    if [ ! -f "$record" ] || [ "$(recorded_prefix "$record")" != "$prefix" ]; then
      echo "nothing recorded as installed in ${prefix:-/}: no record in" \
           "${prefix}/share/doc/pc-text-programs nor one for it in $build_dir" >&2
      exit 1
    fi
  fi
else
  if [ ! -f "$build_record" ]; then
    echo "nothing installed from $build_dir"
    echo "an install is also recorded in its prefix: name the prefix to remove it" \
         "(make uninstall PREFIX=DIR)" >&2
    exit 0
  fi
  prefix=$(recorded_prefix "$build_record")
  case $prefix in
    /* | "") ;;
    *) echo "$build_record: no absolute prefix on its first line" >&2; exit 1 ;;
  esac
  record=$(kept_record_of "$prefix") || record=$build_record
fi

outside=$(tail -n +2 "$record" | awk -v p="$prefix" '
  { path = "" }
  $1 == "file" || $1 == "link" { path = substr($0, length($1 $2) + 3) }
  $1 == "dir" || $1 == "record" { path = substr($0, length($1) + 2) }
  ($1 == "dir" && path == p) { next }
  path == "" || substr(path, 1, length(p) + 1) != p "/" || path ~ /(^|\/)\.\.(\/|$)/ {
    print NR + 1 ": " $0
  }')
if [ -n "$outside" ]; then
  echo "$record: lines outside ${prefix:-/}, nothing removed:" >&2
  echo "$outside" >&2
  exit 1
fi

mapfile -t lines < <(tail -n +2 "$record")
# For a file the second field is its checksum, for a link what it points to; the path is the
# rest of the line, blanks and all.
for line in "${lines[@]}"; do
  kind=${line%% *}
  [ "$kind" = file ] || [ "$kind" = link ] || continue
  rest=${line#* }
  sum=${rest%% *}
  path=${rest#* }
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
done
for line in "${lines[@]}"; do
  path=${line#record }
  [ "$path" != "$line" ] && [ -f "$path" ] || continue
  rm -f -- "$path" && echo "removed $path"
done
for line in "${lines[@]}"; do
  path=${line#dir }
  [ "$path" != "$line" ] || continue
  if rmdir -- "$path" 2>/dev/null; then echo "removed directory $path"; fi
done
if [ -f "$build_record" ] && [ "$(recorded_prefix "$build_record")" = "$prefix" ]; then
  rm -f -- "$build_record"
fi
