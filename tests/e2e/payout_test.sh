# F7 on the real program: a record made with F2 and credited with F4, then
# F3, F7 and ENTER; print.txt compared byte for byte, its date and time with
# the real clock, and the record's new balances.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"
e2e_start
e2e_wait_text "F10 Konec"

# F2: project Hra at 250 Kc in DISKY/HRA, authors Jan Novak (60 %) and Eva Mala (0.03 %).
e2e_new_record "Hra" 250 HRA
e2e_author "Jan Novak" 60
e2e_keys Enter
e2e_wait_gone "Dalsi autor?"
e2e_author "Eva Mala" 0.03
e2e_keys Tab Enter
e2e_wait_text "F10 Konec"
[[ -f "$E2E_WORK/DISKY/HRA" ]] || fail "F2 made no record"

# F4: 120 pieces, 230 Kc net each: Jan Novak 16560, Eva Mala a little over 8.
e2e_keys F4
e2e_wait_text "HRA"
e2e_keys Enter
e2e_wait_text "Pocet kusu"
e2e_type "120"; e2e_keys Enter
e2e_wait_text "F10 Konec"
mapfile -t credited < <(tr -d '\r' <"$E2E_WORK/DISKY/HRA")
expect_eq "${credited[6]}" " 1.65600000000000E+0004" "F4 credited Jan Novak"

# F3 on the record, F7.
e2e_keys F3
e2e_wait_text "HRA"
e2e_keys Enter
e2e_wait_text "16560 Kc"
before=$(date -u +%s)
e2e_keys F7
e2e_wait_gone "16560 Kc"
after=$(date -u +%s)
e2e_wait_text "Vydelek"
expect_match "$(e2e_row 7)" "Jan Novak .* 0 Kc" "the view shows Jan Novak paid"
expect_match "$(e2e_row 8)" "Eva Mala .* 8 Kc" "the view shows Eva Mala's balance carried over"
e2e_keys Enter
e2e_wait_text "F10 Konec"
e2e_quit

# The date and time lines name a moment of the payout, in the program's
# forms: the date without leading zeros, the time with two digits each.
statement="$E2E_WORK/print.txt"
[[ -f "$statement" ]] || fail "no print.txt"
day_line=$(sed -n 2p "$statement" | tr -d '\r')
time_line=$(sed -n 3p "$statement" | tr -d '\r')
names=(Nedele Pondeli Utery Streda Ctvrtek Patek Sobota)
found=""
for ((t = before; t <= after; t++)); do
  expected_day="Dne: $(date -u -d "@$t" +%-d.%-m.%Y) (${names[$(date -u -d "@$t" +%w)]})"
  expected_time="Cas: $(date -u -d "@$t" +%H:%M:%S)"
  if [[ "$day_line" == "$expected_day" && "$time_line" == "$expected_time" ]]; then found=$t; fi
done
expect_eq "${found:+yes}" yes "date '$day_line' and time '$time_line' lie within the payout"

# The whole statement, the two clock lines as read.
rule=$(printf '%.0s-' {1..54})
{
  printf 'Tivorka platy\r\n%s\r\n%s\r\n' "$day_line" "$time_line"
  printf '%s\r\n' "$(printf '%.0s=' {1..54})"
  printf 'Projekt: Hra\r\nCena/kus: 250,- Kc\r\nProdano: 120 ks\r\nHruby zisk: 30000,- Kc\r\n'
  printf '%s\r\nJmeno a prijmeni                 Podil          Prijem\r\n%s\r\n' "$rule" "$rule"
  printf 'Jan Novak%20s60.000 %%%8s16510 Kc\r\n' "" ""
  printf 'Eva Mala%22s0.030 %%%12s0 Kc\r\n' "" ""
  printf '%s\r\nCelkem vyplaceno [bez postovneho]%10s16510,- Kc\r\n%s' "$rule" "" "$rule"
} >"$E2E_DIR/expected.txt"
if cmp -s "$statement" "$E2E_DIR/expected.txt"; then
  expect_eq same same "print.txt byte for byte"
else
  expect_eq "$(od -c "$statement" | head -40)" "$(od -c "$E2E_DIR/expected.txt" | head -40)" "print.txt byte for byte"
fi

# The record: Jan Novak starts again from 0, Eva Mala keeps what she had.
mapfile -t paid < <(tr -d '\r' <"$E2E_WORK/DISKY/HRA")
expect_eq "${#paid[@]}" 11 "the record keeps its two authors"
expect_eq "${paid[*]:0:7}" "Hra 250 120  Jan Novak  6.00000000000000E+0001 0" "header and Jan Novak's block"
expect_eq "${paid[*]:7:4}" "${credited[*]:7:4}" "Eva Mala's block unchanged"
expect_eq "$(ls -A "$E2E_WORK/DISKY" | grep -c tvkplaty.tmp)" 0 "no TempFile left"
finish
