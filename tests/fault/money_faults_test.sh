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
seed_with_history "$seed"

for op in sale payout; do
  cp -a "$seed" "$FAULT_DIR/$op"
  seed_dir "$FAULT_DIR/$op" "$op"
  expect_eq "$(cat "$FAULT_DIR/$op/counts.old")" "R=2/1" "$op: the history in the journal"
done
all_points "$FAULT_DIR/sale" sale >"$FAULT_DIR/points"
all_points "$FAULT_DIR/payout" payout >>"$FAULT_DIR/points"
echo "$(wc -l <"$FAULT_DIR/points") fault points"
run_points <"$FAULT_DIR/points"
expect_points_ok sale
expect_points_ok payout
finish
