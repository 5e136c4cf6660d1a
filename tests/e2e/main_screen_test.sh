# The main screen in a real terminal: texts, places and colours of the title
# bar, the work area and the hint bar; the running clock; the ends through the
# quit dialog and through Ctrl-C.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"

# Row 1 against the clock: the time shown must be one read between t0 - 1 and
# t1, and the date and weekday those of that moment.
check_title_bar() {
  local t0 t1 row shown epoch found=""
  t0=$(date +%s)
  e2e_wait_text "Tivorka platy" 1
  row=$(e2e_row 1)
  t1=$(date +%s)
  expect_eq "${row:1:13}" "Tivorka platy" "title from column 2"
  shown=${row:71:8}
  for ((epoch = t0 - 1; epoch <= t1; epoch++)); do
    [[ "$(date -u -d "@$epoch" +%H:%M:%S)" == "$shown" ]] && found=$epoch
  done
  expect_match "${found:-none}" '^[0-9]+$' "time '$shown' at columns 72-79 is the time of day"
  [[ -n "$found" ]] || return
  local days=(Nedele Pondeli Utery Streda Ctvrtek Patek Sobota) date weekday
  date=$(date -u -d "@$found" +%-d.%-m.%Y)
  weekday=${days[$(date -u -d "@$found" +%w)]}
  expect_eq "${row:51:${#date}}" "$date" "date from column 52"
  expect_eq "${row:62:${#weekday}}" "$weekday" "weekday from column 63"
  expect_eq "${row:79:1}" " " "column 80 blank"
}

# --- 256 colours ------------------------------------------------------------------
E2E_TERM=tmux-256color
e2e_start
e2e_wait_text "F10 Konec" 25
check_title_bar
expect_eq "$(e2e_row 25)" "$(printf '%-80s' 'F2 Novy Zaznam   F3 Prohledni Zaznam   F4 Pridej do Zaznamu   F10 Konec')" "hint bar"
expect_eq "$(e2e_row 2)" "$(printf '▒%.0s' {1..80})" "work area of shade characters"
expect_eq "$(e2e_row 24)" "$(printf '▒%.0s' {1..80})" "work area down to row 24"
# Palette entries: blue 19, black 16, dark grey 240, red 124, light grey 248.
expect_eq "$(e2e_cell_look 1 2)" "fg=19 bg=248" "title blue on light grey"
expect_eq "$(e2e_cell_look 1 1)" "fg=248 bg=248" "title bar light grey"
expect_eq "$(e2e_cell_look 1 52)" "fg=16 bg=248" "date black on light grey"
expect_eq "$(e2e_cell_look 1 72)" "fg=16 bg=248" "clock black on light grey"
expect_eq "$(e2e_cell_look 12 40)" "fg=240 bg=16" "shade dark grey on black"
expect_eq "$(e2e_cell_look 25 1)" "fg=124 bg=248" "key name red"
expect_eq "$(e2e_cell_look 25 4)" "fg=16 bg=248" "hint text black"
expect_eq "$(e2e_cell_look 25 80)" "fg=248 bg=16" "column 80 of row 25 in the start attribute"
expect_eq "$(e2e_pane_flag cursor_flag)" 0 "cursor hidden while the program runs"
expect_eq "$(e2e_pane_flag alternate_on)" 1 "program on the alternate screen"

# The clock goes on by itself.
before=$(e2e_cells 1 72 79)
deadline=$((SECONDS + 3))
until [[ "$(e2e_cells 1 72 79)" != "$before" ]] || ((SECONDS >= deadline)); do sleep 0.05; done
expect_match "$(e2e_cells 1 72 79)" '^[0-9]{2}:[0-9]{2}:[0-9]{2}$' "clock still a time"
[[ "$(e2e_cells 1 72 79)" != "$before" ]]
expect_eq $? 0 "clock moved on from $before"

# F10 and ENTER: the end, exit code 0, the terminal as it was.
e2e_keys F10
e2e_wait_text "Vazne konec ?"
expect_eq "$(e2e_cells 13 34 37)" " Ano" "quit dialog offers Ano"
e2e_keys Enter
e2e_wait_exit
expect_eq "$(e2e_exit_code)" 0 "exit code after Ano"
e2e_expect_restored " after Ano"
e2e_shell_usable

# --- 8 colours, and the break key --------------------------------------------------
E2E_TERM=screen
e2e_start
e2e_wait_text "F10 Konec" 25
check_title_bar
# Terminal colours 0-7 in ANSI order; bright ones through bold.
expect_eq "$(e2e_cell_look 1 2)" "fg=4 bg=7" "[screen] title blue on light grey"
expect_eq "$(e2e_cell_look 1 72)" "fg=0 bg=7" "[screen] clock black on light grey"
expect_eq "$(e2e_cell_look 12 40)" "fg=0 bg=0 bold" "[screen] shade dark grey (bold black) on black"
expect_eq "$(e2e_cell_look 25 1)" "fg=1 bg=7" "[screen] key name red"
expect_eq "$(e2e_cell_look 25 80)" "fg=7 bg=0" "[screen] start attribute light grey on black"
e2e_keys C-c
e2e_wait_exit
expect_eq "$(e2e_exit_code)" 255 "exit code after Ctrl-C"
e2e_expect_restored " after Ctrl-C"
expect_match "$(e2e_screen)" $'(^|\n)\\^C' "^C stands in the shell after the end"
e2e_shell_usable

finish
