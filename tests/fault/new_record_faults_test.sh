# F2 killed (SIGKILL) and failed with ENOSPC and EIO at every system call on
# the records' files that the test can name (the hidden temporary's own name
# is drawn at random: its calls are those of new_record_kills_test.sh), with
# a record with a history beside it. After each point the program is started
# and quit once, and then: the new record is not there or is whole; the
# journal is whole and nothing is unsettled; the other record's chain, the
# archive and print.txt agree; and a failure told the truth: "was made" on
# standard error exactly when the record stays (tests/fault/money_point.sh,
# operation "create").
source "$(dirname "$0")/lib.sh"
fault_init "$1"
command -v strace >/dev/null || { echo "fault: strace is needed" >&2; exit 2; }
source "$(dirname "$0")/money_lib.sh"

seed=$FAULT_DIR/seed
mkdir -p "$seed/DISKY"
make_record "$seed/SMALL" 3
cp "$seed/SMALL" "$seed/DISKY/S"
echo "S=SMALL" >"$seed/check.args"
(cd "$seed" && "$DRIVER" F4 PICK:S =40 ENTER F10 ENTER >/dev/null && "$DRIVER" F3 PICK:S F7 ENTER F10 ENTER >/dev/null) ||
  fail "the history of the other record"
: >"$seed/OLD"  # no record before: money_point.sh takes its absence for old
(cd "$seed" && "$TVK_CHECK" $(cat check.args) | sed 's/^entries: //' >counts.old) || fail "the seed is not consistent"
cp "$seed/counts.old" "$seed/counts.new"

copy=$FAULT_DIR/copy
cp -a "$seed" "$copy"
(cd "$copy" && strace -f -qq -y -o calls $(money_paths) -e trace=all "$DRIVER" $(op_keys create) >/dev/null 2>&1) ||
  fail "F2 of the seed"
[[ -s $copy/DISKY/R ]] || fail "F2 of the seed made no record"
cp "$copy/DISKY/R" "$seed/NEW"
expect_eq "$(grep -c $'^BEGIN\tcreate\t.*\tR$' "$copy/DISKY/.tvkplaty/journal")" 1 "F2 of the seed is journalled"
trace_calls "$copy/calls" >"$seed.calls"

all_points "$seed" create >"$FAULT_DIR/points"
echo "$(wc -l <"$FAULT_DIR/points") fault points"
run_points <"$FAULT_DIR/points"
expect_points_ok create
finish
