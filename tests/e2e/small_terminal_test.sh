# Behind the "Terminal too small" notice no key acts: F7 in the record view
# neither writes print.txt nor pays out the record, and the view is there
# again when the terminal is large enough. Ctrl-C and SIGTERM still end the
# program behind the notice.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"

crlf() { printf '%s\r\n' "$@"; }
crlf "Slabikar" "120" "25" \
  "" "Jan Novak" " 5.00000000000000E+0001" " 1.25000000000000E+0003" \
  "" "Eva Mala" " 2.50000000000000E-0001" " 6.25000000000000E+0000" >"$E2E_WORK/DISKY/slabikar"
cp "$E2E_WORK/DISKY/slabikar" "$E2E_DIR/record"
crlf "an earlier statement" >"$E2E_WORK/print.txt"
cp "$E2E_WORK/print.txt" "$E2E_DIR/statement"

e2e_start
e2e_wait_text "F10 Konec" 25
e2e_keys F3
e2e_wait_text "slabikar"
e2e_keys Enter
e2e_wait_text "1250 Kc" 7
e2e_resize 60 20
e2e_wait_text "needs 80x25, has 60x20"
e2e_keys F7
sleep 0.5  # time enough for a payout, had the key gone through
e2e_resize 80 25
e2e_wait_text "ENTER Zavri   F7 Vynuluj platy a uloz pro tisk" 25
e2e_expect_match "$(e2e_row 7)" "Jan Novak .* 1250 Kc" "the view is back, Jan Novak not paid"
cmp -s "$E2E_WORK/DISKY/slabikar" "$E2E_DIR/record"
expect_eq $? 0 "the record unchanged, byte for byte"
cmp -s "$E2E_WORK/print.txt" "$E2E_DIR/statement"
expect_eq $? 0 "print.txt unchanged, byte for byte"
e2e_keys Enter
e2e_wait_text "F10 Konec" 25
e2e_quit

# how|what|exit code: the ways to end the program behind the notice.
ENDS=("key|C-c|255" "signal|TERM|143")
for entry in "${ENDS[@]}"; do
  IFS='|' read -r how what code <<<"$entry"
  e2e_start
  e2e_wait_text "F10 Konec" 25
  e2e_resize 60 20
  e2e_wait_text "needs 80x25, has 60x20"
  if [[ $how == key ]]; then e2e_keys "$what"; else e2e_signal "$what"; fi
  e2e_wait_exit
  expect_eq "$(e2e_exit_code)" "$code" "exit code after $what behind the notice"
  e2e_expect_restored " after $what behind the notice"
done

finish
