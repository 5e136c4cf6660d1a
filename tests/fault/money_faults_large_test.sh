# The money fault points on a record of 100,000 authors (7 MB; its journal
# entries are some 10 MB), beside a small record with a history (a sale and
# a payout), so that the journal, the archive and print.txt hold something
# to lose. A sale and a payout are killed (SIGKILL) and failed with ENOSPC
# and EIO at the first, the middle and the last bulk data call (reads and
# writes of 32 KiB or more) of each kind on each file, and with all three at
# every other call from the commit point on; every call before it is the small
# record's, which money_faults_test.sh steps through with all three faults.
# TVK_FAULT_LARGE=all takes all three faults at every call but the bulk
# data calls between the first, the middle and the last (some 830 points,
# about 5 minutes on 2 cores). After each point the program is started and
# quit once, and tests/fault/money_point.sh checks that the record, the
# journal, the archive and print.txt agree, that the operation happened once
# or not at all, and that every failure told the truth.
source "$(dirname "$0")/lib.sh"
fault_init "$1"
command -v strace >/dev/null || { echo "fault: strace is needed" >&2; exit 2; }
source "$(dirname "$0")/money_lib.sh"

seed=$FAULT_DIR/seed
mkdir -p "$seed/DISKY"
make_record "$seed/FIRST" 100000
make_record "$seed/SMALL" 3
cp "$seed/FIRST" "$seed/DISKY/R"
cp "$seed/SMALL" "$seed/DISKY/S"
echo "R=FIRST S=SMALL" >"$seed/check.args"
(cd "$seed" && "$DRIVER" F4 PICK:S =40 ENTER F10 ENTER >/dev/null && "$DRIVER" F3 PICK:S F7 ENTER F10 ENTER >/dev/null) ||
  fail "the history of the small record"
[[ -s $seed/print.txt ]] || fail "the history's payout wrote no print.txt"

for op in sale payout; do
  cp -a "$seed" "$FAULT_DIR/$op"
  seed_dir "$FAULT_DIR/$op" "$op"
  expect_eq "$(cat "$FAULT_DIR/$op/counts.old")" "R=0/0 S=1/1" "$op: the history in the journal"
done
selection=large
[[ ${TVK_FAULT_LARGE:-} == all ]] && selection=bulk
all_points "$FAULT_DIR/sale" sale "$selection" >"$FAULT_DIR/points"
all_points "$FAULT_DIR/payout" payout "$selection" >>"$FAULT_DIR/points"
echo "$(wc -l <"$FAULT_DIR/points") fault points"
run_points <"$FAULT_DIR/points"
expect_points_ok sale
expect_points_ok payout
finish
