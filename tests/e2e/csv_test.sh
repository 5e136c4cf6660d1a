# The CSV of the real binary as a spreadsheet opens it: a text cell that
# begins with =, +, -, @, TAB or CR gets a leading ' so that it is never run
# as a formula, numbers (negative ones too) stay as they are, and --bom puts
# the UTF-8 byte-order mark in front, in every command that writes CSV.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"

cd "$E2E_WORK" || exit 2
out="$E2E_STATE/out" err="$E2E_STATE/err"
run() { "$E2E_PROGRAM" "$@" >"$out" 2>"$err"; echo $?; }
crlf() { printf '%s\r\n' "$@"; }

mkdir DISKY
crlf "=HYPERLINK(\"x\")" "150" "2" "" "@SUM(A1)" " 5.00000000000000E+0001" "-1.30000000000000E-0001" \
  "" "-Eva" " 5.00000000000000E+0001" " 1.00000000000000E+0000" "" "+1" " 0.00000000000000E+0000" \
  " 0.00000000000000E+0000" >DISKY/=F
expect_eq "$(run export)" 0 "export"
expect_eq "$(tr -d '\r' <"$out")" "record,product,price,sold,author,share,balance
'=F,\"'=HYPERLINK(\"\"x\"\")\",150,2,'@SUM(A1),50,-0.13
'=F,\"'=HYPERLINK(\"\"x\"\")\",150,2,'-Eva,50,1.00
'=F,\"'=HYPERLINK(\"\"x\"\")\",150,2,+1,0,0.00" "export guards the texts, not the numbers"
expect_eq "$(run list --csv)" 0 "list --csv"
expect_eq "$(tr -d '\r' <"$out")" "record,product,price,sold,authors,balance
'=F,\"'=HYPERLINK(\"\"x\"\")\",150,2,3,0.87" "list --csv guards the texts"
expect_eq "$(run owed --csv)" 0 "owed --csv"
expect_match "$(tr -d '\r' <"$out")" "'-Eva,'=F,1.00,0" "owed --csv guards the author and the record"
expect_eq "$(run set-price =F 160)" 0 "an edit for the journal"
for csv in "" "again, from the summary"; do
  expect_eq "$(run history --csv)" 0 "history --csv $csv"
  expect_match "$(tr -d '\r' <"$out")" ",'=F,edit,,,,,,set-price 150 -> 160 Kc" "history --csv guards the record $csv"
done
expect_eq "$(run history --csv =F)" 0 "history --csv of the record"
expect_match "$(tr -d '\r' <"$out")" ",'=F,edit," "history --csv of the record, from the summary"

bom=$'\xef\xbb\xbf'
for words in "export" "list --csv" "owed --csv" "history --csv" "statements --csv"; do
  # shellcheck disable=SC2086
  expect_eq "$(run $words --bom)" 0 "$words --bom"
  expect_eq "$(head -c 3 "$out")" "$bom" "$words --bom: the byte-order mark first"
  expect_eq "$(head -c 9 "$out" | tail -c 6)" "$(run $words >/dev/null; head -c 6 "$out")" \
    "$words --bom: the CSV follows it"
done
for words in "list" "owed" "history" "statements" "export --ledger"; do
  # shellcheck disable=SC2086
  expect_eq "$(run $words --bom)" 2 "$words --bom without CSV"
  expect_eq "$(cat "$err")" "tvkplaty ${words%% *}: --bom is for CSV output (see tvkplaty ${words%% *} --help)" \
    "$words --bom without CSV: the message"
done
finish
