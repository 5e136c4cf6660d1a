# Two programs in one records directory: a sale waits while another program
# holds the lock and then works on what that one wrote; a lock that does not
# come free ends the sale with error 5 and nothing changed; two programs
# selling on one record many times at once lose none of the sales.
source "$(dirname "$0")/lib.sh"
fault_init "$1"
command -v flock >/dev/null || { echo "fault: flock(1) is needed" >&2; exit 2; }

header_pieces() { sed -n 3p DISKY/R | tr -d '\r'; }

# A record with one author of share 100 at price 21: every piece adds exactly
# 1 Kc to the balance, so balance and pieces tell how many sales got through.
printf '%s\r\n' "Soubeh" "21" "0" "" "Autor" " 1.00000000000000E+0002" "0" >DISKY/R
cp DISKY/R OLD
: >DISKY/.tvkplaty.lock

# 1. Another program holds the lock while it replaces the record (here: with
# 100 pieces sold); the sale waits for it and adds to its content.
printf '%s\r\n' "Soubeh" "21" "100" "" "Autor" " 1.00000000000000E+0002" " 1.00000000000000E+0002" >OTHER
flock DISKY/.tvkplaty.lock sh -c ': >held; sleep 1; cp OTHER DISKY/other.new; mv DISKY/other.new DISKY/R' >/dev/null 2>&1 &
holder=$!
for _ in $(seq 1 100); do [[ -e held ]] && break; sleep 0.02; done
[[ -e held ]] || fail "the other program did not take the lock"
sell R 5
wait "$holder"
expect_eq "$CODE" 0 "a sale that waited for the lock"
expect_eq "$(header_pieces)" 105 "the sale was added to what the other program wrote"
expect_eq "$(sed -n 7p DISKY/R | tr -d '\r')" " 1.05000000000000E+0002" "and so was its credit"

# 2. A lock that stays taken: error 5 after a few seconds, nothing changed.
cp OLD DISKY/R
rm -f held
flock DISKY/.tvkplaty.lock sh -c ': >held; while [ ! -e release ]; do sleep 0.05; done' >/dev/null 2>&1 &
holder=$!
for _ in $(seq 1 100); do [[ -e held ]] && break; sleep 0.02; done
sell R 5
expect_eq "$CODE" 5 "a lock that does not come free"
expect_eq "$(head -c 21 "$FAULT_DIR/out")" "Runtime error 005 at " "the error line"
expect_same DISKY/R OLD "the record is unchanged"
expect_eq "$(disky_names)" ".tvkplaty .tvkplaty.lock R " "no TempFile left"
: >release
wait "$holder"

# 3. Two programs, 20 sales each, at the same time: 1 and 2 pieces a sale.
# 3,000 authors more with a share of 0, so that each sale takes a while and
# the two programs meet.
cp OLD DISKY/R
awk 'BEGIN { ORS = "\r\n"; for (i = 0; i < 3000; i++) { print ""; print "Nikdo"; print "0"; print "0" } }' >>DISKY/R
seller() {
  local pieces=$1 failures=0
  for _ in $(seq 1 20); do
    "$DRIVER" F4 PICK:R "=$pieces" ENTER F10 ENTER >/dev/null 2>&1 || failures=$((failures + 1))
  done
  echo "$failures" >"failures.$pieces"
}
seller 1 &
first=$!
seller 2 &
second=$!
wait "$first" "$second"
expect_eq "$(cat failures.1) $(cat failures.2)" "0 0" "every sale of both programs ended well"
expect_eq "$(header_pieces)" 60 "pieces sold: 20 x 1 + 20 x 2"
expect_eq "$(sed -n 7p DISKY/R | tr -d '\r')" " 6.00000000000000E+0001" "the balance: 1 Kc a piece"
expect_eq "$(disky_names)" ".tvkplaty .tvkplaty.lock R " "no TempFile left"
finish
