# A terminal smaller than 80x25 shows a notice with both sizes and keeps the
# program going, keys dropped; large enough again, the whole screen is back.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"

E2E_COLS=60 E2E_ROWS=20
e2e_start
e2e_wait_text "needs 80x25, has 60x20"
expect_eq "$(e2e_row 1 | sed 's/ *$//')" "Terminal too small:" "notice on row 1"
# Keys typed behind the notice are dropped: F10 opens no dialog unseen.
e2e_keys F10
e2e_resize 80 25
e2e_wait_text "F10 Konec" 25
expect_eq "$(e2e_screen | grep -c 'Vazne konec ?')" 0 "no dialog opened behind the notice"
e2e_keys F10
e2e_wait_text "Vazne konec ?"
expect_eq "$(e2e_cells 1 2 14)" "Tivorka platy" "title back after growing"
expect_eq "$(e2e_cells 2 1 80)" "$(printf '▒%.0s' {1..80})" "work area back after growing"
e2e_keys Tab Enter
e2e_wait_gone "Vazne konec ?"

# Larger than needed: the screen at the top left, the rest blank.
e2e_resize 100 30
e2e_wait_row 2 "$(printf '▒%.0s' {1..80})$(printf '%20s' '')"
expect_eq "$(e2e_row 25)" "$(printf '%-100s' 'F2 Novy Zaznam   F3 Prohledni Zaznam   F4 Pridej do Zaznamu   F10 Konec')" "hint bar at 100x30"
expect_eq "$(e2e_row 26)" "$(printf '%100s' '')" "rows beyond 25 blank"

# Too narrow again, then back to 80x25.
e2e_resize 70 25
e2e_wait_text "needs 80x25, has 70x25"
e2e_resize 80 25
e2e_wait_text "F10 Konec" 25
expect_eq "$(e2e_cells 1 2 14)" "Tivorka platy" "title back at 80x25"
expect_eq "$(e2e_cell_look 1 2)" "fg=19 bg=248" "colours back at 80x25"

e2e_keys F10
e2e_wait_text "Vazne konec ?"
e2e_keys Enter
e2e_wait_exit
expect_eq "$(e2e_exit_code)" 0 "exit code"
e2e_expect_restored
finish
