# Helpers of the money fault tests (sourced after lib.sh): a seed directory
# for money_point.sh, the fault points of an operation, and running them in
# parallel.
#
#   seed_dir SEED OP                 # SEED/OLD, SEED/NEW, counts, from SEED/DISKY
#   all_points SEED OP               # every call of OP on the records' files, 3 faults each
#   run_points <points               # runs them, prints the figures; sets $POINT_FAILURES

TVK_CHECK=$(dirname "$DRIVER")/tvkjournalcheck
export TVK_DRIVER=$DRIVER TVK_CHECK
POINT_SCRIPT=$(dirname "${BASH_SOURCE[0]}")/money_point.sh

op_keys() {
  case $1 in
    sale) echo "F4 PICK:R =3 ENTER F10 ENTER" ;;
    payout) echo "F3 PICK:R F7 ENTER F10 ENTER" ;;
    create) echo "F2 =Atlas ENTER =150 ENTER =R ENTER ENTER =Autor ENTER =25 ENTER TAB ENTER F10 ENTER" ;;
  esac
}

# The paths whose calls count, for strace (money_point.sh takes them from the
# environment): the records directory and every file the operations and the
# recovery touch, and the working directory, where print.txt is replaced.
TVK_MONEY_PATHS="DISKY DISKY/R DISKY/tvkplaty.tmp DISKY/.tvkplaty.lock DISKY/.tvkplaty DISKY/.tvkplaty/journal
  DISKY/.tvkplaty/pending DISKY/.tvkplaty/pending.tmp DISKY/.tvkplaty/statements DISKY/.tvkplaty/statement.tmp
  DISKY/.tvkplaty-statement.tmp
  print.txt .print.txt.tvkplaty-new ./.print.txt.tvkplaty-new ."
export TVK_MONEY_PATHS
money_paths() {
  local p
  for p in $TVK_MONEY_PATHS; do echo "-P $p -P $PWD/$p"; done
}

# trace_calls TRACE: the calls of an strace -y trace as "name fd-path size",
# a line each, in order (the form all_points reads).
trace_calls() {
  sed -E -n 's/^[0-9]+ +([a-z0-9_]+)\(([0-9]+<([^>]*)>)?.*\) += (-?[0-9]+).*$/\1 \3 \4/p' "$1"
}

# seed_with_history SEED: SEED/DISKY/R a record of 3 authors (SEED/FIRST as it
# was made) with a history: a sale, a payout (so a statement is archived and
# print.txt holds it) and a sale again; check.args names it.
seed_with_history() {
  local seed=$1
  mkdir -p "$seed/DISKY"
  make_record "$seed/FIRST" 3
  cp "$seed/FIRST" "$seed/DISKY/R"
  echo "R=FIRST" >"$seed/check.args"
  (cd "$seed" && "$DRIVER" F4 PICK:R =40 ENTER F10 ENTER >/dev/null && "$DRIVER" $(op_keys payout) >/dev/null &&
    "$DRIVER" F4 PICK:R =7 ENTER F10 ENTER >/dev/null) || fail "the history of the record"
  [[ -s $seed/print.txt ]] || fail "the history's payout wrote no print.txt"
}

# seed_dir SEED OP: SEED holds DISKY/ and print.txt as the test made them and
# check.args; adds OLD, NEW, counts.old and counts.new (from a run of OP on a
# copy) and the trace of that run's calls on the records' files (SEED.calls).
seed_dir() {
  local seed=$1 op=$2 copy
  copy=$(mktemp -d "${TMPDIR:-/tmp}/tvk-seed.XXXXXX")
  cp "$seed/DISKY/R" "$seed/OLD"
  (cd "$seed" && "$TVK_CHECK" $(cat check.args) | sed 's/^entries: //' >counts.old) ||
    fail "the seed of $op is not consistent"
  cp -a "$seed/." "$copy/"
  (cd "$copy" && strace -f -qq -y -o calls $(money_paths) -e trace=all "$DRIVER" $(op_keys "$op") >/dev/null 2>&1) ||
    fail "the $op of the seed"
  cp "$copy/DISKY/R" "$seed/NEW"
  (cd "$copy" && "$TVK_CHECK" $(cat check.args) | sed 's/^entries: //' >"$seed/counts.new") ||
    fail "the $op of the seed is not consistent"
  trace_calls "$copy/calls" >"$seed.calls"
  rm -rf "$copy"
}

# all_points SEED OP [BULK]: one line "SEED OP CALL FAULT N" for every call
# in SEED.calls and each of kill, ENOSPC and EIO. With BULK, of the bulk data
# calls (reads and writes of 32 KiB or more) only the first, the middle and
# the last of each kind on each file are taken. BULK "large" takes those
# with all three faults, and of the other calls those from the commit point
# (the rename of the TempFile over the record, the second rename of the
# operation) on, with all three faults too: what a large record changes is
# the bulk data and what follows the commit, every other call being the
# small record's.
all_points() {
  local seed=$1 op=$2 bulk=${3:-}
  awk -v seed="$seed" -v op="$op" -v bulk="$bulk" '
    { n[$1]++; name = $1; path = $2; size = $3
      if (name == "rename" && ++renames == 2) committed = 1
      if (bulk != "" && (name == "write" || name == "read" || name == "pread64") && size >= 32768) {
        key = name SUBSEP path
        if (!(key in first)) first[key] = n[name]
        last[key] = n[name]; count[key]++; idx[key, count[key]] = n[name]
        next
      }
      if (bulk == "large" && !committed) next
      pick[name, n[name]] = 1 }
    END {
      for (key in first) {
        split(key, parts, SUBSEP)
        pick[parts[1], first[key]] = 1
        pick[parts[1], idx[key, int((count[key] + 1) / 2)]] = 1
        pick[parts[1], last[key]] = 1
      }
      for (p in pick) {
        split(p, parts, SUBSEP)
        printf "%s %s %s kill %d\n%s %s %s ENOSPC %d\n%s %s %s EIO %d\n", seed, op, parts[1], parts[2], seed, op, parts[1], parts[2], seed, op, parts[1], parts[2]
      }
    }' "$seed.calls" | sort -k3,3 -k5,5n
}

# run_points: the points on standard input, in parallel; prints every failure
# and the figures, sets POINT_FAILURES and POINT_SUMMARY.
run_points() {
  local results
  results=$(mktemp "${TMPDIR:-/tmp}/tvk-results.XXXXXX")
  local points
  points=$(mktemp "${TMPDIR:-/tmp}/tvk-points.XXXXXX")
  cat >"$points"
  xargs -P "${TVK_JOBS:-$(nproc)}" -n 5 bash "$POINT_SCRIPT" <"$points" >"$results"
  grep FAILED "$results" | head -40 >&2
  POINT_FAILURES=$(grep -c FAILED "$results")
  # Every point gives its line: one that gave none failed too.
  local given
  given=$(wc -l <"$results")
  if [[ $given -ne $(wc -l <"$points") ]]; then
    echo "FAILED: $given results for $(wc -l <"$points") points" >&2
    POINT_FAILURES=$((POINT_FAILURES + 1))
  fi
  rm -f "$points"
  POINT_SUMMARY=$(awk '{ op = $1; f = $3; r = $5 " " $6
      if ($5 == "beyond") r = "beyond"; else if ($5 == "FAILED:") r = "FAILED"
      c[op " " f " " r]++ }
    END { for (k in c) print k ": " c[k] }' "$results" | sort)
  echo "$POINT_SUMMARY"
  rm -f "$results"
}

# expect_points_ok OP [OUTCOME...]: after run_points, no point failed, and
# for OP each fault (kill, ENOSPC, EIO) met every OUTCOME at some point: "old"
# (nothing happened) and "new" (the step happened) unless others are named.
expect_points_ok() {
  local op=$1 f outcome
  shift
  local outcomes=(old new)
  [[ $# -eq 0 ]] || outcomes=("$@")
  expect_eq "$POINT_FAILURES" 0 "fault points that failed"
  for f in kill ENOSPC EIO; do
    for outcome in "${outcomes[@]}"; do
      grep -q "^$op $f ok $outcome" <<<"$POINT_SUMMARY" || expect_eq "none" "some" "$op $f: points that left it $outcome"
    done
  done
}
