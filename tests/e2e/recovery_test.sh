# A payout killed just after its commit point (the record holds the reset
# balances; the statement is not yet archived, print.txt still holds the
# earlier one), and the next start of the real program: the main screen as
# always, and after F10 the shell shows which payout was completed, that
# print.txt now holds its statement and its archive name.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"
command -v strace >/dev/null || { echo "e2e: strace is needed" >&2; exit 2; }

printf '%s\r\n' "Hra" "250" "120" "" "Jan Novak" " 6.00000000000000E+0001" " 1.65600000000000E+0004" >"$E2E_WORK/DISKY/HRA"
printf 'the statement before' >"$E2E_WORK/print.txt"

# The first call that follows the commit point is the rename that archives
# the statement (renameat2); the program is killed there.
e2e_start strace -f -qq -o /dev/null -e trace=renameat2 -e inject=renameat2:signal=SIGKILL:when=1 "$E2E_PROGRAM"
e2e_wait_text "F10 Konec" 25
e2e_keys F3
e2e_wait_text "HRA"
e2e_keys Enter
e2e_wait_text "Vydelek"
e2e_keys F7
e2e_wait_exit
expect_eq "$(e2e_exit_code)" 137 "the payout was killed"
expect_eq "$(sed -n 7p "$E2E_WORK/DISKY/HRA" | tr -d '\r')" "0" "the record holds the reset balance: the payout was made"
expect_eq "$(cat "$E2E_WORK/print.txt")" "the statement before" "print.txt still holds the earlier statement"
[[ -e $E2E_WORK/DISKY/.tvkplaty/pending ]] || fail "the killed payout left no marker"

e2e_start
e2e_wait_text "F10 Konec" 25
expect_eq "$(e2e_row 25 | sed 's/ *$//')" "F2 Novy Zaznam   F3 Prohledni Zaznam   F4 Pridej do Zaznamu   F10 Konec" \
  "the main screen as always"
e2e_quit
e2e_expect_restored " after the quit"
archived=("$E2E_WORK"/DISKY/.tvkplaty/statements/*" HRA.txt")
expect_eq "${#archived[@]}" 1 "the statement is archived"
expect_same "$E2E_WORK/print.txt" "${archived[0]}" "print.txt holds the archived statement"
expect_match "$(cat "$E2E_WORK/print.txt")" 'Jan Novak +60\.000 % +16510 Kc' "and it is the killed payout's statement"
message=$(e2e_screen | tr -s ' ' | tr -d '\n')
expect_match "$message" "tvkplaty: the payout of HRA begun [-0-9]+ [:0-9]+ [-+][0-9]{4} was interrupted and has been completed;" \
  "the shell tells which payout was completed"
expect_match "$message" "print.txt now holds its statement, archived as DISKY/.tvkplaty/statements/" \
  "and where its statement is"
[[ -e $E2E_WORK/DISKY/.tvkplaty/pending ]] && check_failed "the marker is left after the recovery"
finish
