# What the real binary says of what is not there: a record, a statement or
# an author that does not exist, or no DISKY/ at all. Each is one line on
# standard error naming it, exit status 1, and nothing on standard output.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"

cd "$E2E_WORK" || exit 2
out="$E2E_STATE/out" err="$E2E_STATE/err"
run() { "$E2E_PROGRAM" "$@" >"$out" 2>"$err"; echo $?; }
crlf() { printf '%s\r\n' "$@"; }
nodir='DISKY: no records directory here (the program works on DISKY/ under the working directory)'

# command|words...|message, where there is no DISKY/
absent=(
  "history|tvkplaty history: $nodir"
  "statements|tvkplaty statements: $nodir"
  "statements|show|X|tvkplaty statements: $nodir"
  "statements|reprint|X|tvkplaty statements: $nodir"
  "list|tvkplaty list: $nodir"
  "owed|tvkplaty owed: $nodir"
  "export|tvkplaty export: $nodir"
  "export|--ledger|tvkplaty export: $nodir"
  "set-price|ATLAS|100|tvkplaty set-price: $nodir"
  "set-price|--dry-run|ATLAS|100|tvkplaty set-price: $nodir"
)
rm -rf DISKY
for row in "${absent[@]}"; do
  IFS='|' read -r -a parts <<<"$row"
  n=${#parts[@]}
  words=("${parts[@]:0:n-1}") message=${parts[n-1]}
  expect_eq "$(run "${words[@]}")" 1 "${words[*]} without DISKY/: exit status"
  expect_eq "$(cat "$err")" "$message" "${words[*]} without DISKY/: the message"
  expect_eq "$(wc -c <"$out")" 0 "${words[*]} without DISKY/: nothing on standard output"
done
[[ ! -e DISKY ]] || fail "a command without DISKY/ made it"

mkdir DISKY
crlf "Atlas" "150" "2" "" "Jan Novak" " 1.00000000000000E+0002" " 6.50000000000000E+0001" >DISKY/ATLAS
# command|words...|message, beside a record ATLAS
unknown=(
  "history|NOSUCH|tvkplaty history: DISKY/NOSUCH: no such record, and the journal knows none"
  "owed|NOSUCH|tvkplaty owed: DISKY/NOSUCH: no such record"
  "statements|show|NOSUCH|tvkplaty statements: no statement 'NOSUCH' (see tvkplaty statements)"
  "statements|reprint|NOSUCH|tvkplaty statements: no statement 'NOSUCH' (see tvkplaty statements)"
  "set-share|ATLAS|Eva|10|tvkplaty set-share: DISKY/ATLAS: the record has no author \"Eva\" (the nearest: \"Jan Novak\"); nothing was changed"
  "set-price|NOSUCH|100|tvkplaty set-price: DISKY/NOSUCH: no such record"
)
for row in "${unknown[@]}"; do
  IFS='|' read -r -a parts <<<"$row"
  n=${#parts[@]}
  words=("${parts[@]:0:n-1}") message=${parts[n-1]}
  status=$(run "${words[@]}")
  expect_eq "$status" 1 "${words[*]}: exit status"
  expect_eq "$(grep -v '^tvkplaty owed: warning' "$err")" "$message" "${words[*]}: the message"
done
# export names a record it leaves out, in one line.
expect_eq "$(run export NOSUCH)" 1 "export NOSUCH: exit status"
expect_eq "$(cat "$err")" "tvkplaty export: DISKY/NOSUCH: no such record; left out (run tvkplaty check)" \
  "export NOSUCH: the message"
# A record deleted since keeps its history.
cp DISKY/ATLAS DISKY/GONE
expect_eq "$(run set-price GONE 120)" 0 "an edit of GONE"
rm DISKY/GONE
expect_eq "$(run history GONE)" 0 "history of a record deleted since"
expect_match "$(cat "$out")" "set-price 150 -> 120 Kc" "history of a record deleted since: its edit"
# What the command line gave is echoed with its control characters as escapes.
echoed=(
  $'\e[31m|2|tvkplaty: unknown command \'\\e[31m\' (see tvkplaty --help)'
  $'statements|show|\e]0;x\a|1|tvkplaty statements: no statement \'\\e]0;x\\x07\' (see tvkplaty statements)'
  $'history|--from|\e[2J|2|tvkplaty history: --from \'\\e[2J\' is not a date: write it YYYY-MM-DD or D.M.YYYY (see tvkplaty history --help)'
)
for row in "${echoed[@]}"; do
  IFS='|' read -r -a parts <<<"$row"
  n=${#parts[@]}
  words=("${parts[@]:0:n-2}") status=${parts[n-2]} message=${parts[n-1]}
  expect_eq "$(run "${words[@]}")" "$status" "${words[*]@Q}: exit status"
  expect_eq "$(cat "$err")" "$message" "${words[*]@Q}: the message"
  expect_eq "$(tr -d '\n -~' <"$err" | wc -c)" 0 "${words[*]@Q}: no control character sent"
done
finish
