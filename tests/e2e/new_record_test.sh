# F2 on the real program in a terminal: project Atlas at 150 Kc in
# DISKY/atlas with the authors Autor Jedna (25 %) and Autor Dva (33.333 %),
# typed as a user would (a typing slip corrected with Backspace, a price typed
# with a comma first), then quit; the record compared byte for byte.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"
e2e_start
e2e_wait_text "F10 Konec"

e2e_keys F2
e2e_wait_text "Vytvorit novou polozku"
e2e_wait_text "Vlozte znaky a cisla"
e2e_type "Atlss"; e2e_keys BSpace BSpace; e2e_type "as"; e2e_keys Enter
e2e_wait_text "Vlozte jen cisla"
expect_eq "$(e2e_cells 13 30 34)" "Atlas" "the project name echoed in its field"
expect_eq "$(e2e_cell_look 13 30)" "fg=227 bg=16" "the echo is yellow on black"

# A refused price: the red message for about a second, then a new attempt.
e2e_type "150,5"; e2e_keys Enter
e2e_wait_text "Vlozte cele cislo!" 15
e2e_wait_gone "Vlozte cele cislo!"
e2e_type "150"; e2e_keys Enter
e2e_wait_text "Zadejte nazev souboru"
expect_eq "$(e2e_cells 15 30 33)" "150 " "the price echoed"

e2e_type "atlas"; e2e_keys Enter
e2e_wait_text "TAB Vyber moznosti"
e2e_keys Enter

author() {
  e2e_wait_text "Vlozte udaje o (spolu)autorovi:"
  e2e_wait_text "Zadejte pojmenovani pomoci pismen"
  e2e_type "$1"; e2e_keys Enter
  e2e_wait_text "Zadejte udaj v procentech"
  e2e_type "$2"; e2e_keys Enter
  e2e_wait_text "Dalsi autor?"
  expect_eq "$(e2e_cells 15 39 44)" "$3" "the share of $1 echoed with three decimals"
}
author "Autor Jedna" 25 "25.000"
e2e_keys Enter
e2e_wait_gone "Dalsi autor?"
author "Autor Dva" 33.333 "33.333"
e2e_keys Tab Enter
e2e_wait_text "F10 Konec"

e2e_quit

expected=$(printf '%s\r\n' "Atlas" "150" "0" "" "Autor Jedna" " 2.50000000000000E+0001" "0" "" \
  "Autor Dva" " 3.33329999999842E+0001" "0" | od -An -tx1)
actual=$(od -An -tx1 <"$E2E_WORK/DISKY/atlas")
expect_eq "$actual" "$expected" "DISKY/atlas holds the eleven lines of the record"
expect_eq "$(wc -c <"$E2E_WORK/DISKY/atlas")" 99 "the record is 99 bytes"
expect_eq "$(ls -A "$E2E_WORK/DISKY" | tr '\n' ' ')" ".tvkplaty .tvkplaty.lock atlas " \
  "F2 left nothing else in DISKY than the lock file and the journal's directory"
expect_eq "$(grep -c $'^BEGIN\tcreate\t.*\tatlas$' "$E2E_WORK/DISKY/.tvkplaty/journal")" 1 "the journal holds the new record"
expect_eq "$(grep -c $'^author\tAutor Dva\t 3.33329999999842E+0001\t\t0$' "$E2E_WORK/DISKY/.tvkplaty/journal")" 1 \
  "the journal holds the authors in the record's own forms"
finish
