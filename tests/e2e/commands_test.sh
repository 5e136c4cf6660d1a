# The commands of the real binary: their conventions (help, version, usage
# errors), check and export on a records directory, the CSV read back by
# Python's csv module, and colour only on a terminal.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"
command -v python3 >/dev/null || { echo "e2e: python3 is needed for the CSV test" >&2; exit 2; }

cd "$E2E_WORK" || exit 2
out="$E2E_STATE/out" err="$E2E_STATE/err"
run() { "$E2E_PROGRAM" "$@" >"$out" 2>"$err"; echo $?; }

# --- conventions -------------------------------------------------------------------
expect_eq "$(run --version)" 0 "--version exit status"
expect_eq "$(cat "$out")" "tvkplaty 1.0" "--version on standard output"
expect_eq "$(run --help)" 0 "--help exit status"
expect_match "$(head -n 2 "$out")" "tvkplaty COMMAND \[OPTIONS\] \[RECORD...\]" "--help on standard output"
expect_match "$(cat "$out")" "  check +read every record" "--help lists check"
expect_eq "$(wc -c <"$err")" 0 "--help writes nothing on standard error"
for command in check export; do
  expect_eq "$(run "$command" --help)" 0 "$command --help exit status"
  expect_match "$(head -n 1 "$out")" "^Usage: tvkplaty $command " "$command --help"
done
for words in "frobnicate" "--frobnicate" "check --csv" "export --to 2026-01-01" "check /etc/passwd" "export DISKY/../x"; do
  # shellcheck disable=SC2086
  expect_eq "$(run $words)" 2 "exit status of 'tvkplaty $words'"
  expect_eq "$(wc -l <"$err")" 1 "one line on standard error for '$words'"
  expect_eq "$(wc -c <"$out")" 0 "nothing on standard output for '$words'"
done
expect_eq "$(run frobnicate; cat "$err")" "2
tvkplaty: unknown command 'frobnicate' (see tvkplaty --help)" "the message for an unknown command"

# --- check -------------------------------------------------------------------------
printf 'Atlas\r\n150\r\n2\r\n\r\nAutor Jedna\r\n 2.50000000000000E+0001\r\n 6.50000000000000E+0001\r\n\r\nAutor Dva\r\n 7.50000000000000E+0001\r\n 8.66657999999588E+0001\r\n' >DISKY/ATLAS
printf 'Hra\n250\n120\n\nJan Novak\n 6.00000000000000E+0001\n 1.65600000000000E+0004\n\nEva, "Mal\xa0"\n40\n7.25\n' >DISKY/HRA
printf 'Zlom\r\n150\r\n12x\r\n\r\nJan\r\n100\r\n0\r\n' >DISKY/ZLOM
before=$(cat DISKY/* | md5sum)
expect_eq "$(run check)" 1 "check finds an error"
expect_eq "$(cat "$out")" 'DISKY/HRA:1: warning: the lines end with LF alone; the program reads them, and writes CR LF when it changes the record
DISKY/ZLOM:3: error: the number of pieces sold "12x" is not a number
3 records checked: 1 error, 1 warning' "check's report"
expect_eq "$(run check ATLAS DISKY/HRA)" 0 "check of records without an error"
expect_eq "$(cat DISKY/* | md5sum)" "$before" "check changes no record"

# --- export, read back by Python's csv module ------------------------------------------
expect_eq "$(run export)" 1 "export leaves out a broken record"
expect_match "$(cat "$err")" '^tvkplaty export: DISKY/ZLOM line 3: .*run tvkplaty check' "and says why"
parsed=$(python3 - "$out" <<'PY'
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f, strict=True))
for row in rows:
    print('|'.join(row))
PY
)
expect_eq "$parsed" 'record|product|price|sold|author|share|balance
ATLAS|Atlas|150|2|Autor Jedna|25|65.00
ATLAS|Atlas|150|2|Autor Dva|75|86.67
HRA|Hra|250|120|Jan Novak|60|16560.00
HRA|Hra|250|120|Eva, "Malá"|40|7.25' "the CSV as Python's csv module reads it"
expect_eq "$(cat DISKY/* | md5sum)" "$before" "export changes no record"

# --- colour only on a terminal -----------------------------------------------------------
run check >/dev/null
expect_eq "$(grep -c $'\e' "$out")" 0 "no colour when standard output is a file"
e2e_start "$E2E_PROGRAM" check ZLOM
e2e_wait_exit
expect_eq "$(e2e_exit_code)" 1 "check on a terminal: exit status"
expect_match "$(e2e_row 1)" '^DISKY/ZLOM:3: error: ' "check on a terminal: the report"
expect_eq "$(e2e_cell_look 1 15)" "fg=1 bg=default bold" "'error' in bold red on a terminal"
expect_eq "$(e2e_cell_look 1 22)" "fg=default bg=default" "the message in the terminal's own colours"

finish
