#!/bin/bash
# Every performance figure of tvkplaty with one command:
#
#   bash bench/run.sh [idle seconds, default 10]
#
# Builds a Release build in build-bench/, runs bench/idle.sh (the real program
# in tmux, 80x25), every bench/*_bench executable (Google Benchmark) and
# bench/pty_driver (view, sale and payout of the real program in a
# pseudo-terminal against the disk's own time), and prints one summary at the
# end. The full outputs stay in build-bench/bench-results/ (idle.txt, NAME.txt
# as shown, NAME.csv as read, pty.txt). Benchmarks of the record operations
# work in $TMPDIR (default /tmp): their disk figures are those of the file
# system there. PTY_AUTHORS (default "10 10000 100000 1000000") sets the
# record sizes of the pseudo-terminal runs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
results=$build/bench-results
idle_seconds=${1:-10}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVK_TESTS=OFF -DTVK_BENCH=ON >/dev/null
cmake --build "$build"
rm -rf "$results"
mkdir -p "$results"

echo "== bench/idle.sh ($idle_seconds s idle)"
if ! bash "$root/bench/idle.sh" "$build/tvkplaty" "$idle_seconds" 2>&1 | tee "$results/idle.txt"; then
  echo "bench/idle.sh failed: its figures are missing below" | tee -a "$results/idle.txt"
fi

# A CSV file takes benchmarks of one set of counters: the edit of a large
# record (a copy's time where the others have cat's) goes to a file of its own.
run_bench() {  # EXE NAME [ARGS...]
  local exe=$1 name=$2
  shift 2
  echo "== $name"
  "$exe" --benchmark_out="$results/$name.csv" --benchmark_out_format=csv "$@" 2>&1 | tee "$results/$name.txt"
}
for exe in "$build"/bench/*_bench; do
  name=$(basename "$exe")
  if [[ $name == commands_bench ]]; then
    run_bench "$exe" "$name" --benchmark_filter=-BM_Edit/
    run_bench "$exe" commands_edit_bench --benchmark_filter=BM_Edit/
  else
    run_bench "$exe" "$name"
  fi
done

echo "== bench/pty_driver"
# shellcheck disable=SC2086  # the sizes are words
if ! "$build/bench/pty_driver" "$build/tvkplaty" ${PTY_AUTHORS:-10 10000 100000 1000000} | tee "$results/pty.txt"; then
  echo "bench/pty_driver failed: its figures are missing below" | tee -a "$results/pty.txt"
fi

# --- reading the results ------------------------------------------------------------

# The part of an idle.sh line after the first match of a pattern, through sed.
idle_figure() { sed -n "$1" "$results/idle.txt" | head -n 1; }

# One column of the first CSV row whose benchmark name begins with a prefix.
csv() {
  local file=$results/$1.csv
  [[ -r $file ]] || return 0
  awk -F, -v want="$2" -v col="$3" '
    /^name,/ { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); at[h] = i }; next }
    at["name"] { n = $1; gsub(/"/, "", n); if (index(n, want) == 1) { print $(at[col]); exit } }' "$file"
}

# a / b with the given format, or "-" when either is missing.
ratio() { awk -v a="$1" -v b="$2" -v f="$3" 'BEGIN { if (a == "" || b == "" || b + 0 == 0) print "-"; else printf f, a / b }'; }
# A number with the given format, or "-" when missing.
num() { awk -v a="$1" -v f="$2" 'BEGIN { if (a == "") print "-"; else printf f, a }'; }

or_dash() { [[ -n $1 ]] && echo "$1" || echo "-"; }

cpu_pct=$(idle_figure 's/^idle CPU over [0-9]* s: .* = \([0-9.]*\)% of one core$/\1/p')
cpu_ticks=$(idle_figure 's/^idle CPU over [0-9]* s: \([0-9]*\) ticks.*/\1/p')
cpu_sched_ms=$(idle_figure 's/^idle CPU over [0-9]* s by schedstat: \([0-9.]*\) ms = .*/\1/p')
cpu_sched_pct=$(idle_figure 's/^idle CPU over [0-9]* s by schedstat: .* = \([0-9.]*\)% of one core$/\1/p')
idle_bytes=$(idle_figure 's/^bytes to the terminal while idle: .* = \([0-9.]*\) per second$/\1/p')
redraw=$(idle_figure 's/^one full redraw .*: \([0-9]*\) bytes$/\1/p')
startup=$(idle_figure 's/^start to complete main screen: \([0-9]*\) ms.*/\1/p')
answer=$(idle_figure 's/^F10 to the quit dialog on screen: \([0-9]*\) ms.*/\1/p')
clock=$(idle_figure 's/^clock updates in 5 s: \(.*\)$/\1/p')

echo
echo "== Summary ($(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(df -T "${TMPDIR:-/tmp}" | awk 'NR == 2 { print $2 }') under ${TMPDIR:-/tmp})"
echo
echo "| Figure | Measured |"
echo "|---|---|"
echo "| Idle CPU at the main screen over ${idle_seconds} s | $(or_dash "$cpu_pct") % of one core ($(or_dash "$cpu_ticks") clock ticks; $(or_dash "$cpu_sched_ms") ms = $(or_dash "$cpu_sched_pct") % by schedstat) |"
echo "| Bytes to the terminal per idle second | $(or_dash "$idle_bytes") |"
echo "| Clock updates while idle (5 s) | $(or_dash "$clock") |"
echo "| One full redraw (resize to 80x26) | $(or_dash "$redraw") bytes |"
echo "| Start to complete main screen | $(or_dash "$startup") ms (tmux start and polling included) |"
echo "| F10 to the quit dialog on screen | $(or_dash "$answer") ms (tmux and polling included) |"

nf=number_forms_bench
for row in "ExponentForm|BM_ExponentForm|BM_SnprintfExponent|snprintf %.14Le" \
           "FixedForm, 0 decimals|BM_FixedForm/0|BM_SnprintfFixed/0|snprintf %.0Lf" \
           "FixedForm, 3 decimals|BM_FixedForm/3|BM_SnprintfFixed/3|snprintf %.3Lf" \
           "ReadReal's word reading (ParseRealWord)|BM_ParseRealWord|BM_Strtold|strtold"; do
  IFS='|' read -r what ours theirs against <<<"$row"
  a=$(csv $nf "$ours" real_time) b=$(csv $nf "$theirs" real_time)
  echo "| $what | $(num "$a" %.0f) ns per value; $against $(num "$b" %.0f) ns: $(ratio "$a" "$b" %.2f) of its time |"
done
ts=text_stream_bench
echo "| Reading a record of 20,000 authors through the streams (ReadText, ReadReal, SkipLine) | $(num "$(csv $ts BM_ReadRecord/20000 bytes_per_second)" %.0f | awk '{ if ($1 == "-") print "-"; else printf "%.1f", $1 / 1e6 }') MB/s |"
echo "| Writing it (WriteText, WriteExponent, EndLine) | $(num "$(csv $ts BM_WriteRecord/20000 bytes_per_second)" %.0f | awk '{ if ($1 == "-") print "-"; else printf "%.1f", $1 / 1e6 }') MB/s |"
eh=entry_hash_bench
for n in 100000 1000000; do
  a=$(csv $eh "BM_EntryCheckSha256/$n" real_time) b=$(csv $eh "BM_EntryCheckFnv1a/$n" real_time)
  echo "| The check of a sale's journal entry of $n authors ($(num "$(csv $eh "BM_EntryCheckSha256/$n" MB)" %.1f) MB) | SHA-256 $(num "$a" %.2f) ms; FNV-1a $(num "$b" %.2f) ms: $(ratio "$a" "$b" %.2f) of its time |"
done
echo "| The chain's link for the entry after one of 1000000 authors | $(num "$(csv $eh BM_ChainLink/1000000 real_time)" %.1f) us |"

echo
echo "Record operations, the whole program from its start to the quit dialog, against one copy of the record and fsync of the copy in the same run:"
echo
echo "| Operation | Authors | Record MB | Time ms | Copy and sync ms | Ratio | Heap peak KiB | Resident peak KiB |"
echo "|---|---|---|---|---|---|---|---|"
for row in "Sales entry (F4, 1 piece)|sales_entry_bench|BM_SalesEntry" \
           "Payout (F3, ENTER, F7, ENTER)|payout_bench|BM_Payout" \
           "Record view alone (F3, ENTER)|payout_bench|BM_RecordView"; do
  IFS='|' read -r what file bm <<<"$row"
  for n in 10 10,000 1,000,000; do
    p="$bm/${n//,/}/"
    echo "| $what | $n | $(num "$(csv $file "$p" record_mb)" %.3f) | $(num "$(csv $file "$p" real_time)" %.2f) | $(num "$(csv $file "$p" copy_ms)" %.2f) | $(num "$(csv $file "$p" ratio)" %.1f) | $(num "$(csv $file "$p" heap_peak_kb)" %.0f) | $(num "$(csv $file "$p" rss_peak_kb)" %.0f) |"
  done
done
echo
echo "The real program in a pseudo-terminal (80x25): the time from the operation's first file call to the"
echo "frame it then shows, against the disk's own time for the bytes it must move, in the same run:"
echo
grep '^|' "$results/pty.txt" || echo "(missing)"
echo
echo "Commands (the real program as a process, output to /dev/null) against cat of the files they read, in the same run: 10,000 records of 5 authors and a journal of 10,000 sales; history over a journal of 1,000,000 sales of 5 authors:"
echo
echo "| Command | Files MB | Time ms | cat ms | Ratio |"
echo "|---|---|---|---|---|"
for row in "tvkplaty check|BM_Check" "tvkplaty owed|BM_Owed" "tvkplaty export|BM_Export" \
           "tvkplaty export --ledger|BM_ExportLedger" "tvkplaty history|BM_History" "tvkplaty history --csv|BM_HistoryCsv" \
           "tvkplaty history, its summary removed before each run|BM_HistoryWithoutSummary" \
           "tvkplaty history --csv, its summary removed before each run|BM_HistoryCsvWithoutSummary" \
           "tvkplaty history --from DATE (rows picked from the summary)|BM_HistoryFiltered" \
           "tvkplaty history --csv --from DATE (rows picked from the summary)|BM_HistoryFilteredCsv" \
           "tvkplaty history RECORD --to DATE (rows picked from the summary)|BM_HistoryRecord" \
           "tvkplaty list|BM_List"; do
  IFS='|' read -r what bm <<<"$row"
  echo "| $what | $(num "$(csv commands_bench "$bm/" bytes)" %.0f | awk '{ if ($1 == "-") print "-"; else printf "%.1f", $1 / 1e6 }') | $(num "$(csv commands_bench "$bm/" real_time)" %.0f) | $(num "$(csv commands_bench "$bm/" cat_ms)" %.0f) | $(num "$(csv commands_bench "$bm/" ratio)" %.2f) |"
done
echo
echo "The edits of a record of 100,000 and of 1,000,000 authors, each against one copy of the record and one of the journal it leaves, written and synced (dd conv=fsync), in the same run:"
echo
echo "| Edit | Authors | Record MB | Journal bytes | Time ms | Copies and syncs ms | Ratio |"
echo "|---|---|---|---|---|---|---|"
kinds=(rename rename-author set-price add-author remove-author set-share)
for k in 0 1 2 3 4 5; do
  for n in 100000 1000000; do
    p="BM_Edit/kind:$k/authors:$n/"
    echo "| ${kinds[k]} | $n | $(num "$(csv commands_edit_bench "$p" bytes)" %.0f | awk '{ if ($1 == "-") print "-"; else printf "%.1f", $1 / 1e6 }') | $(num "$(csv commands_edit_bench "$p" journal_bytes)" %.0f) | $(num "$(csv commands_edit_bench "$p" real_time)" %.0f) | $(num "$(csv commands_edit_bench "$p" copy_ms)" %.1f) | $(num "$(csv commands_edit_bench "$p" ratio)" %.2f) |"
  done
done
echo
echo "Full outputs: $results"
