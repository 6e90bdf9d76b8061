#!/usr/bin/env bash
# Renders each manual page and fails on any warning man or groff prints, or on a section its
# kind of page must have: a program's (section 1) its keys, exit status and limits, the
# library's (section 3) its examples and where to read on.
set -u
status=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page:"; echo "$warnings"; status=1
  fi
  sections=(NAME SYNOPSIS DESCRIPTION ENVIRONMENT NOTES)
  case $page in
    *.1) sections+=(KEYS "EXIT STATUS" LIMITS) ;;
    *.3) sections+=(EXAMPLES "SEE ALSO") ;;
  esac
  for section in "${sections[@]}"; do
    if ! LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^$section\$"; then
      echo "$page: no $section section"; status=1
    fi
  done
done
exit $status
