#!/bin/sh
# Byte-for-byte output baselines of whole runs.
#
#   check.sh PROGRAM               run every case and compare with expected/
#   check.sh PROGRAM --regenerate  run every case and store its results in expected/
#
# A case is a run directory: every example deck of examples/, and every folder of cases/
# (its files laid over the U.S. Standard Atmosphere profiles of examples/typical). What a
# case leaves in its directory after the run, with its standard output (STDOUT), standard
# error (STDERR) and exit status (STATUS), must equal expected/<case>/. The baselines guard
# refactoring; a change meant to alter output regenerates them in a commit of its own that
# says why.
set -u
program=$1
mode=${2:-check}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestralund-baselines-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=0
run_case() {  # name, then the folders whose files make up the run directory, in order
  name=$1
  shift
  dir="$scratch/$name"
  mkdir -p "$dir"
  for source in "$@"; do cp "$source"/* "$dir"/; done
  (cd "$dir" && "$program" >STDOUT 2>STDERR; echo $? >STATUS)
  # The netCDF files carry the library's version bytes; their own test checks them.
  find "$dir" -name "*.nc" -delete
  if [ "$mode" = --regenerate ]; then
    rm -rf "$here/expected/$name"
    mkdir -p "$here/expected"
    cp -r "$dir" "$here/expected/$name"
    echo "baseline $name: stored"
  elif diff -r "$here/expected/$name" "$dir" >"$scratch/$name.diff" 2>&1; then
    echo "baseline $name: identical"
  else
    echo "baseline $name: DIFFERS"
    head -n 40 "$scratch/$name.diff"
    failed=1
  fi
}

for example in "$root"/examples/*/; do
  [ -f "$example/flat.in" ] || continue # a folder without a deck (the sweep) is no run
  run_case "example-$(basename "$example")" "$example"
done
for case_dir in "$here"/cases/*/; do
  run_case "$(basename "$case_dir")" "$root/examples/typical" "$case_dir"
done
# A stale case in expected/ has lost its input: that is a failure too.
for stored in "$here"/expected/*/; do
  [ -d "$stored" ] || continue
  name=$(basename "$stored")
  [ -d "$scratch/$name" ] || { echo "baseline $name: no such case any more"; failed=1; }
done
[ "$mode" = --regenerate ] && exit 0
exit $failed
