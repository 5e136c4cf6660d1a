#!/bin/bash
# Every performance figure of tvkplaty with one command:
#
#   bash bench/run.sh [--runs N] [idle seconds, default 10]
#
# Builds a Release build in build-bench/, runs bench/idle.sh (the real program
# in tmux, 80x25), every bench/*_bench executable (Google Benchmark) and
# bench/pty_driver (view, sale and payout of the real program in a
# pseudo-terminal against the disk's own time), N times (default once), and
# prints one table at the end (bench/summary.py): every figure measured
# against a baseline of the same run as the median of the runs and the range
# of its ratio over them. The full outputs stay in
# build-bench/bench-results/run-K/ (idle.txt, NAME.txt as shown, NAME.csv as
# read, pty.txt). Benchmarks of the record operations work in $TMPDIR
# (default /tmp): their disk figures are those of the file system there.
# PTY_AUTHORS (default "10 10000 100000 1000000") sets the record sizes of the
# pseudo-terminal runs; BENCH_FILTER (a Google Benchmark filter) and
# BENCH_NO_IDLE=1 make shorter runs of a part.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
results=$build/bench-results
runs=1
idle_seconds=10
while [[ $# -gt 0 ]]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    *) idle_seconds=$1; shift ;;
  esac
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVK_TESTS=OFF -DTVK_BENCH=ON >/dev/null
cmake --build "$build"
rm -rf "$results"

# A CSV file takes benchmarks of one set of counters: the edits of a large
# record (a copy's time where the others have cat's) and the author statements
# (the files they write) go to files of their own.
run_bench() {  # DIR EXE NAME [ARGS...]
  local dir=$1 exe=$2 name=$3
  shift 3
  echo "== $name"
  if ! "$exe" --benchmark_out="$dir/$name.csv" --benchmark_out_format=csv "$@" 2>&1 | tee "$dir/$name.txt"; then
    echo "$name failed: its figures are missing below" | tee -a "$dir/$name.txt"
  fi
}

one_run() {  # DIR
  local dir=$1 exe name filter=${BENCH_FILTER:-}
  mkdir -p "$dir"
  if [[ -z ${BENCH_NO_IDLE:-} ]]; then
    echo "== bench/idle.sh ($idle_seconds s idle)"
    if ! bash "$root/bench/idle.sh" "$build/tvkplaty" "$idle_seconds" 2>&1 | tee "$dir/idle.txt"; then
      echo "bench/idle.sh failed: its figures are missing below" | tee -a "$dir/idle.txt"
    fi
  fi
  for exe in "$build"/bench/*_bench; do
    name=$(basename "$exe")
    if [[ -n $filter ]]; then
      run_bench "$dir" "$exe" "$name" --benchmark_filter="$filter"
    elif [[ $name == commands_bench ]]; then
      run_bench "$dir" "$exe" "$name" --benchmark_filter='-BM_(Edit|AuthorStatement)'
      run_bench "$dir" "$exe" commands_statements_bench --benchmark_filter=BM_AuthorStatement
      run_bench "$dir" "$exe" commands_edit_bench --benchmark_filter=BM_Edit
    else
      run_bench "$dir" "$exe" "$name"
    fi
  done
  [[ -n $filter ]] && return 0
  echo "== bench/pty_driver"
  # shellcheck disable=SC2086  # the sizes are words
  if ! "$build/bench/pty_driver" "$build/tvkplaty" ${PTY_AUTHORS:-10 10000 100000 1000000} | tee "$dir/pty.txt"; then
    echo "bench/pty_driver failed: its figures are missing below" | tee -a "$dir/pty.txt"
  fi
}

for ((k = 1; k <= runs; k++)); do
  echo "=== run $k of $runs"
  one_run "$results/run-$k"
done

echo
echo "== Summary ($(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(df -T "${TMPDIR:-/tmp}" | awk 'NR == 2 { print $2 }') under ${TMPDIR:-/tmp}; $runs run(s))"
echo
python3 "$root/bench/summary.py" "$results"
echo
echo "Full outputs: $results"
