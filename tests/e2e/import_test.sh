# tvkplaty import on real reports: one exported from a spreadsheet (';',
# byte-order mark, CR LF, a quoted product name with a ';' in it, Czech
# thousands, two rows of one record), an e-shop's with its own column names
# through --columns, the same report twice, a ref an earlier import took,
# and one bad row among good ones. Every import leaves the records byte for
# byte as tvkplaty sell of its rows one after another does.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"
cd "$E2E_WORK" || exit 2
out="$E2E_STATE/out" err="$E2E_STATE/err"
run() { "$E2E_PROGRAM" "$@" >"$out" 2>"$err"; echo $?; }

printf '%s\r\n' "Atlas; 2. vydani" "150" "0" "" "Autor Jedna" " 2.50000000000000E+0001" "0" "" \
  "Autor Dva" " 7.50000000000000E+0001" "0" >DISKY/ATLAS
printf '%s\r\n' "Kniha" "181" "3" "" "Autor Dva" " 3.33333333333333E+0001" " 1.00000000000000E+0001" "" \
  "Autor Tri" " 6.66666666666667E+0001" "0" >DISKY/KNIHA
printf '%s\r\n' "Hra" "220" "10" "" "Autor Jedna" " 1.00000000000000E+0002" " 1.00000000000000E+0001" >DISKY/HRA
ref=$E2E_STATE/ref
mkdir -p "$ref/DISKY" && cp DISKY/* "$ref/DISKY/"
# sells DIR RECORD PIECES...: the sales of sell, one after another, in DIR.
sells() {
  local dir=$1 record=$2
  shift 2
  for n in "$@"; do (cd "$dir" && "$E2E_PROGRAM" sell "$record" -- "$n" >/dev/null) || fail "sell $record $n"; done
}
same_as_sells() {
  local r
  for r in ATLAS KNIHA HRA; do cmp -s "DISKY/$r" "$ref/DISKY/$r" || fail "$1: $r differs from the sales one after another"; done
}

# A spreadsheet's export.
printf '\xEF\xBB\xBFproduct;Pieces;Ref\r\n"Atlas; 2. vydani";"1\xC2\xA0000";F-1\r\nKNIHA;-2;F-2\r\n"atlas; 2. VYDANI";3;F-3\r\nKniha;7;F-4\r\n' >sheet.csv
expect_eq "$(run import sheet.csv)" 0 "the spreadsheet's report"
sells "$ref" ATLAS 1000 3
sells "$ref" KNIHA -2 7
same_as_sells "the spreadsheet's report"
expect_match "$(cat "$out")" "Per record:
  DISKY/ATLAS: 2 rows, 1003 pieces, credit 130390.00 Kc" "its totals"
id=$(sed -n 's/^Imported 4 rows into 2 records as import \([^ ]*\) .*/\1/p' "$out")
[[ -n $id ]] || fail "the import's id: $(tail -1 "$out")"
expect_eq "$(grep -c $'^BEGIN\timport\t' DISKY/.tvkplaty/journal)" 1 "one entry"
expect_eq "$(run check)" 0 "check proves the import's sales"
expect_eq "$(grep -c 'changed outside' "$out")" 0 "and finds the records as the journal left them"

# The same report again: refused, naming the import that took it; --force
# imports it and says so.
cp DISKY/ATLAS "$E2E_STATE/ATLAS.once"
expect_eq "$(run import sheet.csv)" 1 "the same report again"
expect_match "$(cat "$err")" "sheet.csv: error: this report was imported already, by import $id of 20" "the earlier import named"
expect_match "$(cat "$err")" "sheet.csv:3: error: the ref F-2 was imported already, by import $id" "its refs too"
cmp -s DISKY/ATLAS "$E2E_STATE/ATLAS.once" || fail "a refused import changed a record"
expect_eq "$(run import --force sheet.csv)" 0 "the same report with --force"
expect_match "$(cat "$err")" "warning: imported all the same .--force., though it repeats $id" "said so"
sells "$ref" ATLAS 1000 3
sells "$ref" KNIHA -2 7
same_as_sells "the report forced in"

# An e-shop's own columns; a ref an earlier import took refuses it.
printf 'Objednavka,Nazev,Mnozstvi,Cena\nE-7,HRA,2,300\nF-4,kniha,1,180\n' >eshop.csv
expect_eq "$(run import --columns product=Nazev,pieces=Mnozstvi,ref=Objednavka eshop.csv)" 1 "a ref taken before"
expect_match "$(cat "$err")" "eshop.csv:3: error: the ref F-4 was imported already, by import" "named with its line"
printf 'Objednavka,Nazev,Mnozstvi,Cena\nE-7,HRA,2,300\nE-8,kniha,1 000,180\n' >eshop.csv
expect_eq "$(run import --columns product=Nazev,pieces=Mnozstvi,ref=Objednavka eshop.csv)" 0 "with --columns"
sells "$ref" HRA 2
sells "$ref" KNIHA 1000
same_as_sells "the e-shop's report"

# One bad row among good ones: nothing imported.
journal=$(od -An -tx1 DISKY/.tvkplaty/journal)
printf 'record;pieces\nATLAS;1\nHRA;dva\nKNIHA;2\n' >bad.csv
expect_eq "$(run import bad.csv)" 1 "a report with a bad row"
expect_eq "$(cat "$err")" "bad.csv:3: error: \"dva\" is not a whole number of pieces
tvkplaty import: 1 error in the report; nothing was imported" "the row named"
same_as_sells "after the bad report"
expect_eq "$(od -An -tx1 DISKY/.tvkplaty/journal)" "$journal" "nothing journalled"

# The books count the import's sales: each author's owed is the records'.
expect_eq "$(run owed)" 0 "owed"
expect_match "$(cat "$out")" "Autor Dva" "owed reads the imports"
expect_eq "$(run export --ledger)" 0 "export --ledger"
expect_match "$(cat "$out")" "Sale DISKY/ATLAS: 1000 pieces at 150 Kc" "an import's row booked as its sale"
finish
