#!/usr/bin/env bash
# Renders each manual page and fails on any warning man or groff prints.
set -u
status=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page:"; echo "$warnings"; status=1
  fi
  for section in NAME SYNOPSIS DESCRIPTION KEYS "EXIT STATUS" LIMITS ENVIRONMENT NOTES; do
    if ! LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^$section\$"; then
      echo "$page: no $section section"; status=1
    fi
  done
done
exit $status
