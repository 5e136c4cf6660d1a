# tvkplaty undo IMPORT-ID: an import of three records taken back gives every
# record its exact content before it; history, owed, author-statement, check
# and the books (hledger, beancount) count the undo; the report may be
# imported again. Refused, changing nothing: an unknown id, an import undone
# already, one whose record changed since (by a sale; by hand).
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"
cd "$E2E_WORK" || exit 2
out="$E2E_STATE/out" err="$E2E_STATE/err"
run() { "$E2E_PROGRAM" "$@" >"$out" 2>"$err"; echo $?; }

printf '%s\r\n' "Atlas" "150" "0" "" "Autor Jedna" " 2.50000000000000E+0001" "0" "" \
  "Autor Dva" " 7.50000000000000E+0001" "0" >DISKY/ATLAS
printf '%s\r\n' "Kniha" "181" "3" "" "Autor Dva" " 3.33333333333333E+0001" " 1.00000000000000E+0001" "" \
  "Autor Tri" " 6.66666666666667E+0001" "0" >DISKY/KNIHA
printf '%s\r\n' "Hra" "220" "10" "" "Autor Jedna" " 1.00000000000000E+0002" " 1.00000000000000E+0001" >DISKY/HRA
expect_eq "$(run sell ATLAS 5)" 0 "a sale before the import"
before=$E2E_STATE/before
mkdir -p "$before" && cp DISKY/ATLAS DISKY/KNIHA DISKY/HRA "$before/"
"$E2E_PROGRAM" owed >"$E2E_STATE/owed.before" || fail "owed before"
printf 'record;pieces;ref\nATLAS;3;F-1\nKNIHA;12;F-2\nATLAS;-1;F-3\nHRA;7;F-4\n' >report.csv
expect_eq "$(run import report.csv)" 0 "the import"
id=$(sed -n 's/^Imported .* as import \([^ ]*\) .*/\1/p' "$out")
[[ -n $id ]] || fail "the import's id: $(tail -1 "$out")"

expect_eq "$(run undo "$id")" 0 "the undo"
expect_match "$(cat "$out")" "DISKY/ATLAS: -2 pieces, credit -260.00 Kc" "what it takes back of a record"
expect_match "$(cat "$out")" "Undid import $id of .* \(report.csv\): 3 records back as before it, as undo " "its words"
for r in ATLAS KNIHA HRA; do cmp -s "DISKY/$r" "$before/$r" || fail "$r is not back as it was before the import"; done
expect_eq "$(ls DISKY/.tvkplaty/imports)" "" "the kept contents are gone with the undo"
expect_eq "$(grep -c $'^BEGIN\tundo\t' DISKY/.tvkplaty/journal)" 1 "one undo entry"
expect_eq "$(run check)" 0 "check proves the undo"
expect_eq "$(grep -c -e 'changed outside' -e 'error' "$out")" 0 "and finds every record as the journal left it"
"$E2E_PROGRAM" owed >"$E2E_STATE/owed.after" || fail "owed after"
expect_same "$E2E_STATE/owed.after" "$E2E_STATE/owed.before" "owed: the balances are the ones before the import"
expect_eq "$(run author-statement "Autor Tri")" 0 "author-statement"
expect_match "$(cat "$out")" "credited +0.00" "author-statement: the import's credit and the undo's cancel"
# check holds the undo to what the import found: an undo entry whose
# balance after is another (its check made anew) is an error.
mkdir -p "$E2E_STATE/tampered" && cp -a DISKY "$E2E_STATE/tampered/"
python3 - "$E2E_STATE/tampered/DISKY/.tvkplaty/journal" <<'PY' || fail "the tampered journal"
import hashlib, re, sys
path = sys.argv[1]
text = open(path, 'rb').read()
begin = text.rindex(b'BEGIN\tundo\t')
end = text.rindex(b'END\t')
body = re.sub(rb'(author\tAutor Tri\t[^\t]*\t[^\t]*\t)[^\n]*\n', rb'\1 1.00000000000000E+0000\n', text[begin:end], 1)
assert body != text[begin:end]
lines = text[end:].split(b'\t')[1]
open(path, 'wb').write(text[:begin] + body + b'END\t' + lines + b'\t' + hashlib.sha256(body).hexdigest().encode() + b'\n')
PY
(cd "$E2E_STATE/tampered" && "$E2E_PROGRAM" check >"$out" 2>&1)
expect_match "$(cat "$out")" "error: the authors' balances after the undo are not the ones the import $id at line [0-9]+ found" \
  "check finds an undo that does not give back what the import found"
expect_eq "$(run history --csv)" 0 "history --csv"
expect_match "$(cat "$out")" ",KNIHA,undo,-12,,Autor Tri,-1288.00,,undoes import $id" "history shows the undo"

# The books: the reversed sales balance, and every author's account is the record's balance.
if command -v hledger >/dev/null; then
  "$E2E_PROGRAM" export --ledger >"$E2E_STATE/books" || fail "export --ledger"
  expect_match "$(cat "$E2E_STATE/books")" "Undo of import $id, DISKY/HRA: -7 pieces at 220 Kc" "the undo booked"
  expect_eq "$(hledger -f "$E2E_STATE/books" check -s 2>&1; echo $?)" 0 "hledger check -s"
  expect_eq "$(hledger -f "$E2E_STATE/books" balance -N --flat 'liabilities:royalties' 2>&1 | sed 's/  */ /g')" \
    " -487.50 CZK liabilities:royalties:Autor Dva:ATLAS
 -10.00 CZK liabilities:royalties:Autor Dva:KNIHA
 -162.50 CZK liabilities:royalties:Autor Jedna:ATLAS
 -10.00 CZK liabilities:royalties:Autor Jedna:HRA" "every author's account is the record's balance"
else
  echo "skipped: hledger is not installed"
fi
if command -v bean-check >/dev/null; then
  "$E2E_PROGRAM" export --beancount >"$E2E_STATE/books.beancount" || fail "export --beancount"
  expect_eq "$(bean-check "$E2E_STATE/books.beancount" 2>&1; echo $?)" 0 "bean-check"
fi

# Refusals in one line, exit 1, nothing changed.
journal=$(cksum <DISKY/.tvkplaty/journal)
expect_eq "$(run undo "$id")" 1 "an import undone already"
expect_eq "$(cat "$err")" "tvkplaty undo: import $id of $(grep $'^BEGIN\timport\t' DISKY/.tvkplaty/journal | cut -f4) (report.csv) was undone already; nothing was changed" "named"
expect_eq "$(run undo 20270101T000000Z-1-1)" 1 "an unknown id"
expect_eq "$(cat "$err")" "tvkplaty undo: the journal has no import 20270101T000000Z-1-1; nothing was changed" "named"
expect_eq "$(run undo)" 2 "no id"
expect_eq "$(cksum <DISKY/.tvkplaty/journal)" "$journal" "the refusals wrote nothing"

# The undone report may be imported again, refs and all; a sale after it
# keeps it from being undone, naming the sale.
expect_eq "$(run import report.csv)" 0 "the undone report again"
again=$(sed -n 's/^Imported .* as import \([^ ]*\) .*/\1/p' "$out")
expect_eq "$(run sell KNIHA 1)" 0 "a sale after it"
sale=$(grep $'^BEGIN\tsale\t' DISKY/.tvkplaty/journal | tail -1 | cut -f3)
mkdir -p "$E2E_STATE/sold" && cp DISKY/ATLAS DISKY/KNIHA DISKY/HRA "$E2E_STATE/sold/"
expect_eq "$(run undo "$again")" 1 "an import whose record changed since"
expect_match "$(cat "$err")" "^tvkplaty undo: import $again of .* cannot be undone: DISKY/KNIHA has changed since, by the sale $sale of 20..-..-.. ..:..:.. [-+]....; nothing was changed$" "the change after it named"
for r in ATLAS KNIHA HRA; do cmp -s "DISKY/$r" "$E2E_STATE/sold/$r" || fail "the refused undo changed $r"; done

# A record changed by hand since the import: refused too.
printf 'record;pieces\nHRA;1\n' >one.csv
expect_eq "$(run import one.csv)" 0 "an import of one record"
one=$(sed -n 's/^Imported .* as import \([^ ]*\) .*/\1/p' "$out")
printf 'x' >>DISKY/HRA
expect_eq "$(run undo "$one")" 1 "the record changed by hand"
expect_match "$(cat "$err")" "DISKY/HRA is not what the import left \(changed outside tvkplaty since\); nothing was changed$" "said"
finish
