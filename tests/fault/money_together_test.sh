# Two programs at once: one selling on a record while the other pays it out,
# and two paying out two different records (print.txt is shared by both).
# Every step of both ends well, each one waiting for the other's lock; then
# the records, the journal, the archive and print.txt agree
# (tvkjournalcheck: the chain of balances, the sale's formula, the payout's
# sums, every statement archived and print.txt the last of them), and the
# journal holds every step of both programs.
source "$(dirname "$0")/lib.sh"
fault_init "$1"
CHECK=$(dirname "$DRIVER")/tvkjournalcheck
ROUNDS=${TVK_TOGETHER_ROUNDS:-12}

# A record with 3 authors and 2,000 more of share 0, so that each step takes
# a while and the two programs meet.
big_record() {
  make_record "$1" 3
  awk 'BEGIN { ORS = "\r\n"; for (i = 0; i < 2000; i++) { print ""; print "Nikdo"; print "0"; print "0" } }' >>"$1"
}

# steps NAME KIND...: runs the steps in turn on DISKY/NAME, ROUNDS times;
# writes the number of steps that did not end well to failures.NAME.KIND.
steps() {
  local name=$1 failures=0 kind
  shift
  for _ in $(seq 1 "$ROUNDS"); do
    for kind in "$@"; do
      case $kind in
        sale) "$DRIVER" F4 "PICK:$name" =3 ENTER F10 ENTER >/dev/null 2>&1 || failures=$((failures + 1)) ;;
        payout) "$DRIVER" F3 "PICK:$name" F7 ENTER F10 ENTER >/dev/null 2>&1 || failures=$((failures + 1)) ;;
      esac
    done
  done
  local kinds="$*"
  echo "$failures" >"failures.$name.${kinds// /-}"
}

# 1. F4 and F7 on one record at the same time.
big_record DISKY/R
cp DISKY/R FIRST_R
steps R sale &
seller=$!
steps R payout &
payer=$!
wait "$seller" "$payer"
expect_eq "$(cat failures.R.sale) $(cat failures.R.payout)" "0 0" "one record: every sale and payout ended well"
summary=$("$CHECK" R=FIRST_R --print 2>"$FAULT_DIR/err")
expect_eq $? 0 "one record: the records, the journal, the archive and print.txt agree"
expect_eq "$summary" "entries: R=$ROUNDS/$ROUNDS" "one record: every step journalled once"

# 2. Two programs paying out two records at the same time (each sells first,
# so that there is money to pay), in a records directory of their own.
mkdir -p "$FAULT_DIR/two/DISKY" && cd "$FAULT_DIR/two" || exit 2
big_record DISKY/R
big_record DISKY/S
cp DISKY/R FIRST_R
cp DISKY/S FIRST_S
steps R sale payout &
first=$!
steps S sale payout &
second=$!
wait "$first" "$second"
expect_eq "$(cat failures.R.sale-payout) $(cat failures.S.sale-payout)" "0 0" \
  "two records: every step of both programs ended well"
summary=$("$CHECK" R=FIRST_R S=FIRST_S --print 2>"$FAULT_DIR/err")
expect_eq $? 0 "two records: the records, the journal, the archive and print.txt agree"
expect_eq "$summary" "entries: R=$ROUNDS/$ROUNDS S=$ROUNDS/$ROUNDS" "two records: every step of both journalled once"
expect_eq "$(ls DISKY/.tvkplaty/statements | grep -c ' R.txt$') $(ls DISKY/.tvkplaty/statements | grep -c ' S.txt$')" \
  "$ROUNDS $ROUNDS" "two records: the statements of both kept"
finish
