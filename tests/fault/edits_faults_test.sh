# An edit that moves money (remove-author --to) on a record of 3 authors with
# a journal, killed (SIGKILL) at every system call on the records' files and
# failed there with ENOSPC and with EIO, each in a run of its own; after each
# the record is old or new and the journal agrees (tests/fault/edit_point.sh).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
fault_init "$1"
command -v strace >/dev/null || { echo "fault: strace is needed" >&2; exit 2; }
source "$here/money_lib.sh"
TVK_PROGRAM=$(readlink -f "$(dirname "$DRIVER")/../tvkplaty")
TVK_EDIT_CHECK=$(dirname "$DRIVER")/tvkeditcheck
POINT_SCRIPT=$here/edit_point.sh
export TVK_PROGRAM TVK_EDIT_CHECK
[[ -x $TVK_PROGRAM ]] || fail "no tvkplaty beside the driver"

seed=$FAULT_DIR/edit
mkdir -p "$seed/DISKY"
make_record "$seed/DISKY/R" 3
printf '%s\n' remove-author R "Autor cislo 2" --to "Autor cislo 1" >"$seed/edit.words"
# A history: one edit before, so that the journal exists.
(cd "$seed" && "$TVK_PROGRAM" rename R "Velky projekt, 2. vydani" >/dev/null 2>&1) || fail "the history's edit"
cp "$seed/DISKY/R" "$seed/OLD"
(cd "$seed" && "$TVK_EDIT_CHECK" OLD OLD >counts.old) || fail "the seed is not consistent"
copy=$FAULT_DIR/copy
cp -a "$seed" "$copy"
mapfile -t words <"$seed/edit.words"
(cd "$copy" && strace -f -qq -y -o calls $(money_paths) -e trace=all "$TVK_PROGRAM" "${words[@]}" >/dev/null 2>&1) ||
  fail "the edit of the seed"
cp "$copy/DISKY/R" "$seed/NEW"
(cd "$copy" && "$TVK_EDIT_CHECK" OLD "$seed/NEW" >"$seed/counts.new") || fail "the edit of the seed is not consistent"
expect_eq "$(cat "$seed/counts.old") / $(cat "$seed/counts.new")" "edits: 1 / edits: 2" "the journal's edits"
trace_calls "$copy/calls" >"$seed.calls"

all_points "$seed" edit >"$FAULT_DIR/points"
echo "$(wc -l <"$FAULT_DIR/points") fault points"
run_points <"$FAULT_DIR/points"
expect_points_ok edit
finish
