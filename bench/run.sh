#!/bin/sh
# Runs every benchmark program of a build; fails when one fails to run or reports an error
# (a benchmark that calls SkipWithError prints "ERROR OCCURRED" and still exits 0).
set -u
status=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for program in "$1"/bench_*; do
  [ -x "$program" ] || continue
  "$program" >"$log" 2>&1 || status=1
  cat "$log"
  if grep -q "ERROR OCCURRED" "$log"; then
    echo "bench: $(basename "$program") reported an error" >&2
    status=1
  fi
done
exit $status
