# Letters typed in UTF-8 that code page 437 lacks keep their base letter, on
# the screen and in the record; those it holds stay as they are; a character
# that is no such letter gives "?". Every keystroke gives one character.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"
e2e_start
e2e_wait_text "F10 Konec" 25

e2e_keys F2
e2e_wait_text "Vlozte znaky a cisla"
e2e_type "Čeština €"; e2e_keys Enter
e2e_wait_text "Vlozte jen cisla"
expect_eq "$(e2e_cells 13 30 38)" "Cestina ?" "the project name echoed without the marks"
e2e_type "100"; e2e_keys Enter
e2e_wait_text "Zadejte nazev souboru"
e2e_type "cestina"; e2e_keys Enter
e2e_wait_text "TAB Vyber moznosti"
e2e_keys Enter
e2e_author "Antonín Dvořák" 100
e2e_keys Tab Enter
e2e_wait_text "F10 Konec" 25

e2e_keys F3
e2e_wait_text "cestina"
e2e_keys Enter
e2e_wait_text "ENTER Zavri" 25
expect_match "$(e2e_row 7)" "Antonín Dvorák " "the author in the view: í and á held, ř without its mark"
e2e_keys Enter
e2e_wait_text "F10 Konec" 25
e2e_quit

expected=$(printf '%s\r\n' "Cestina ?" "100" "0" "" $'Anton\xA1n Dvor\xA0k' " 1.00000000000000E+0002" "0" | od -An -tx1)
expect_eq "$(od -An -tx1 <"$E2E_WORK/DISKY/cestina")" "$expected" "the record holds the letters in code page 437"
finish
