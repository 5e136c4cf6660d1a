# The whole road of a record, as a user walks it, in a real terminal: F2 a
# record with three authors, F4 twice, F3 and F7, ENTER, F10 and "Ano". Every
# file is compared byte for byte with what the figures give, the screen is
# checked at each step, and the same journey runs under three terminal types
# (256 colours, and the 8-colour paths of screen and the Linux console), which
# must show the same texts.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"

# --- the figures --------------------------------------------------------------------
# Project Slabikar, 120 Kc a piece, so every piece sold brings 120 - 20 = 100 Kc.
# Shares 50, 37.5 and 0.25 % are exact binary fractions, so every balance below
# is exact too and its exponent form is plain to write down.
crlf() { printf '%s\r\n' "$@"; }

# After F2: pieces sold and every balance are the integer form of 0.
crlf "Slabikar" "120" "0" \
  "" "Jan Novak" " 5.00000000000000E+0001" "0" \
  "" "Petr Svoboda" " 3.75000000000000E+0001" "0" \
  "" "Eva Mala" " 2.50000000000000E-0001" "0" >"$E2E_DIR/created"

# After F4 with 5 pieces: net 5 x 100 = 500 Kc.
#   Jan Novak     0 + 500 x 0.5    = 250
#   Petr Svoboda  0 + 500 x 0.375  = 187.5
#   Eva Mala      0 + 500 x 0.0025 = 1.25
crlf "Slabikar" "120" "5" \
  "" "Jan Novak" " 5.00000000000000E+0001" " 2.50000000000000E+0002" \
  "" "Petr Svoboda" " 3.75000000000000E+0001" " 1.87500000000000E+0002" \
  "" "Eva Mala" " 2.50000000000000E-0001" " 1.25000000000000E+0000" >"$E2E_DIR/sold5"

# After F4 with 20 more pieces: 25 sold, net 20 x 100 = 2000 Kc.
#   Jan Novak     250   + 2000 x 0.5    = 1250
#   Petr Svoboda  187.5 + 2000 x 0.375  = 937.5
#   Eva Mala      1.25  + 2000 x 0.0025 = 6.25
crlf "Slabikar" "120" "25" \
  "" "Jan Novak" " 5.00000000000000E+0001" " 1.25000000000000E+0003" \
  "" "Petr Svoboda" " 3.75000000000000E+0001" " 9.37500000000000E+0002" \
  "" "Eva Mala" " 2.50000000000000E-0001" " 6.25000000000000E+0000" >"$E2E_DIR/sold25"

# After F7:
#   Jan Novak     1250 rounds to 1250: fee 30 (1021..5030); pays 1250 - 30 = 1220; balance 0
#   Petr Svoboda  937.5 rounds to 938 (tie to even): fee 20 (211..1020);
#                 pays its whole crowns 937 - 20 = 917; balance 0
#   Eva Mala      6.25 is under 10: pays 0 and keeps 6.25 as it is
#   paid in all   1220 + 917 + 0 = 2137
crlf "Slabikar" "120" "25" \
  "" "Jan Novak" " 5.00000000000000E+0001" "0" \
  "" "Petr Svoboda" " 3.75000000000000E+0001" "0" \
  "" "Eva Mala" " 2.50000000000000E-0001" " 6.25000000000000E+0000" >"$E2E_DIR/paid"

# The statement, its date and time lines (2 and 3) as given: they come from
# the clock. An author line: the name, 6 blanks, 25 - (digits of the share
# rounded + characters of the name) blanks, the share with 3 decimals, " %",
# 13 - (digits of the payout) blanks, the payout, " Kc".
#   Jan Novak     6 + 25 - (2 + 9)  = 20 blanks; 13 - 4 = 9 blanks before 1220
#   Petr Svoboda  6 + 25 - (2 + 12) = 17 blanks; 13 - 3 = 10 blanks before 917
#   Eva Mala      6 + 25 - (1 + 8)  = 22 blanks; 13 - 1 = 12 blanks before 0
# The total: 15 - 4 = 11 blanks before 2137. Gross profit 120 x 25 = 3000.
expected_statement() {  # day-line time-line
  local hyphens="------------------------------------------------------"
  crlf "Tivorka platy" "$1" "$2" "======================================================" \
    "Projekt: Slabikar" "Cena/kus: 120,- Kc" "Prodano: 25 ks" "Hruby zisk: 3000,- Kc" \
    "$hyphens" "Jmeno a prijmeni                 Podil          Prijem" "$hyphens" \
    "Jan Novak                    50.000 %         1220 Kc" \
    "Petr Svoboda                 37.500 %          917 Kc" \
    "Eva Mala                      0.250 %            0 Kc" \
    "$hyphens" "Celkem vyplaceno [bez postovneho]           2137,- Kc"
  printf '%s' "$hyphens"
}

# --- checks -------------------------------------------------------------------------

expect_bytes() {  # FILE EXPECTED-FILE WHAT
  if cmp -s "$1" "$2"; then
    expect_eq same same "$3"
  else
    expect_eq "$(od -An -c "$1" 2>&1)" "$(od -An -c "$2")" "$3"
  fi
}

# The colours checked, as terminal colour numbers: the 256-colour palette, or
# the 8 ANSI colours with the bright ones in bold.
look() {  # depth name
  case "$1:$2" in
    many:title) echo "fg=19 bg=248" ;;           eight:title) echo "fg=4 bg=7" ;;
    many:yellow-on-black) echo "fg=227 bg=16" ;; eight:yellow-on-black) echo "fg=3 bg=0 bold" ;;
    many:white-on-black) echo "fg=231 bg=16" ;;  eight:white-on-black) echo "fg=7 bg=0 bold" ;;
    many:black-on-grey) echo "fg=16 bg=248" ;;   eight:black-on-grey) echo "fg=0 bg=7" ;;
    many:magenta-on-grey) echo "fg=127 bg=248" ;; eight:magenta-on-grey) echo "fg=5 bg=7" ;;
    many:yellow-on-grey) echo "fg=227 bg=248" ;; eight:yellow-on-grey) echo "fg=3 bg=7 bold" ;;
    many:brown-on-grey) echo "fg=130 bg=248" ;;  eight:brown-on-grey) echo "fg=3 bg=7" ;;
    *) echo "no look $1:$2" ;;
  esac
}

# A whole row of the record view: the main screen's shade at columns 1 and 80,
# the box border at 2 and 79, and columns 3 to 78 as given.
view_row() { printf '▒║%s║▒' "$1"; }

# The rows 2 to 25 of the screen, kept to compare the terminals (row 1 holds
# the clock). Blanks at the ends of the rows are left out: whether the last
# cell of row 25 counts as written differs between terminal types, not what
# it shows.
keep_screen() { e2e_screen | sed -n '2,25p' | sed 's/ *$//' >"$E2E_DIR/screen-$1-$2"; }

main_hint="F2 Novy Zaznam   F3 Prohledni Zaznam   F4 Pridej do Zaznamu   F10 Konec"
view_hint="ENTER Zavri   F7 Vynuluj platy a uloz pro tisk"

# One F4: the record chosen, the pieces typed, back on the main screen.
sell() {  # term depth pieces
  e2e_keys F4
  e2e_wait_text "Jmeno souboru"
  e2e_wait_text "MEZERNIK Dalsi soubor   ENTER Otevreni souboru" 25
  expect_eq "$(e2e_cells 12 32 48)" " slabikar        " "[$1] F4: the record offered on the bar"
  expect_eq "$(e2e_cell_look 12 33)" "$(look "$2" white-on-black)" "[$1] F4: the name white on black"
  e2e_keys Enter
  e2e_wait_text "Pocet kusu" 11
  e2e_wait_text "Zadejte pocet prodanych kusu" 25
  e2e_type "$3"; e2e_keys Enter
  e2e_wait_text "$main_hint" 25
  e2e_wait_gone "Pocet kusu"
}

journey() {  # term depth
  local term=$1 depth=$2
  find "$E2E_WORK" -mindepth 1 -delete
  mkdir "$E2E_WORK/DISKY"
  E2E_TERM=$term
  e2e_start

  # The main screen.
  e2e_wait_text "$main_hint" 25
  expect_eq "$(e2e_cells 1 2 14)" "Tivorka platy" "[$term] the title"
  expect_eq "$(e2e_cell_look 1 2)" "$(look "$depth" title)" "[$term] the title blue on light grey"
  expect_eq "$(e2e_row 12)" "$(printf '▒%.0s' {1..80})" "[$term] the work area's shade"

  # F2: the project, its price and its file name.
  e2e_keys F2
  e2e_wait_text "Vytvorit novou polozku" 11
  e2e_wait_text "Vlozte znaky a cisla   ENTER Dalsi radek" 25
  expect_eq "$(e2e_cells 13 22 28)|$(e2e_cells 15 22 28)|$(e2e_cells 17 22 28)" " Nazev:|  Cena:|Soubor:" \
    "[$term] F2: the three labels"
  expect_eq "$(e2e_cell_look 11 30)" "$(look "$depth" black-on-grey)" "[$term] F2: the title black on light grey"
  e2e_type "Slabikar"; e2e_keys Enter
  e2e_wait_text "Vlozte jen cisla [Kc]   ENTER Dalsi radek" 25
  expect_eq "$(e2e_cells 13 30 57)" "$(printf '%-28s' Slabikar)" "[$term] F2: the project name echoed"
  expect_eq "$(e2e_cell_look 13 30)" "$(look "$depth" yellow-on-black)" "[$term] F2: the echo yellow on black"
  e2e_type "120"; e2e_keys Enter
  e2e_wait_text "Zadejte nazev souboru (pismena,cisla,tecka)   ENTER Potvrzeni" 25
  expect_eq "$(e2e_cells 15 30 57)" "$(printf '%-28s' 120)" "[$term] F2: the price echoed"
  e2e_type "slabikar"; e2e_keys Enter
  e2e_wait_text "TAB Vyber moznosti   ENTER Potvrzeni moznosti" 25
  expect_eq "$(e2e_cells 17 30 57)" "$(printf '%-28s' slabikar)" "[$term] F2: the file name echoed"
  expect_eq "$(e2e_cells 19 34 37)|$(e2e_cells 19 43 45)" " Ano| Ne" "[$term] F2: the two buttons"
  keep_screen "$term" confirm
  e2e_keys Enter

  # The three authors: "Ano" to "Dalsi autor?" twice, "Ne" the third time.
  e2e_author "Jan Novak" 50
  expect_eq "$(e2e_cells 11 25 55)" "Vlozte udaje o (spolu)autorovi:" "[$term] F2: the author box"
  expect_eq "$(e2e_cells 13 39 58)|$(e2e_cells 15 39 58)" "$(printf '%-20s|%-20s' "Jan Novak" 50.000)" \
    "[$term] F2: the first author echoed, the share with 3 decimals"
  expect_eq "$(e2e_cell_look 15 39)" "$(look "$depth" white-on-black)" "[$term] F2: the share white on black"
  keep_screen "$term" author
  e2e_keys Enter
  e2e_wait_gone "Dalsi autor?"
  e2e_author "Petr Svoboda" 37.5
  expect_eq "$(e2e_cells 15 39 58)" "$(printf '%-20s' 37.500)" "[$term] F2: 37.5 echoed"
  e2e_keys Enter
  e2e_wait_gone "Dalsi autor?"
  e2e_author "Eva Mala" 0.25
  expect_eq "$(e2e_cells 15 39 58)" "$(printf '%-20s' 0.250)" "[$term] F2: 0.25 echoed"
  e2e_keys Tab Enter
  e2e_wait_text "$main_hint" 25
  e2e_wait_gone "Vlozte udaje"
  expect_bytes "$E2E_WORK/DISKY/slabikar" "$E2E_DIR/created" "[$term] F2: the record with its three authors"

  # F4 twice.
  sell "$term" "$depth" 5
  expect_bytes "$E2E_WORK/DISKY/slabikar" "$E2E_DIR/sold5" "[$term] F4: 5 pieces credited"
  sell "$term" "$depth" 20
  expect_bytes "$E2E_WORK/DISKY/slabikar" "$E2E_DIR/sold25" "[$term] F4: 20 more pieces credited"

  # F3: the record chosen and shown.
  e2e_keys F3
  e2e_wait_text "Jmeno souboru"
  e2e_wait_text "slabikar" 12
  e2e_keys Enter
  e2e_wait_text "$view_hint" 25
  e2e_wait_row 9 "$(view_row "$(printf '%-48s%-22s%-6s' "Eva Mala" "0.250 %" "6 Kc")")"
  expect_eq "$(e2e_cells 4 3 78)" "$(printf '%-76s' " Slabikar (120,- Kc/kus) 25ks -> ZISK: 3000,- Kc")" \
    "[$term] F3: the header, gross profit 120 x 25"
  expect_eq "$(e2e_cell_look 4 4)" "$(look "$depth" magenta-on-grey)" "[$term] F3: name and price magenta"
  expect_eq "$(e2e_cell_look 4 28)" "$(look "$depth" yellow-on-grey)" "[$term] F3: pieces and profit yellow"
  expect_eq "$(e2e_cells 6 3 18)|$(e2e_cells 6 51 55)|$(e2e_cells 6 70 76)" "Jmeno a prijmeni|Podil|Vydelek" \
    "[$term] F3: the column titles"
  # Each whole part ends under the "P" of "Podil" (column 51) and under the
  # "k" of "Vydelek" (column 73); 937.5 shows as 938.
  expect_eq "$(e2e_row 7)" "$(view_row "$(printf '%-47s%-20s%-9s' "Jan Novak" "50.000 %" "1250 Kc")")" \
    "[$term] F3: Jan Novak with 1250 Kc"
  expect_eq "$(e2e_row 8)" "$(view_row "$(printf '%-47s%-21s%-8s' "Petr Svoboda" "37.500 %" "938 Kc")")" \
    "[$term] F3: Petr Svoboda with 938 Kc"
  expect_eq "$(e2e_row 10)" "$(view_row "$(printf '%76s' "")")" "[$term] F3: no fourth author"
  expect_eq "$(e2e_cell_look 8 3)" "$(look "$depth" brown-on-grey)" "[$term] F3: the authors brown"
  keep_screen "$term" view
  expect_bytes "$E2E_WORK/DISKY/slabikar" "$E2E_DIR/sold25" "[$term] F3: the view left the record alone"

  # F7: the statement, the balances reset, the view drawn again.
  local before after
  before=$(date -u +%s)
  e2e_keys F7
  e2e_wait_row 7 "$(view_row "$(printf '%-47s%-23s%-6s' "Jan Novak" "50.000 %" "0 Kc")")"
  after=$(date -u +%s)
  e2e_wait_row 8 "$(view_row "$(printf '%-47s%-23s%-6s' "Petr Svoboda" "37.500 %" "0 Kc")")"
  expect_eq "$(e2e_row 9)" "$(view_row "$(printf '%-48s%-22s%-6s' "Eva Mala" "0.250 %" "6 Kc")")" \
    "[$term] F7: Eva Mala's 6 Kc carried over"
  expect_eq "$(e2e_cells 4 3 78)" "$(printf '%-76s' " Slabikar (120,- Kc/kus) 25ks -> ZISK: 3000,- Kc")" \
    "[$term] F7: the header as before"
  expect_eq "$(e2e_cells 25 1 79)" "$(printf '%-79s' "$view_hint")" "[$term] F7: still the view's hint"
  keep_screen "$term" paid

  # ENTER: back on the main screen; F10 and ENTER on the chosen "Ano".
  e2e_keys Enter
  e2e_wait_text "$main_hint" 25
  e2e_wait_gone "Vydelek"
  expect_eq "$(e2e_row 7)" "$(printf '▒%.0s' {1..80})" "[$term] ENTER: the main screen's shade is back"
  e2e_keys F10
  e2e_wait_text "Vazne konec ?"
  expect_eq "$(e2e_cells 13 34 37)" " Ano" "[$term] F10: Ano offered"
  keep_screen "$term" quit
  e2e_keys Enter
  e2e_wait_exit
  expect_eq "$(e2e_exit_code)" 0 "[$term] exit code after Ano"
  e2e_expect_restored " [$term]"
  e2e_shell_usable

  # The files.
  expect_bytes "$E2E_WORK/DISKY/slabikar" "$E2E_DIR/paid" "[$term] F7: the record paid out"
  local statement="$E2E_WORK/print.txt" day_line time_line found="" t
  day_line=$(sed -n 2p "$statement" | tr -d '\r')
  time_line=$(sed -n 3p "$statement" | tr -d '\r')
  local names=(Nedele Pondeli Utery Streda Ctvrtek Patek Sobota)
  for ((t = before; t <= after; t++)); do
    if [[ "$day_line" == "Dne: $(date -u -d "@$t" +%-d.%-m.%Y) (${names[$(date -u -d "@$t" +%w)]})" &&
      "$time_line" == "Cas: $(date -u -d "@$t" +%H:%M:%S)" ]]; then found=$t; fi
  done
  expect_eq "${found:+yes}" yes "[$term] print.txt: '$day_line' '$time_line' lie within F7"
  expected_statement "$day_line" "$time_line" >"$E2E_DIR/statement"
  expect_bytes "$statement" "$E2E_DIR/statement" "[$term] print.txt byte for byte"
  expect_eq "$(ls -A "$E2E_WORK/DISKY" | tr '\n' ' ')" ".tvkplaty .tvkplaty.lock slabikar " \
    "[$term] DISKY holds the record, the lock file and the journal's directory, no TempFile"
  expect_eq "$(ls -A "$E2E_WORK/DISKY/.tvkplaty" | tr '\n' ' ')" "journal statements " \
    "[$term] the journal's directory holds nothing unsettled"
  local archived=("$E2E_WORK"/DISKY/.tvkplaty/statements/*" slabikar.txt")
  expect_eq "${#archived[@]}" 1 "[$term] one statement archived"
  expect_bytes "${archived[0]}" "$statement" "[$term] the archived statement is print.txt byte for byte"
}

journey xterm-256color many
journey screen eight
journey linux eight

# The same texts in every terminal.
for term in screen linux; do
  for step in confirm author view paid quit; do
    expect_eq "$(cat "$E2E_DIR/screen-$term-$step")" "$(cat "$E2E_DIR/screen-xterm-256color-$step")" \
      "[$term] the screen at '$step' as under xterm-256color"
  done
done
finish
