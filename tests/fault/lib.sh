# Helpers for the fault tests: the program (through tests/driver/tvkdriver) in
# a records directory of its own, failures injected with strace, kills, and a
# second program at the same time.
#
# A test is a bash script run as `bash tests/fault/NAME_test.sh path/to/tvkdriver`
# (CTest does so for every tests/fault/*_test.sh, label "fault"):
#
#   source "$(dirname "$0")/lib.sh"
#   fault_init "$1"                 # work directory with an empty DISKY/, cd into it
#   make_record DISKY/R 3           # a record with 3 authors
#   reference R 2 NEW               # NEW: what R holds after a sale of 2 pieces
#   sell R 2                        # F4 on DISKY/R with 2 pieces, then quit; sets $CODE
#   expect_eq "$CODE" 0 "the sale"
#   expect_same DISKY/R NEW "the record holds the new content"
#   finish
#
# The checks (expect_eq, expect_same, fail, finish, ...) are those of
# tests/lib/common.sh; a failed one also shows the last run's standard error.
# The run's standard output goes to $FAULT_DIR/out, its standard error to
# $FAULT_DIR/err.

set -u
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
TVK_ON_FAILED_CHECK=fault_show_stderr

fault_init() {
  DRIVER=$(tvk_executable "$1" fault) || exit 2
  FAULT_DIR=$(tvk_temp_dir fault)
  trap 'cd /; rm -rf "$FAULT_DIR"' EXIT
  mkdir -p "$FAULT_DIR/work/DISKY" "$FAULT_DIR/ref"
  cd "$FAULT_DIR/work" || exit 2
}

# make_record PATH AUTHORS: a record in the standard forms, with a project
# name, price 150, and AUTHORS blocks of varied shares and balances.
make_record() {
  awk -v n="$2" 'BEGIN {
    ORS = "\r\n"
    print "Velky projekt"; print "150"; print "7"
    for (i = 1; i <= n; i++) {
      print ""; print "Autor cislo " i
      printf " %d.%014dE+0001\r\n", 1 + i % 9, (i * 7919) % 100000000000000
      printf " %d.%014dE+0003\r\n", 1 + i % 7, (i * 104729) % 100000000000000
    }
  }' >"$1"
}

# sell NAME PIECES [COMMAND PREFIX...]: F4 on DISKY/NAME, the pieces, quit.
# Words after PIECES go in front of the driver (strace with its options).
sell() {
  local name=$1 pieces=$2
  shift 2
  # In a subshell, so that the shell's note on a killed program stays quiet.
  ("$@" "$DRIVER" F4 "PICK:$name" "=$pieces" ENTER F10 ENTER >"$FAULT_DIR/out" 2>"$FAULT_DIR/err"; exit $?) 2>/dev/null
  CODE=$?
}

# reference NAME PIECES OUT: OUT (a path) holds what DISKY/NAME holds after a
# sale of PIECES, made in a directory of its own.
reference() {
  rm -rf "$FAULT_DIR/ref/DISKY" && mkdir "$FAULT_DIR/ref/DISKY"
  cp "DISKY/$1" "$FAULT_DIR/ref/DISKY/$1"
  (cd "$FAULT_DIR/ref" && "$DRIVER" F4 "PICK:$1" "=$2" ENTER F10 ENTER >/dev/null 2>&1) ||
    fail "the reference sale of $2 pieces on $1"
  cp "$FAULT_DIR/ref/DISKY/$1" "$3"
}

# The last run's standard error, after a failed check.
fault_show_stderr() {
  [[ -s "$FAULT_DIR/err" ]] && sed 's/^/  stderr: /' "$FAULT_DIR/err"
  return 0
}

# which_of FILE A B: prints "A" or "B" for the one FILE equals, else "neither".
which_of() {
  if cmp -s "$1" "$2"; then echo A; elif cmp -s "$1" "$3"; then echo B; else echo neither; fi
}

# The names in DISKY/, hidden ones included, on one line.
disky_names() { ls -A DISKY | tr '\n' ' '; }
