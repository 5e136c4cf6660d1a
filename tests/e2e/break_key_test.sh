# Ctrl-C as the manual says it acts: while a value is typed it ends the
# program at once and nothing is written; once a sale's piece count is
# confirmed with ENTER, or F7 is pressed in the view, the record is written to
# its end first. Either way the program's screen goes away, ^C stands on a
# line of its own in the shell, and the exit code is 255.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"

# A record of 100,000 authors (4.4 MB), so that its rewrite takes a while;
# every share 10 %, every balance BALANCE.
make_big() {
  awk -v balance="$1" 'BEGIN {
    ORS = "\r\n"
    print "Velky"; print "150"; print "7"
    for (i = 1; i <= 100000; i++) { print ""; print "Autor " i; print " 1.00000000000000E+0001"; print balance }
  }' >"$E2E_WORK/DISKY/BIG"
}

# F4 on BIG, with the piece count 3 typed but not confirmed.
sale_typed() {
  e2e_start
  e2e_wait_text "F10 Konec" 25
  e2e_keys F4
  e2e_wait_text "BIG"
  e2e_keys Enter
  e2e_wait_text "Pocet kusu"
  e2e_type 3
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until [[ "$(e2e_cells 12 34 35)" == "3 " ]]; do
    ((SECONDS < deadline)) || fail "the typed count is not in its field"
    sleep 0.02
  done
}

expect_break_end() {
  e2e_wait_exit
  expect_eq "$(e2e_exit_code)" 255 "$1: the exit code"
  e2e_expect_restored " ($1)"
  expect_eq "$(e2e_row 1)" "^C" "$1: ^C on a line of its own, where the program's screen was"
  expect_eq "$(e2e_row 2)" '$ ' "$1: the shell goes on below it"
  expect_eq "$(ls -A "$E2E_WORK/DISKY" | grep -c tvkplaty.tmp)" 0 "$1: no TempFile left"
}

# Ctrl-C while the count is typed: no sale.
make_big 0
cp "$E2E_WORK/DISKY/BIG" "$E2E_STATE/old"
sale_typed
e2e_keys C-c
expect_break_end "Ctrl-C while the count is typed"
cmp -s "$E2E_WORK/DISKY/BIG" "$E2E_STATE/old"
expect_eq $? 0 "Ctrl-C while the count is typed: the record is unchanged"

# until_true WHAT COMMAND...: waits until the command holds (fails after the
# timeout).
until_true() {
  local what=$1 deadline=$((SECONDS + E2E_TIMEOUT))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || fail "$what"
    sleep 0.01
  done
}
look_changed() { [[ "$(e2e_cell_look 12 34)" != "$1" ]]; }

# Ctrl-C just after ENTER (during the yellow echo, before the rewrite): the
# sale is made in full. Ctrl-C goes once the program has taken ENTER, i.e.
# once the count's field has changed its look for the echo.
sale_typed
typed_look=$(e2e_cell_look 12 34)
e2e_keys Enter
until_true "the count's ENTER is not taken" look_changed "$typed_look"
e2e_keys C-c
expect_break_end "Ctrl-C after the count's ENTER"
expect_eq "$(sed -n 3p "$E2E_WORK/DISKY/BIG")" $'10\r' "Ctrl-C after ENTER: the pieces sold hold the sale"
# 3 pieces x (150 - 20) x 10 % = 39 Kc, to the first author and to the last.
expect_eq "$(sed -n 7p "$E2E_WORK/DISKY/BIG")" $' 3.90000000000000E+0001\r' "Ctrl-C after ENTER: the first author is credited"
expect_eq "$(tail -n 1 "$E2E_WORK/DISKY/BIG")" $' 3.90000000000000E+0001\r' "Ctrl-C after ENTER: the last author is credited"

# Ctrl-C just after F7 in the view: the payout is made in full.
make_big 100
e2e_start
e2e_wait_text "F10 Konec" 25
e2e_keys F3
e2e_wait_text "BIG"
e2e_keys Enter
e2e_wait_text "F7 Vynuluj platy" 25
e2e_keys F7
# Ctrl-C goes once the payout has begun, i.e. print.txt is there.
until_true "F7 is not taken" test -e "$E2E_WORK/print.txt"
e2e_keys C-c
expect_break_end "Ctrl-C after F7"
expect_eq "$(sed -n 7p "$E2E_WORK/DISKY/BIG")" $'0\r' "Ctrl-C after F7: the first balance is reset"
expect_eq "$(tail -n 1 "$E2E_WORK/DISKY/BIG")" $'0\r' "Ctrl-C after F7: the last balance is reset"
# 100 Kc less 10 Kc postage, 100,000 times.
expect_eq "$(tail -n 2 "$E2E_WORK/print.txt" | head -n 1)" \
  $'Celkem vyplaceno [bez postovneho]        9000000,- Kc\r' "Ctrl-C after F7: the statement is complete"

finish
