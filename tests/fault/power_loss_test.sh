# The power lost at every sync point of a sale (on a records directory
# without a journal yet, and on a record with a history), a payout, F2, an
# edit that moves money, an import of three records, its undo and the start that settles an interrupted payout. A
# killed program loses nothing the kernel holds; a power loss loses
# everything not synced: the layer tests/crash/power_loss.cpp, loaded into the
# program, keeps what the disk holds (only a file's own sync puts its content
# there, only a directory's sync its names) and writes that when the power
# fails. After each point the program is started there and judged as after a
# kill (tests/fault/power_point.sh): the whole change or none of it, the
# journal, the archive and print.txt agreeing, tvkplaty check finding no
# error. Besides, the record never goes back: once a point leaves it new,
# every later one does, and a run that ended leaves it new. A sale and a
# payout are run once more on a disk that takes their markers' unsynced
# changes early, so that a marker removed unsynced comes back.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
fault_init "$1"
command -v strace >/dev/null || { echo "fault: strace is needed" >&2; exit 2; }
source "$here/money_lib.sh"
TVK_PROGRAM=$(readlink -f "$(dirname "$DRIVER")/../tvkplaty")
TVK_EDIT_CHECK=$(dirname "$DRIVER")/tvkeditcheck
TVK_POWER_LOSS=$(dirname "$DRIVER")/libtvkpowerloss.so
export TVK_PROGRAM TVK_EDIT_CHECK TVK_POWER_LOSS
[[ -x $TVK_PROGRAM ]] || fail "no tvkplaty beside the driver"
[[ -f $TVK_POWER_LOSS ]] || fail "no libtvkpowerloss.so beside the driver"

# judge SEED OP DIR [NEW]: the judge's line for DIR (the journal check's
# counts; for an edit, tvkeditcheck's with R from OLD to NEW, OLD to OLD when
# no NEW is given).
judge() {
  local seed=$1 op=$2 dir=$3 new=${4:-$1/OLD}
  if [[ $op == edit ]]; then
    (cd "$dir" && "$TVK_EDIT_CHECK" "$seed/OLD" "$new")
  else
    (cd "$dir" && "$TVK_CHECK" $(sed -E "s#=([^ ]+)#=$seed/\1#g" "$seed/check.args") --print | sed 's/^entries: //')
  fi
}

# power_seed SEED OP WORD...: SEED (with DISKY/, print.txt, check.args and
# OLD unless R is there to copy) gets the command, counts.old (unless it has
# one), and from a run of it with the layer counting: the number of sync
# points, NEW, counts.new.
power_seed() {
  local seed=$1 op=$2
  shift 2
  printf '%s\n' "$@" >"$seed/command"
  [[ -e $seed/OLD ]] || cp "$seed/DISKY/R" "$seed/OLD"
  [[ -e $seed/counts.old ]] || judge "$seed" "$op" "$seed" >"$seed/counts.old" || fail "$(basename "$seed"): the seed is not consistent"
  local copy=$FAULT_DIR/copy
  rm -rf "$copy" && mkdir "$copy" && cp -a "$seed/DISKY" "$copy/"
  [[ -e $seed/print.txt ]] && cp -a "$seed/print.txt" "$copy/"
  (cd "$copy" && LD_PRELOAD=$TVK_POWER_LOSS TVK_CRASH_ROOT=$copy TVK_CRASH_COUNT=$seed/points "$@" >/dev/null 2>&1) ||
    fail "$(basename "$seed"): the $op without a power loss"
  cp "$copy/DISKY/R" "$seed/NEW"
  judge "$seed" "$op" "$copy" "$seed/NEW" >"$seed/counts.new" || fail "$(basename "$seed"): the $op is not consistent"
  local k
  for k in $(seq 1 $(($(cat "$seed/points") + 1))); do echo "$seed $op $k"; done >>"$FAULT_DIR/points"
}

# A sale on a records directory that has no journal yet.
seed=$FAULT_DIR/sale-first
mkdir -p "$seed/DISKY"
make_record "$seed/FIRST" 3
cp "$seed/FIRST" "$seed/DISKY/R"
echo "R=FIRST" >"$seed/check.args"
power_seed "$seed" sale "$DRIVER" $(op_keys sale)

# A sale and a payout on a record with a history.
for op in sale payout; do
  seed=$FAULT_DIR/$op
  seed_with_history "$seed"
  power_seed "$seed" "$op" "$DRIVER" $(op_keys "$op")
done

# The same, on a disk that takes the markers' unsynced changes early (at
# every sync point): a marker put in place and removed without a sync of its
# directory comes back after the power loss, over a sale that was completed.
for op in sale payout; do
  seed=$FAULT_DIR/$op-kept
  cp -a "$FAULT_DIR/$op" "$seed"
  echo "DISKY/.tvkplaty/pending DISKY/.tvkplaty/pending.tmp" >"$seed/keep"
  for k in $(seq 1 $(($(cat "$seed/points") + 1))); do echo "$seed $op $k"; done >>"$FAULT_DIR/points"
done

# F2 beside a record with a history.
seed=$FAULT_DIR/create
mkdir -p "$seed/DISKY"
make_record "$seed/SMALL" 3
cp "$seed/SMALL" "$seed/DISKY/S"
echo "S=SMALL" >"$seed/check.args"
(cd "$seed" && "$DRIVER" F4 PICK:S =40 ENTER F10 ENTER >/dev/null && "$DRIVER" $(op_keys payout | sed 's/PICK:R/PICK:S/') >/dev/null) ||
  fail "the history of the other record"
: >"$seed/OLD"  # no record before: power_point.sh takes its absence for old
power_seed "$seed" create "$DRIVER" $(op_keys create)

# An edit that moves a balance from one author to another, after an edit.
seed=$FAULT_DIR/edit
mkdir -p "$seed/DISKY"
make_record "$seed/DISKY/R" 3
(cd "$seed" && "$TVK_PROGRAM" rename R "Velky projekt, 2. vydani" >/dev/null 2>&1) || fail "the history's edit"
power_seed "$seed" edit "$TVK_PROGRAM" remove-author R "Autor cislo 2" --to "Autor cislo 1"

# An import of a report that sells three records (two rows of one of them),
# after a sale.
seed=$FAULT_DIR/import
mkdir -p "$seed/DISKY" "$seed/OLD" "$seed/NEW"
for r in A B C; do make_record "$seed/DISKY/$r" 3; done
(cd "$seed" && "$TVK_PROGRAM" sell A 5 >/dev/null 2>&1) || fail "import: the history's sale"
printf 'record;pieces;ref\r\nA;3;F-1\r\nB;12;F-2\r\nA;-1;F-3\r\nC;1 000;F-4\r\n' >"$seed/report.csv"
cp "$seed"/DISKY/{A,B,C} "$seed/OLD/"
printf '%s\n' "$TVK_PROGRAM" import "$seed/report.csv" >"$seed/command"
rm -rf "$FAULT_DIR/copy" && mkdir "$FAULT_DIR/copy" && cp -a "$seed/DISKY" "$FAULT_DIR/copy/"
(cd "$FAULT_DIR/copy" && LD_PRELOAD=$TVK_POWER_LOSS TVK_CRASH_ROOT=$FAULT_DIR/copy TVK_CRASH_COUNT=$seed/points \
  "$TVK_PROGRAM" import "$seed/report.csv" >/dev/null 2>&1) || fail "import: the import without a power loss"
cp "$FAULT_DIR/copy"/DISKY/{A,B,C} "$seed/NEW/"
for k in $(seq 1 $(($(cat "$seed/points") + 1))); do echo "$seed import $k"; done >>"$FAULT_DIR/points"

# The undo of that import: OLD/ the records as the import left them, NEW/
# as they were before it.
seed=$FAULT_DIR/undo
mkdir -p "$seed/NEW"
cp -a "$FAULT_DIR/import/DISKY" "$seed/"
cp "$FAULT_DIR/import/OLD"/{A,B,C} "$seed/NEW/"
(cd "$seed" && "$TVK_PROGRAM" import "$FAULT_DIR/import/report.csv" >import.out 2>&1) || fail "undo: the import"
id=$(sed -n 's/^Imported .* as import \([^ ]*\) .*/\1/p' "$seed/import.out")
mkdir -p "$seed/OLD" && cp "$seed"/DISKY/{A,B,C} "$seed/OLD/"
printf '%s\n' "$TVK_PROGRAM" undo "$id" >"$seed/command"
rm -rf "$FAULT_DIR/copy" && mkdir "$FAULT_DIR/copy" && cp -a "$seed/DISKY" "$FAULT_DIR/copy/"
(cd "$FAULT_DIR/copy" && LD_PRELOAD=$TVK_POWER_LOSS TVK_CRASH_ROOT=$FAULT_DIR/copy TVK_CRASH_COUNT=$seed/points \
  "$TVK_PROGRAM" undo "$id" >/dev/null 2>&1) || fail "undo: the undo without a power loss"
for k in $(seq 1 $(($(cat "$seed/points") + 1))); do echo "$seed undo $k"; done >>"$FAULT_DIR/points"

# The start that settles a payout killed just after its commit point (at the
# rename that archives its statement): every point leaves the payout made.
seed=$FAULT_DIR/recover
seed_with_history "$seed"
cp "$seed/DISKY/R" "$seed/OLD"
(cd "$seed" && strace -f -qq -o /dev/null -e trace=renameat2 -e inject=renameat2:signal=SIGKILL:when=1 \
  "$DRIVER" $(op_keys payout) >/dev/null 2>&1; exit 0) 2>/dev/null
[[ -e $seed/DISKY/.tvkplaty/pending ]] || fail "the killed payout left no marker"
cmp -s "$seed/OLD" "$seed/DISKY/R" && fail "the killed payout did not reach its commit point"
echo "none: the payout is made" >"$seed/counts.old"
power_seed "$seed" recover "$DRIVER" F10 ENTER

results=$FAULT_DIR/results
xargs -P "${TVK_JOBS:-$(nproc)}" -n 3 bash "$here/power_point.sh" <"$FAULT_DIR/points" >"$results"
grep FAILED "$results" | sort -k2,2n | head -40 >&2
expect_eq "$(grep -c FAILED "$results")" 0 "power-loss points that failed"
expect_eq "$(wc -l <"$results")" "$(wc -l <"$FAULT_DIR/points")" "results for the points"
for name in sale-first sale payout sale-kept payout-kept create edit import undo recover; do
  states=$(awk -v n="$name" '$1 == n && $3 == "ok" { print $2, $4 }' "$results" | sort -n | awk '{ printf "%s ", $2 }')
  echo "$name: $(($(cat "$FAULT_DIR/$name/points") + 1)) points: $states"
  expect_eq "$(grep -c -E 'new old' <<<"$states")" 0 "$name: a point after one that left the record new left it old"
  if [[ $name == recover ]]; then
    expect_eq "$(grep -c old <<<"$states")" 0 "$name: points that left the payout unmade"
  else
    for outcome in old new; do
      grep -q $outcome <<<"$states" || expect_eq none some "$name: points that left the record $outcome"
    done
  fi
done
finish
