# tvkplaty sell against F4: the same sales of the same records, F4 through
# the driver in one directory and sell in another, leave the same record
# bytes and journal entries that differ only in their ids, times and chains.
# Also: --dry-run changes nothing, a word that is no number is refused.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
fault_init "$1"
program=$(readlink -f "$(dirname "$DRIVER")/../tvkplaty")
[[ -x $program ]] || fail "no tvkplaty beside the driver"

mkdir -p "$FAULT_DIR/a/DISKY" "$FAULT_DIR/b/DISKY"
make_record "$FAULT_DIR/a/DISKY/R" 4
# A record written by hand: forms other than the standard ones, and a share
# that is no short decimal.
printf '%s\r\n' "Atlas" "150" "7" "" "Autor Jedna" "25" "12.5" "" "Autor Dva" " 3.33329999999842E+0001" "-3" \
  >"$FAULT_DIR/a/DISKY/ATLAS"
cp "$FAULT_DIR/a/DISKY/"* "$FAULT_DIR/b/DISKY/"

# The entries without what makes each one unique: the id and time on BEGIN,
# the chain, the END's check.
entries() {
  sed -E -e 's/^(BEGIN\t[a-z]+)\t[^\t]*\t[^\t]*\t/\1\t\t\t/' -e '/^chain\t/d' -e 's/^(END\t[0-9]+)\t.*/\1/' "$1"
}

for sale in "R 2" "ATLAS 125" "R -3" "ATLAS 0" "R 1000000"; do
  set -- $sale
  (cd "$FAULT_DIR/a" && "$DRIVER" F4 "PICK:$1" "=$2" ENTER F10 ENTER >/dev/null 2>&1) || fail "F4 $sale"
  (cd "$FAULT_DIR/b" && "$program" sell "$1" "$2" >"$FAULT_DIR/out" 2>"$FAULT_DIR/err") || fail "sell $sale"
  expect_same "$FAULT_DIR/b/DISKY/$1" "$FAULT_DIR/a/DISKY/$1" "sell $sale: the record byte for byte as F4 writes it"
done
expect_eq "$(entries "$FAULT_DIR/b/DISKY/.tvkplaty/journal")" "$(entries "$FAULT_DIR/a/DISKY/.tvkplaty/journal")" \
  "the journal entries of sell are F4's"
expect_eq "$(ls -A "$FAULT_DIR/b/DISKY" | tr '\n' ' ')" ".tvkplaty .tvkplaty.lock ATLAS R " "no TempFile left"
expect_match "$(cat "$FAULT_DIR/out")" 'DISKY/R: 1000000 pieces at 150 Kc, net 130000000 Kc' "the sale in words"
expect_match "$(cat "$FAULT_DIR/out")" 'Autor cislo 1, [0-9.]+ %: credit [0-9.]+ Kc, balance' "an author's credit"

cd "$FAULT_DIR/b" || exit 2
cp DISKY/ATLAS before
"$program" sell --dry-run ATLAS 5 >"$FAULT_DIR/out" 2>"$FAULT_DIR/err"
expect_eq "$?" 0 "the dry run"
expect_same DISKY/ATLAS before "the dry run changes nothing"
expect_match "$(cat "$FAULT_DIR/out")" 'Autor Jedna, 25 %: credit 162.50 Kc' "the dry run's credit"
journal=$(cat DISKY/.tvkplaty/journal)
"$program" sell ATLAS 5x >"$FAULT_DIR/out" 2>"$FAULT_DIR/err"
expect_eq "$?" 1 "a count that is no number"
expect_match "$(cat "$FAULT_DIR/err")" '"5x" is not a number of pieces' "its message"
"$program" sell NONE 5 >"$FAULT_DIR/out" 2>"$FAULT_DIR/err"
expect_eq "$?" 1 "a record that does not exist"
expect_match "$(cat "$FAULT_DIR/err")" 'DISKY/NONE: no such record' "its message"
printf 'Zlomeny\r\n150\r\n1x\r\n' >DISKY/BAD
"$program" sell BAD 5 >"$FAULT_DIR/out" 2>"$FAULT_DIR/err"
expect_eq "$?" 1 "a record that does not read"
expect_match "$(cat "$FAULT_DIR/err")" 'DISKY/BAD line 3: not a number \(error 106\); nothing was changed' "its message"
expect_eq "$(cat DISKY/.tvkplaty/journal)" "$journal" "refusals journal nothing"
expect_eq "$(ls -A DISKY | tr '\n' ' ')" ".tvkplaty .tvkplaty.lock ATLAS BAD R " "and leave no TempFile"
finish
