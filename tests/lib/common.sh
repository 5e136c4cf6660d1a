# What the end-to-end tests (tests/e2e/lib.sh) and the fault tests
# (tests/fault/lib.sh) share: finding the program under test, a temporary
# directory, and the checks with their count. Each of those libraries sources
# this file; a test script sources only its own kind's library.
#
# Checks (each counts; a failed one is reported and the test goes on):
#   expect_eq ACTUAL EXPECTED WHAT    the two strings are equal
#   expect_match TEXT PATTERN WHAT    TEXT matches the bash regular expression
#   expect_same FILE OTHER WHAT       the two files have the same bytes
#   check_failed WHAT                 counts a check that failed for a reason of the caller's
#   fail WHAT                         fatal: reports, runs $TVK_ON_FATAL, ends the test
#   finish                            prints the count; exit status 0 when nothing failed
# Hooks a library may set:
#   TVK_SAY_OK=1          print "ok: WHAT" for each check that holds
#   TVK_ON_FAILED_CHECK   a command run after each failed check (more detail)
#   TVK_ON_FATAL          a command run by fail before the test ends (e.g. the screen)

TVK_CHECKS=0
TVK_FAILURES=0
TVK_SAY_OK=${TVK_SAY_OK:-}
TVK_ON_FAILED_CHECK=${TVK_ON_FAILED_CHECK:-}
TVK_ON_FATAL=${TVK_ON_FATAL:-}

# tvk_executable PATH KIND: the absolute path of the program under test; ends
# the test with status 2 when there is none.
tvk_executable() {
  local path
  path=$(readlink -f "$1")
  [[ -x "$path" ]] || { echo "$2: no program at '$1'" >&2; exit 2; }
  echo "$path"
}

# tvk_temp_dir KIND: a fresh directory for one test (the caller removes it).
tvk_temp_dir() { mktemp -d "${TMPDIR:-/tmp}/tvk-$1.XXXXXX"; }

tvk_check_held() {
  TVK_CHECKS=$((TVK_CHECKS + 1))
  [[ -z "$TVK_SAY_OK" ]] || echo "ok: $1"
  return 0
}

check_failed() {
  TVK_CHECKS=$((TVK_CHECKS + 1))
  TVK_FAILURES=$((TVK_FAILURES + 1))
  echo "FAIL: $1"
  [[ -z "$TVK_ON_FAILED_CHECK" ]] || $TVK_ON_FAILED_CHECK
  return 1
}

expect_eq() {
  if [[ "$1" == "$2" ]]; then tvk_check_held "$3"; else check_failed "$3: got '$1', expected '$2'"; fi
}

expect_match() {
  if [[ "$1" =~ $2 ]]; then tvk_check_held "$3"; else check_failed "$3: '$1' does not match '$2'"; fi
}

expect_same() {
  if cmp -s "$1" "$2"; then tvk_check_held "$3"; else check_failed "$3: $1 differs from $2"; fi
}

fail() {
  echo "FAIL: $1"
  [[ -z "$TVK_ON_FATAL" ]] || $TVK_ON_FATAL
  exit 1
}

finish() {
  echo "$TVK_CHECKS checks, $TVK_FAILURES failed"
  ((TVK_FAILURES == 0))
  exit $?
}
