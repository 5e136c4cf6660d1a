# tvkplaty import --dry-run on real reports: one exported from a spreadsheet
# (';', byte-order mark, CR LF, a quoted product name with a ';' in it, Czech
# thousands), an e-shop's with its own column names through --columns and a
# profile, and one bad row among good ones (every error with its line,
# nothing read further). Nothing is ever changed.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"
cd "$E2E_WORK" || exit 2
out="$E2E_STATE/out" err="$E2E_STATE/err"
run() { "$E2E_PROGRAM" "$@" >"$out" 2>"$err"; echo $?; }

printf '%s\r\n' "Atlas; 2. vydani" "150" "0" "" "Autor Jedna" " 2.50000000000000E+0001" "0" "" \
  "Autor Dva" " 7.50000000000000E+0001" "0" >DISKY/ATLAS
printf '%s\r\n' "Hra" "220" "10" "" "Autor Jedna" " 1.00000000000000E+0002" " 1.00000000000000E+0001" >DISKY/HRA
printf '%s\r\n' "Hra" "100" "0" "" "Cizi" " 1.00000000000000E+0002" "0" >DISKY/HRA2
printf '%s\r\n' "Kniha" "180" "0" "" "Autor Dva" " 1.00000000000000E+0002" "0" >DISKY/KNIHA
# "Příběh" as the screens keep it: í in the code page (A1h), ř and ě as r and e.
printf 'Pr\xA1beh\r\n120\r\n0\r\n\r\nAutor Dva\r\n 1.00000000000000E+0002\r\n0\r\n' >DISKY/PRIBEH
before=$(cat DISKY/* | od -An -tx1)

# A spreadsheet's export: the mark, ';', CR LF, a quoted name holding ';',
# a no-break space in 1 000, a return.
printf '\xEF\xBB\xBFrecord;Pieces;Ref\r\n"atlas";"1\xC2\xA0000";F-1\r\nKNIHA;-2;F-2\r\nATLAS;3;F-3\r\n' >sheet.csv
expect_eq "$(run import --dry-run sheet.csv)" 0 "the spreadsheet's report"
expect_eq "$(sed -n 1,3p "$out")" "sheet.csv line 2: DISKY/ATLAS, 1000 pieces, ref F-1
  Autor Jedna: credit 32500.00 Kc
  Autor Dva: credit 97500.00 Kc" "a row with every author's credit"
expect_match "$(cat "$out")" "sheet.csv line 3: DISKY/KNIHA, -2 pieces, ref F-2
  Autor Dva: credit -320.00 Kc" "a return"
expect_match "$(cat "$out")" "Per record:
  DISKY/ATLAS: 2 rows, 1003 pieces, credit 130390.00 Kc
  DISKY/KNIHA: 1 row, -2 pieces, credit -320.00 Kc
Per author:
  Autor Jedna: credit 32597.50 Kc
  Autor Dva: credit 97472.50 Kc" "the totals per record and per author"
expect_eq "$(tail -n 1 "$out")" "(dry run: nothing was changed)" "said so"

# An e-shop's own columns, products by name without case, with other columns.
printf 'Objednavka,Nazev,Mnozstvi,Cena\nE-7,"ATLAS; 2. VYDANI",2,300\nE-8,kniha,1 000,180\nE-9,PŘÍBĚH,1,120\n' >eshop.csv
expect_eq "$(run import --dry-run eshop.csv)" 1 "an e-shop's report without its mapping"
expect_eq "$(cat "$err")" "eshop.csv:1: error: the header has no column \"record\" or \"product\" (name the record's column with --columns record=NAME or product=NAME)
eshop.csv:1: error: the header has no column \"pieces\" (name the column of the pieces with --columns pieces=NAME)
tvkplaty import: 2 errors in the report; nothing was imported" "the columns it lacks"
expect_eq "$(run import --dry-run --columns product=Nazev,pieces=Mnozstvi,ref=Objednavka eshop.csv)" 0 "with --columns"
expect_match "$(cat "$out")" "eshop.csv line 2: DISKY/ATLAS, 2 pieces, ref E-7" "the product matched"
expect_match "$(cat "$out")" "eshop.csv line 3: DISKY/KNIHA, 1000 pieces, ref E-8" "thousands with a space"
expect_match "$(cat "$out")" "eshop.csv line 4: DISKY/PRIBEH, 1 pieces, ref E-9" "a product without regard to its marks"
mkdir -p DISKY/.tvkplaty
printf '# e-shops\neshop  product=Nazev,pieces=Mnozstvi,ref=Objednavka\n' >DISKY/.tvkplaty/import-profiles
cp "$out" "$E2E_STATE/by_columns"
expect_eq "$(run import --dry-run --profile eshop eshop.csv)" 0 "with the profile"
expect_eq "$(cat "$out")" "$(cat "$E2E_STATE/by_columns")" "the profile maps as --columns does"
expect_eq "$(run import --dry-run --profile kosmas eshop.csv)" 1 "a profile not kept"
expect_match "$(cat "$err")" "import-profiles has no profile \"kosmas\"" "named"

# Bad rows among good ones: every error, with its line, and nothing shown
# (line 2 leaves its name unquoted, so its ";" splits it).
printf 'product;pieces\nAtlas; 2. vydani;1\n"Atlas; 2. vydani";dva\nHra;1\nNikdo;1\n"Kniha";\n"Kniha";5\n' >bad.csv
expect_eq "$(run import --dry-run bad.csv)" 1 "a report with bad rows"
expect_eq "$(cat "$err")" "bad.csv:2: error: \" 2. vydani\" is not a whole number of pieces
bad.csv:3: error: \"dva\" is not a whole number of pieces
bad.csv:4: error: the product \"Hra\" is the product of DISKY/HRA and DISKY/HRA2; name the record (a column record) instead
bad.csv:5: error: no record has the product \"Nikdo\"
bad.csv:6: error: no pieces in column \"pieces\"
tvkplaty import: 5 errors in the report; nothing was imported" "each bad row named"
expect_eq "$(wc -c <"$out")" 0 "no preview of a refused report"

expect_eq "$(cat DISKY/* 2>/dev/null | od -An -tx1)" "$before" "no record changed"
expect_eq "$(ls -A DISKY/.tvkplaty)" "import-profiles" "nothing journalled"
finish
