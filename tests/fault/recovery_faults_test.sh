# Recovery itself killed and failed: a payout on a record of 3 authors (with a
# history) is killed just after its commit point, and the start that settles
# it is killed (SIGKILL) and failed with ENOSPC and EIO at every system call
# on the records' files. A failure ends that start with its runtime error and
# says what to do; after each point one more start settles what is left, and
# then the record, the journal, the archive and print.txt agree, the payout
# is journalled once, and no statement is lost (tests/fault/money_point.sh,
# operation "recover").
source "$(dirname "$0")/lib.sh"
fault_init "$1"
command -v strace >/dev/null || { echo "fault: strace is needed" >&2; exit 2; }
source "$(dirname "$0")/money_lib.sh"

seed=$FAULT_DIR/seed
seed_with_history "$seed"
cp "$seed/DISKY/R" "$seed/OLD"
# The payout killed at the rename that archives its statement, the first call
# after the commit point.
(cd "$seed" && strace -f -qq -o /dev/null -e trace=renameat2 -e inject=renameat2:signal=SIGKILL:when=1 \
  "$DRIVER" $(op_keys payout) >/dev/null 2>&1; exit 0) 2>/dev/null
[[ -e $seed/DISKY/.tvkplaty/pending ]] || fail "the killed payout left no marker"
cp "$seed/DISKY/R" "$seed/NEW"
cmp -s "$seed/OLD" "$seed/NEW" && fail "the killed payout did not reach its commit point"

# The calls of a start that settles it, and what the journal then holds.
copy=$FAULT_DIR/copy
cp -a "$seed" "$copy"
(cd "$copy" && strace -f -qq -y -o calls $(money_paths) -e trace=all "$DRIVER" F10 ENTER >/dev/null 2>&1) ||
  fail "the start that settles the payout"
trace_calls "$copy/calls" >"$seed.calls"
(cd "$copy" && "$TVK_CHECK" $(cat check.args) --print | sed 's/^entries: //' >"$seed/counts.new") ||
  fail "the settled payout is not consistent"
expect_eq "$(cat "$seed/counts.new")" "R=2/2" "the settled payout is journalled"

all_points "$seed" recover >"$FAULT_DIR/points"
echo "$(wc -l <"$FAULT_DIR/points") fault points"
run_points <"$FAULT_DIR/points"
expect_points_ok recover new
finish
