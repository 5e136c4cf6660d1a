# The undo of an import that sold three records (two rows of one of them),
# killed (SIGKILL) at every system call on the records', the kept contents'
# and the journal's files and failed there with ENOSPC and with EIO, each in
# a run of its own; after each the records are all as the import left them or
# all as they were before it, and the journal agrees
# (tests/fault/import_point.sh).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
fault_init "$1"
command -v strace >/dev/null || { echo "fault: strace is needed" >&2; exit 2; }
source "$here/money_lib.sh"
TVK_PROGRAM=$(readlink -f "$(dirname "$DRIVER")/../tvkplaty")
POINT_SCRIPT=$here/import_point.sh
[[ -x $TVK_PROGRAM ]] || fail "no tvkplaty beside the driver"

seed=$FAULT_DIR/undo
mkdir -p "$seed/DISKY" "$seed/OLD" "$seed/NEW"
for r in A B C D; do make_record "$seed/DISKY/$r" 3; done
printf 'record;pieces;ref\r\nA;3;F-1\r\nB;12;F-2\r\nA;-1;F-3\r\nC;1 000;F-4\r\n' >"$seed/report.csv"
printf 'record,pieces\nA,2\nB,1\n' >"$seed/next.csv"
(cd "$seed" && "$TVK_PROGRAM" sell A 5 >/dev/null 2>&1) || fail "the history's sale"
cp "$seed"/DISKY/{A,B,C} "$seed/NEW/"
(cd "$seed" && "$TVK_PROGRAM" import report.csv >import.out 2>&1) || fail "the import to undo"
sed -n 's/^Imported .* as import \([^ ]*\) .*/\1/p' "$seed/import.out" >"$seed/undo.id"
id=$(cat "$seed/undo.id")
[[ -n $id ]] || fail "the import's id"
cp "$seed"/DISKY/{A,B,C} "$seed/OLD/"
TVK_IMPORT_PATHS="DISKY DISKY/A DISKY/B DISKY/C DISKY/D DISKY/.tvkplaty.lock DISKY/.tvkplaty DISKY/.tvkplaty/journal
  DISKY/.tvkplaty/pending DISKY/.tvkplaty/pending.tmp DISKY/.tvkplaty/imports DISKY/.tvkplaty/imports/$id"
for i in 1 2 3; do TVK_IMPORT_PATHS+=" DISKY/.tvkplaty/imports/$id/$i.old"; done
TVK_MONEY_PATHS=$TVK_IMPORT_PATHS
export TVK_PROGRAM TVK_IMPORT_PATHS

copy=$FAULT_DIR/copy
cp -a "$seed" "$copy"
(cd "$copy" && strace -f -qq -y -o calls $(money_paths) -e trace=all "$TVK_PROGRAM" undo "$id" >/dev/null 2>&1) ||
  fail "the undo of the seed"
for r in A B C; do cmp -s "$copy/DISKY/$r" "$seed/NEW/$r" || fail "the undo did not give $r back"; done
trace_calls "$copy/calls" >"$seed.calls"

all_points "$seed" undo >"$FAULT_DIR/points"
echo "$(wc -l <"$FAULT_DIR/points") fault points"
run_points <"$FAULT_DIR/points"
expect_points_ok undo
finish
