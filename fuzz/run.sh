#!/bin/sh
# Fuzzes every reader target in turn (make fuzz).
#
#   run.sh BUILD_DIR SECONDS [TARGET...]
#
# BUILD_DIR is the build tree of the preset fuzz. Each target runs for SECONDS on one core,
# starting from its seed corpus (fuzz/corpus/<target>, never written) and the inputs found in
# earlier runs (BUILD_DIR/fuzz/corpus/<target>, where new ones are kept). An input that breaks
# a reader is saved as BUILD_DIR/fuzz/artifacts/<target>-crash-..., and the run ends non-zero.
set -u
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=${*:-deck addswitchs coes defdat profiles phase layered_tables}
mkdir -p "$build/fuzz/artifacts"
failed=""
for target in $targets; do
  found="$build/fuzz/corpus/$target"
  mkdir -p "$found"
  options=""
  [ -f "$here/$target.dict" ] && options="-dict=$here/$target.dict"
  # A whole phase-matrix file (1801 rows) or def.dat (a block per wavelength) makes every
  # execution slow; mutations of their first records (the header, the first rows, one block)
  # reach the readers' decisions a hundred times faster. The whole seeds run in the tests.
  case $target in
    phase) options="$options -max_len=8192" ;;
    defdat | layered_tables) options="$options -max_len=8000" ;;
  esac
  log="$build/fuzz/artifacts/$target.log"
  echo "fuzz: $target for $seconds s"
  # shellcheck disable=SC2086
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    $options -artifact_prefix="$build/fuzz/artifacts/$target-" "$found" "$here/corpus/$target" \
    >"$log" 2>&1
  status=$?
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" | sed "s/^/fuzz: $target /"
  if [ $status -ne 0 ]; then
    echo "fuzz: $target FAILED (status $status); the report is in $log:"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20
    failed="$failed $target"
  fi
done
if [ -n "$failed" ]; then
  echo "fuzz: findings in:$failed"
  exit 1
fi
echo "fuzz: no findings"
