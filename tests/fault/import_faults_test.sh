# An import of a report that sells three records (two rows of one of them),
# killed (SIGKILL) at every system call on the records' and the journal's
# files and failed there with ENOSPC and with EIO, each in a run of its own;
# after each the records are all old or all new and the journal agrees
# (tests/fault/import_point.sh).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
fault_init "$1"
command -v strace >/dev/null || { echo "fault: strace is needed" >&2; exit 2; }
source "$here/money_lib.sh"
TVK_PROGRAM=$(readlink -f "$(dirname "$DRIVER")/../tvkplaty")
POINT_SCRIPT=$here/import_point.sh
TVK_IMPORT_PATHS="DISKY DISKY/A DISKY/B DISKY/C DISKY/D DISKY/.tvkplaty.lock DISKY/.tvkplaty DISKY/.tvkplaty/journal
  DISKY/.tvkplaty/pending DISKY/.tvkplaty/pending.tmp DISKY/.tvkplaty/import.tmp DISKY/.tvkplaty/imports"
for i in 1 2 3; do TVK_IMPORT_PATHS+=" DISKY/.tvkplaty/import.tmp/$i.new DISKY/.tvkplaty/import.tmp/$i.old"; done
TVK_MONEY_PATHS=$TVK_IMPORT_PATHS
export TVK_PROGRAM TVK_IMPORT_PATHS
[[ -x $TVK_PROGRAM ]] || fail "no tvkplaty beside the driver"

seed=$FAULT_DIR/import
mkdir -p "$seed/DISKY" "$seed/OLD" "$seed/NEW"
for r in A B C D; do make_record "$seed/DISKY/$r" 3; done
printf 'record;pieces;ref\r\nA;3;F-1\r\nB;12;F-2\r\nA;-1;F-3\r\nC;1 000;F-4\r\n' >"$seed/report.csv"
printf 'record,pieces\nA,2\nB,1\n' >"$seed/next.csv"
# A history: a sale of A before, so that the journal exists.
(cd "$seed" && "$TVK_PROGRAM" sell A 5 >/dev/null 2>&1) || fail "the history's sale"
cp "$seed"/DISKY/{A,B,C} "$seed/OLD/"
copy=$FAULT_DIR/copy
cp -a "$seed" "$copy"
(cd "$copy" && strace -f -qq -y -o calls $(money_paths) -e trace=all "$TVK_PROGRAM" import report.csv >/dev/null 2>&1) ||
  fail "the import of the seed"
cp "$copy"/DISKY/{A,B,C} "$seed/NEW/"
for r in A B C; do cmp -s "$seed/OLD/$r" "$seed/NEW/$r" && fail "the import did not change $r"; done
trace_calls "$copy/calls" >"$seed.calls"

all_points "$seed" import >"$FAULT_DIR/points"
echo "$(wc -l <"$FAULT_DIR/points") fault points"
run_points <"$FAULT_DIR/points"
expect_points_ok import
finish
