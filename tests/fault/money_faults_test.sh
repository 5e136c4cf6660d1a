# A sale and a payout on a record of 3 authors with a history (one sale and
# one payout before, so a statement is archived and print.txt holds it),
# killed (SIGKILL) at every system call on the records' files, and failed
# there with ENOSPC and with EIO: every call of every kind, each in a run of
# its own. After each the program is started and quit once, and then the
# record, the journal, the archive and print.txt must agree, the operation
# must be there once or not at all, and every failure must have told the
# truth (tests/fault/money_point.sh).
source "$(dirname "$0")/lib.sh"
fault_init "$1"
command -v strace >/dev/null || { echo "fault: strace is needed" >&2; exit 2; }
source "$(dirname "$0")/money_lib.sh"

seed=$FAULT_DIR/seed
mkdir -p "$seed/DISKY"
make_record "$seed/FIRST" 3
cp "$seed/FIRST" "$seed/DISKY/R"
echo "R=FIRST" >"$seed/check.args"
(cd "$seed" && "$DRIVER" F4 PICK:R =40 ENTER F10 ENTER >/dev/null && "$DRIVER" $(op_keys payout) >/dev/null &&
  "$DRIVER" F4 PICK:R =7 ENTER F10 ENTER >/dev/null) || fail "the history of the record"
[[ -s $seed/print.txt ]] || fail "the history's payout wrote no print.txt"

for op in sale payout; do
  cp -a "$seed" "$FAULT_DIR/$op"
  seed_dir "$FAULT_DIR/$op" "$op"
  expect_eq "$(cat "$FAULT_DIR/$op/counts.old")" "R=2/1" "$op: the history in the journal"
done
all_points "$FAULT_DIR/sale" sale >"$FAULT_DIR/points"
all_points "$FAULT_DIR/payout" payout >>"$FAULT_DIR/points"
echo "$(wc -l <"$FAULT_DIR/points") fault points"
run_points <"$FAULT_DIR/points"
expect_eq "$POINT_FAILURES" 0 "fault points that failed"
# Both outcomes were met, and every kind of fault hit.
for op in sale payout; do
  for f in kill ENOSPC EIO; do
    grep -q "^$op $f ok old" <<<"$POINT_SUMMARY" || expect_eq "none" "some" "$op $f: points where nothing happened"
    grep -q "^$op $f ok new" <<<"$POINT_SUMMARY" || expect_eq "none" "some" "$op $f: points where the step happened"
  done
done
finish
