# Every way out by a signal, and a runtime error, leaves the terminal as it was: cursor shown,
# alternate screen left, terminal modes restored.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"

# signal|exit code: SIGINT from outside is the break key (255); SIGHUP is the
# terminal closing (129), SIGTERM a request to end (143); SIGSEGV and SIGABRT
# are crashes, which end the process by the signal itself (128 + number).
CASES=("INT|255" "HUP|129" "TERM|143" "SEGV|139" "ABRT|134")
for entry in "${CASES[@]}"; do
  IFS='|' read -r sig code <<<"$entry"
  e2e_start
  e2e_wait_text "F10 Konec" 25
  e2e_signal "$sig"
  e2e_wait_exit
  expect_eq "$(e2e_exit_code)" "$code" "exit code after SIG$sig"
  e2e_expect_restored " after SIG$sig"
  e2e_shell_usable
done

# A signal while a dialog waits for a key ends the program the same way.
e2e_start
e2e_wait_text "F10 Konec" 25
e2e_keys F10
e2e_wait_text "Vazne konec ?"
e2e_signal TERM
e2e_wait_exit
expect_eq "$(e2e_exit_code)" 143 "exit code after SIGTERM in the quit dialog"
e2e_expect_restored " after SIGTERM in the quit dialog"

# A runtime error (a record whose price is no number): the terminal is given
# back first, then the error line stands in the shell.
printf 'Atlas\r\nabc\r\n0\r\n\r\nA\r\n 2.5E+0001\r\n0\r\n' >"$E2E_WORK/DISKY/bad"
e2e_start
e2e_wait_text "F10 Konec" 25
e2e_keys F3
e2e_wait_text "bad"
e2e_keys Enter
e2e_wait_exit
expect_eq "$(e2e_exit_code)" 106 "exit code after a runtime error"
expect_match "$(e2e_row 1)" '^Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\. *$' "error line in the shell"
e2e_expect_restored " after a runtime error"

finish
