# F4 on the real program in a terminal: 2 pieces of Atlas typed after a
# refused try, then quit; the record compared byte for byte, and nothing but
# the hidden lock file left beside it.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"
printf '%s\r\n' "Atlas" "150" "0" "" "Autor Jedna" " 2.50000000000000E+0001" "0" "" \
  "Autor Dva" " 3.33329999999842E+0001" "0" >"$E2E_WORK/DISKY/ATLAS"
e2e_start
e2e_wait_text "F10 Konec"

e2e_keys F4
e2e_wait_text "Jmeno souboru"
e2e_wait_text "ATLAS" 12
e2e_keys Enter
e2e_wait_text "Pocet kusu"
e2e_wait_text "Zadejte pocet prodanych kusu" 25

e2e_type "dva"; e2e_keys Enter
e2e_wait_text "Cele cislo!" 12
expect_eq "$(e2e_cell_look 12 34)" "fg=124 bg=16" "the refusal is red on black"
e2e_wait_gone "Cele cislo!"
e2e_type "2"; e2e_keys Enter
e2e_wait_text "F2 Novy Zaznam" 25
e2e_wait_gone "Pocet kusu"

e2e_quit

expected=$(printf '%s\r\n' "Atlas" "150" "2" "" "Autor Jedna" " 2.50000000000000E+0001" " 6.50000000000000E+0001" "" \
  "Autor Dva" " 3.33329999999842E+0001" " 8.66657999999588E+0001" | od -An -tx1)
actual=$(od -An -tx1 <"$E2E_WORK/DISKY/ATLAS")
expect_eq "$actual" "$expected" "DISKY/ATLAS holds the sold pieces and the credited balances"
expect_eq "$(ls -A "$E2E_WORK/DISKY" | tr '\n' ' ')" ".tvkplaty .tvkplaty.lock ATLAS " \
  "no TempFile left, only the lock file and the journal's directory"
expect_eq "$(ls -A "$E2E_WORK/DISKY/.tvkplaty" | tr '\n' ' ')" "journal " "nothing unsettled"
finish
