# tvkplaty import's progress on standard error: shown, rows and records
# done, when standard error is a terminal (a pty through script) and the
# import takes longer than a second; not on a terminal when it is quick, and
# never when standard error is a file. The import is made slow from outside:
# strace holds every fsync and fdatasync of the program back for 0.25 s.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"
cd "$E2E_WORK" || exit 2
command -v script >/dev/null && command -v strace >/dev/null || {
  echo "skipped: script and strace are needed"
  finish
  exit
}
program=$(readlink -f "$E2E_PROGRAM")
for r in A B C D E; do printf '%s\r\n' "P$r" "150" "0" "" "Autor" " 1.00000000000000E+0002" "0" >"DISKY/$r"; done
slow="strace -f -qq -o /dev/null -e trace=fsync,fdatasync -e inject=fsync,fdatasync:delay_exit=250000"
# imports N HOW: report N (five rows, one a record) imported with standard
# output to out.N; HOW is "tty" (standard error the pty, which script writes
# to tty.N), "slow-tty" (the same under $slow) or "slow-file" (under $slow,
# standard error to err.N).
imports() {
  local n=$1 how=$2 cmd
  printf 'record,pieces\nA,%s\nB,1\nC,1\nD,1\nE,1\n' "$n" >"r$n.csv"
  case $how in
    tty) cmd="'$program' import r$n.csv >out.$n" ;;
    slow-tty) cmd="$slow '$program' import r$n.csv >out.$n" ;;
    slow-file) cmd="$slow '$program' import r$n.csv >out.$n 2>err.$n" ;;
  esac
  script -qec "$cmd" /dev/null >"tty.$n" </dev/null || fail "import $how: exit $?: $(cat "tty.$n")"
  grep -q '^Imported 5 rows into 5 records' "out.$n" || fail "import $how: $(cat "out.$n")"
}

imports 1 slow-tty
expect_match "$(tr '\r' '\n' <tty.1)" $'\ntvkplaty import: [1-5] of 5 rows, [1-5] of 5 records\n' "a slow import on a terminal shows its progress"
expect_match "$(tr '\r' '\n' <tty.1)" $'\ntvkplaty import: 5 of 5 rows, 5 of 5 records$' "up to every row and record"
expect_eq "$(grep -c 'tvkplaty import:' out.1)" 0 "on standard error, not standard output"
imports 2 tty
expect_eq "$(grep -c 'tvkplaty import:' tty.2)" 0 "a quick import shows none"
imports 3 slow-file
expect_eq "$(cat err.3)" "" "nor does one whose standard error is no terminal"
finish
