# The commands over what the real program journals: a sale and a payout made
# on the screens, then history, owed and statements as CSV read back by
# Python's csv module, and export --ledger read by hledger and ledger.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"
command -v python3 >/dev/null || { echo "e2e: python3 is needed for the CSV test" >&2; exit 2; }
for tool in hledger ledger; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is needed (tools/test.sh installs it)" >&2; exit 2; }
done

printf '%s\r\n' "Hra" "250" "0" "" "Jan Novak" " 6.00000000000000E+0001" "0" "" \
  "Eva Mala" " 4.00000000000000E+0001" "0" >"$E2E_WORK/DISKY/HRA"

# F4: 120 pieces of HRA, 230 Kc net each; then F3 and F7: the payout, less
# the postage of each author.
e2e_start
e2e_wait_text "F10 Konec"
e2e_keys F4
e2e_wait_text "HRA"
e2e_keys Enter
e2e_wait_text "Pocet kusu"
e2e_type "120"; e2e_keys Enter
e2e_wait_text "F10 Konec"
e2e_keys F3
e2e_wait_text "HRA"
e2e_keys Enter
e2e_wait_text "16560 Kc"
e2e_keys F7
e2e_wait_gone "16560 Kc"
e2e_wait_text "Vydelek"
e2e_keys Enter
e2e_wait_text "F10 Konec"
e2e_quit
# A record the journal never saw.
printf '%s\r\n' "Atlas" "150" "0" "" "Autor Jedna" " 1.00000000000000E+0002" "12.5" >"$E2E_WORK/DISKY/ATLAS"

cd "$E2E_WORK" || exit 2
out="$E2E_STATE/out" err="$E2E_STATE/err"
run() { "$E2E_PROGRAM" "$@" >"$out" 2>"$err"; echo $?; }
# The CSV in $out, as Python's csv module reads it: rows joined by |.
csv_rows() {
  python3 - "$out" <<'PY'
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f, strict=True):
        print('|'.join(row))
PY
}

expect_eq "$(run check)" 0 "check of what the screens wrote"
# Nothing to report but the journal's head: the last entry's id and hash.
expect_eq "$(grep -v ': note: the head: ' "$out")" "2 records checked: no problems" "nothing to report"
head_hash=$(sed -n 's/.*: note: the head: [^ ]* \([0-9a-f]\{64\}\) .*/\1/p' "$out")
expect_eq "${#head_hash}" 64 "check prints the head's hash"
expect_eq "$(run check --head "$head_hash")" 0 "check --head of the head just printed"

expect_eq "$(run history --csv)" 0 "history --csv"
expect_eq "$(csv_rows | cut -d'|' -f2-8)" "record|event|pieces|paid|author|credit|payout
HRA|sale|120||Jan Novak|16560.00|
HRA|sale|120||Eva Mala|11040.00|
HRA|payout||27500|Jan Novak||16510
HRA|payout||27500|Eva Mala||10990" "the sale and the payout, as the journal holds them"
expect_match "$(csv_rows | sed -n 2p)" "^$(date +%Y-%m-%d) [0-9]{2}:[0-9]{2}:[0-9]{2}\|" "the time of the sale, local"

expect_eq "$(run owed --csv)" 0 "owed --csv"
expect_eq "$(csv_rows)" "author|records|owed|paid
Autor Jedna|ATLAS|12.50|0
Eva Mala|HRA|0.00|10990
Jan Novak|HRA|0.00|16510" "what is owed, and paid this year"

expect_eq "$(run statements --csv)" 0 "statements --csv"
expect_match "$(csv_rows | sed -n 2p)" "^[0-9-]{10}T[0-9-]{8}Z-001 HRA\.txt\|[0-9-]{10} [0-9:]{8}\|HRA\|27500$" \
  "the payout's statement in the archive"
name=$(csv_rows | sed -n 2p | cut -d'|' -f1)
expect_eq "$(run statements show "$name"; cat "$out" | tr -d '\r' | grep -c .)" "0
$(tr -d '\r' <print.txt | grep -c .)" "the statement shown has the lines of print.txt"

expect_eq "$(run export --ledger)" 0 "export --ledger"
cp "$out" books.journal
expect_eq "$(LANG=C.UTF-8 hledger -f books.journal check 2>&1; echo $?)" "0" "hledger reads the books"
expect_eq "$(ledger -f books.journal balance >/dev/null 2>&1; echo $?)" "0" "ledger reads the books"
expect_eq "$(LANG=C.UTF-8 hledger -f books.journal balance liabilities:royalties --depth 3 -N -E -O csv | tr -d '"' |
  grep '^liabilities' | sort)" "liabilities:royalties:Autor Jedna,-12.50 CZK
liabilities:royalties:Eva Mala,0
liabilities:royalties:Jan Novak,0" "each author's balance in the books is the record's"

finish
