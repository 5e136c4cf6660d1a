# F3 on the real program: a record made with F2 (Atlas at 150 Kc, Jan Novak
# 60 %, Eva Mala 9.5 %), chosen in the file chooser and shown in the view; its
# rows and colours checked, ENTER back to the main screen, and the record
# left as F2 wrote it.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"
e2e_start
e2e_wait_text "F10 Konec"

e2e_new_record "Atlas" 150 atlas
e2e_author "Jan Novak" 60
e2e_keys Enter
e2e_wait_gone "Dalsi autor?"
e2e_author "Eva Mala" 9.5
e2e_keys Tab Enter
e2e_wait_text "F10 Konec"
[[ -f "$E2E_WORK/DISKY/atlas" ]] || fail "F2 made no record"
record=$(od -An -tx1 <"$E2E_WORK/DISKY/atlas")

# The chooser: the one name on the black bar.
e2e_keys F3
e2e_wait_text "Jmeno souboru"
e2e_wait_text "MEZERNIK Dalsi soubor" 25
expect_eq "$(e2e_cells 12 32 48)" " atlas           " "the name on the bar"
expect_eq "$(e2e_cell_look 12 33)" "fg=231 bg=16" "the name is white on black"
e2e_keys Enter

# The view.
e2e_wait_text "Vydelek" 6
e2e_wait_text "ENTER Zavri   F7 Vynuluj platy a uloz pro tisk" 25
double=$(printf '═%.0s' $(seq 76))
expect_eq "$(e2e_cells 3 2 79)" "╔${double}╗" "the top border"
expect_eq "$(e2e_cells 5 2 79)" "╠${double}╣" "the separator"
expect_eq "$(e2e_cells 23 2 79)" "╚${double}╝" "the bottom border"
expect_eq "$(e2e_cell_look 5 40)" "fg=231 bg=248" "the separator is white on light grey"
expect_eq "$(e2e_cells 4 3 44)" " Atlas (150,- Kc/kus) 0ks -> ZISK: 0,- Kc " "the header"
expect_eq "$(e2e_cell_look 4 4)" "fg=127 bg=248" "the name and price are magenta"
expect_eq "$(e2e_cell_look 4 25)" "fg=227 bg=248" "the pieces and profit are yellow"
expect_eq "$(e2e_cells 6 3 18)|$(e2e_cells 6 51 55)|$(e2e_cells 6 70 76)" "Jmeno a prijmeni|Podil|Vydelek" \
  "the column titles"
expect_eq "$(e2e_cell_look 6 51)" "fg=16 bg=248" "the titles are black"
# Columns 3 to 78 of a list row: each text placed from its screen column.
list_row() {
  local row
  row=$(printf '%76s' "")
  while (($#)); do
    row="${row:0:$1-3}$2${row:$1-3+${#2}}"
    shift 2
  done
  printf '%s' "$row"
}
expect_eq "$(e2e_cells 7 3 78)" "$(list_row 3 "Jan Novak" 50 "60.000 %" 73 "0 Kc")" \
  "Jan Novak: the share from column 50, the balance from column 73"
expect_eq "$(e2e_cells 8 3 78)" "$(list_row 3 "Eva Mala" 50 "9.500 %" 73 "0 Kc")" \
  "Eva Mala: 9.5 rounds to 10, so its share also starts at column 50"
expect_eq "$(e2e_cells 9 3 78)" "$(list_row)" "no third author"
expect_eq "$(e2e_cell_look 7 3)" "fg=130 bg=248" "the authors are brown"
expect_eq "$(e2e_cell_look 8 74)" "fg=130 bg=248" "the balances are brown"

# ESC redraws; ENTER closes.
e2e_keys Escape
e2e_wait_text "Vydelek" 6
expect_eq "$(e2e_cells 7 3 11)" "Jan Novak" "ESC leaves the view on the screen"
e2e_keys Enter
e2e_wait_text "F2 Novy Zaznam   F3 Prohledni Zaznam" 25
e2e_wait_gone "Vydelek"
expect_eq "$(e2e_cells 7 1 80)" "$(printf '▒%.0s' $(seq 80))" "the main screen's shade is back"

e2e_quit
expect_eq "$(od -An -tx1 <"$E2E_WORK/DISKY/atlas")" "$record" "the view left the record as it was"
expect_eq "$(ls -A "$E2E_WORK/DISKY" | tr '\n' ' ')" ".tvkplaty .tvkplaty.lock atlas " "nothing else in DISKY than F2 left"
finish
