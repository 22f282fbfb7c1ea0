#!/bin/sh
# Runs the benchmarks of a build and prints one table: the Google Benchmark programs (each
# repeated, the fastest repetition kept) and whole runs of the program on the realistic deck
# with 1 and 2 threads (phase file present) and on the typical deck end to end (the Mie
# computation included). Every figure is the minimum of several runs, wall and CPU time, so
# that other work on the machine inflates it as little as possible. Fails when a program fails
# to run or reports an error (a benchmark that calls SkipWithError prints "ERROR OCCURRED"
# and still exits 0).
#
#   run.sh BENCH_DIR [RUNS]   (BENCH_DIR: the bench folder of a build, the program beside it)
set -u
bench=$1
build=$(cd "$bench/.." && pwd)
runs=${2:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestralund-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
rows="$scratch/rows"
: >"$rows"

# One row: name, wall ms, CPU ms.
row() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$rows"; }

for program in "$bench"/bench_*; do
  [ -x "$program" ] || continue
  log="$scratch/$(basename "$program").json"
  "$program" --benchmark_repetitions="$runs" --benchmark_out="$log" \
    --benchmark_out_format=json >"$scratch/out" 2>&1 || status=1
  if grep -q "ERROR OCCURRED" "$scratch/out"; then
    echo "bench: $(basename "$program") reported an error" >&2
    status=1
  fi
  # The fastest repetition of every benchmark, in ms.
  python3 - "$log" "$(basename "$program" | sed 's/^bench_//')" >>"$rows" <<'PY'
import json, sys
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
best = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") != "iteration" or b.get("error_occurred"):
        continue
    f = scale[b["time_unit"]]
    wall, cpu = best.get(b["run_name"], (float("inf"), float("inf")))
    best[b["run_name"]] = (min(wall, b["real_time"] * f), min(cpu, b["cpu_time"] * f))
for name, (wall, cpu) in best.items():
    print(f"{sys.argv[2]}/{name}\t{wall:.4g}\t{cpu:.4g}")
PY
done

# Whole runs: the minimum of $runs runs of the program in a copy of a deck's directory.
# remove: a file deleted before every run (the phase file, so that Mie runs every time).
whole_run() {  # label, deck, threads, file to remove before each run
  dir="$scratch/run-$2-$3"
  rm -rf "$dir"
  cp -r "$root/examples/$2" "$dir"
  (cd "$dir" && "$build/kestralund" >/dev/null 2>&1) || { status=1; return; }
  best_wall="" best_cpu=""
  i=0
  while [ $i -lt "$runs" ]; do
    [ -n "$4" ] && rm -f "$dir/$4"
    # Wall time from the clock in nanoseconds (time's own is in hundredths of a second).
    start=$(date +%s%N)
    (cd "$dir" && KESTRALUND_THREADS=$3 /usr/bin/time -f "%U %S" -o "$scratch/time" \
      "$build/kestralund" >/dev/null 2>&1) || status=1
    end=$(date +%s%N)
    set -- "$1" "$2" "$3" "$4" $(tail -n 1 "$scratch/time")
    wall=$(((end - start) / 1000000))
    cpu=$(echo "$5 $6" | awk '{ printf "%.0f", ($1 + $2) * 1000 }')
    if [ -z "$best_wall" ] || [ "$wall" -lt "$best_wall" ]; then best_wall=$wall; fi
    if [ -z "$best_cpu" ] || [ "$cpu" -lt "$best_cpu" ]; then best_cpu=$cpu; fi
    set -- "$1" "$2" "$3" "$4"
    i=$((i + 1))
  done
  peak=$(cd "$dir" && KESTRALUND_THREADS=$3 /usr/bin/time -f "%M" -o "$scratch/mem" \
    "$build/kestralund" >/dev/null 2>&1; tail -n 1 "$scratch/mem")
  row "$1 (peak $((peak / 1024)) MB)" "$best_wall" "$best_cpu"
}
if [ -x "$build/kestralund" ]; then
  whole_run "run/realistic, 1 thread" realistic 1 ""
  whole_run "run/realistic, 2 threads" realistic 2 ""
  whole_run "run/typical with Mie, 1 thread" typical 1 aerosol.phs
  whole_run "run/typical with Mie, 2 threads" typical 2 aerosol.phs
fi

echo
printf '%-58s %12s %12s\n' "benchmark (minimum of $runs runs)" "wall ms" "CPU ms"
awk -F'\t' '{ printf "%-58s %12s %12s\n", $1, $2, $3 }' "$rows"
exit $status
