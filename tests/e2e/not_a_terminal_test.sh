# Without a terminal on standard input or output the program says so on
# standard error and ends with exit code 1 before anything is drawn.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"

cd "$E2E_WORK" || exit 2
"$E2E_PROGRAM" </dev/null >"$E2E_STATE/out" 2>"$E2E_STATE/err"
expect_eq "$?" 1 "exit code with standard input not a terminal"
expect_match "$(cat "$E2E_STATE/err")" "^tvkplaty: standard input and output must be a terminal$" "message on standard error"
expect_eq "$(wc -c <"$E2E_STATE/out")" 0 "nothing on standard output"

# Standard input a terminal, standard output a file.
e2e_start sh -c "'$E2E_PROGRAM' >'$E2E_STATE/out2' 2>'$E2E_STATE/err2'"
e2e_wait_exit
expect_eq "$(e2e_exit_code)" 1 "exit code with standard output not a terminal"
expect_match "$(cat "$E2E_STATE/err2")" "must be a terminal" "message on standard error"
expect_eq "$(wc -c <"$E2E_STATE/out2")" 0 "nothing written to the output file"
e2e_expect_restored

finish
