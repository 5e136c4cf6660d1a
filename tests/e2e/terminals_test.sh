# Other terminals and locales: the Linux console (no alternate screen), a
# terminal without colours, a locale that is not UTF-8, an unknown type.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"

# --- TERM=linux: no alternate screen, so the screen is cleared before the end.
E2E_TERM=linux
e2e_start
e2e_wait_text "F10 Konec" 25
expect_eq "$(e2e_cell_look 1 2)" "fg=4 bg=7" "[linux] title blue on light grey"
e2e_keys F10
e2e_wait_text "Vazne konec ?"
e2e_keys Enter
e2e_wait_exit
expect_eq "$(e2e_exit_code)" 0 "[linux] exit code"
e2e_expect_restored " [linux]"
screen=$(e2e_screen)
[[ "$screen" != *Tivorka* && "$screen" != *▒* ]]
expect_eq $? 0 "[linux] nothing of the program left on the screen"

# --- no colours: light backgrounds (bars, boxes, buttons) in reverse video,
# the bright label of the chosen button in bold.
E2E_TERM=vt100
e2e_start
e2e_wait_text "F10 Konec" 25
expect_eq "$(e2e_cell_look 1 2)" "fg=default bg=default reverse" "[vt100] title bar reversed"
expect_eq "$(e2e_cell_look 25 1)" "fg=default bg=default reverse" "[vt100] hint bar reversed"
expect_eq "$(e2e_cell_look 12 40)" "fg=default bg=default" "[vt100] work area plain"
e2e_keys F10
e2e_wait_text "Vazne konec ?"
expect_eq "$(e2e_cell_look 11 34)" "fg=default bg=default reverse" "[vt100] dialog text reversed"
expect_eq "$(e2e_cell_look 13 35)" "fg=default bg=default bold reverse" "[vt100] chosen button bold"
expect_eq "$(e2e_cell_look 13 44)" "fg=default bg=default reverse" "[vt100] other button not bold"
e2e_keys Enter
e2e_wait_exit
expect_eq "$(e2e_exit_code)" 0 "[vt100] exit code"
e2e_expect_restored " [vt100]"

# --- a locale that is not UTF-8: shade and frame from the terminal's line
# drawing set (tmux keeps such cells as the VT100 letters, marked by SO).
E2E_TERM=tmux-256color E2E_ENV="LANG=C"
e2e_start
e2e_wait_text "F10 Konec" 25
expect_eq "$(e2e_row 2)" "$(printf 'a%.0s' {1..80})" "[C locale] shade row as the checkerboard"
expect_match "$(e2e_tmux capture-pane -p -e | sed -n 2p)" $'\x0e''a{80}' "[C locale] in the line drawing set"
e2e_keys F10
e2e_wait_text "Vazne konec ?"
expect_eq "$(e2e_cells 10 30 50)" "l$(printf 'q%.0s' {1..19})k" "[C locale] frame top"
expect_eq "$(e2e_cells 15 30 50)" "m$(printf 'q%.0s' {1..19})j" "[C locale] frame bottom"
e2e_keys Enter
e2e_wait_exit
e2e_expect_restored " [C locale]"
E2E_ENV=""

# --- an unknown terminal type: a message and exit code 1, nothing drawn.
E2E_TERM=tvk-no-such-terminal
e2e_start
e2e_wait_exit
expect_eq "$(e2e_exit_code)" 1 "[unknown] exit code"
expect_match "$(e2e_screen)" 'tvkplaty: cannot use the terminal type "tvk-no-such-terminal"' "[unknown] message"
e2e_expect_restored " [unknown]"

finish
