# F2 killed (SIGKILL) while the authors are typed, and at each file call of
# the record's creation and its journal entry (strace delivers the kill at the
# 1st, 2nd, ... call of every kind F2 makes; also with the file system refusing
# RENAME_NOREPLACE, so that the record is put in place by link and unlink). After every kill DISKY/ holds
# no record or the whole record, never a part; a temporary that is left is
# hidden, never offered, and the next F2 removes it.
source "$(dirname "$0")/lib.sh"
fault_init "$1"
command -v strace >/dev/null || { echo "fault: strace is needed" >&2; exit 2; }
CHECK=$(dirname "$DRIVER")/tvkjournalcheck

printf '%s\r\n' "Atlas" "150" "0" "" "Autor Jedna" " 2.50000000000000E+0001" "0" "" \
  "Autor Dva" " 3.33329999999842E+0001" "0" >"$FAULT_DIR/WHOLE"

AUTHORS=("=Autor Jedna" ENTER =25 ENTER ENTER "=Autor Dva" ENTER =33.333 ENTER TAB ENTER)

# new_record NAME [COMMAND PREFIX...]: F2 with the record of WHOLE as NAME,
# then quit; sets $CODE.
new_record() {
  local name=$1
  shift
  ("$@" "$DRIVER" F2 =Atlas ENTER =150 ENTER "=$name" ENTER ENTER "${AUTHORS[@]}" F10 ENTER \
    >"$FAULT_DIR/out" 2>"$FAULT_DIR/err"; exit $?) 2>/dev/null
  CODE=$?
}

# The names in DISKY/ that the chooser offers, and the hidden temporaries.
visible() { ls DISKY | tr '\n' ' '; }
temporaries() { ls -A DISKY | grep -c '^\.tvkplaty\.new\.'; }

# After a kill: no record, or the whole one. The next F2 (of the same name
# when there is no record, else of another) succeeds and leaves no temporary.
check_after_kill() {
  local what=$1
  case "$(visible)" in
    "") ;;
    "atlas ") expect_same DISKY/atlas "$FAULT_DIR/WHOLE" "$what: the record is whole" ;;
    *) expect_eq "$(visible)" "nothing or 'atlas '" "$what: the records" ;;
  esac
  local next=atlas
  [[ -e DISKY/atlas ]] && next=jiny
  new_record "$next"
  expect_eq "$CODE" 0 "$what: the next F2"
  expect_same "DISKY/$next" "$FAULT_DIR/WHOLE" "$what: the next F2's record"
  expect_eq "$(temporaries)" 0 "$what: the next F2 left no temporary"
  # The journal is whole and nothing of it is unsettled: a new record killed
  # after its marker was in place was journalled by the next start.
  "$CHECK" >/dev/null 2>"$FAULT_DIR/check.err"
  expect_eq "$?" 0 "$what: the journal is whole and settled: $(head -2 "$FAULT_DIR/check.err" | tr '\n' ' ')"
}

# Killed while the authors are typed: a hidden temporary, never offered.
rm -rf DISKY && mkdir DISKY
("$DRIVER" F2 =Atlas ENTER =150 ENTER =atlas ENTER ENTER "=Autor Jedna" ENTER HOLD:"$FAULT_DIR/held" \
  >/dev/null 2>&1 & echo $! >"$FAULT_DIR/pid"; wait) 2>/dev/null &
for _ in $(seq 1 500); do [[ -e "$FAULT_DIR/held" ]] && break; sleep 0.01; done
[[ -e "$FAULT_DIR/held" ]] || fail "the driver did not come to the author entry"
kill -KILL "$(cat "$FAULT_DIR/pid")"
wait
expect_eq "$(visible)" "" "killed in the author entry: no record"
expect_eq "$(temporaries)" 1 "killed in the author entry: one hidden temporary"
temp=$(ls -A DISKY | grep '^\.tvkplaty\.new\.')
("$DRIVER" F3 "PICK:$temp" >/dev/null 2>&1; exit $?) 2>/dev/null
expect_eq $? 98 "killed in the author entry: the chooser never offers the temporary"
check_after_kill "killed in the author entry"

# At each file call: every kind of call F2 makes on the files of its
# directory (the records, the hidden temporary, the lock, the journal and its
# marker), as a run of it under strace shows them, killed at its 1st, 2nd, ...
# call until F2 runs past the last one. The calls of a kind are counted from
# the program's start (strace cannot name the temporary beforehand), so the
# first kills fall in the program's loading: no record then either.

# file_call_kinds [STRACE OPTIONS...]: "KIND COUNT" for every kind of call of
# an F2 that reaches a file in the work directory (by its path or through its
# descriptor), COUNT the run's calls of that kind in all.
file_call_kinds() {
  rm -rf DISKY && mkdir DISKY
  new_record atlas strace -f -qq -y -o "$FAULT_DIR/calls" -e trace=all "$@"
  [[ $CODE -eq 0 ]] || fail "F2 under strace, to list its calls"
  awk -v work="$PWD" '
    match($0, /^[0-9]+ +[a-z0-9_]+\(/) {
      kind = substr($0, RSTART, RLENGTH - 1); sub(/^[0-9]+ +/, "", kind)
      count[kind]++
      if (index($0, "<" work "/") || index($0, "\"" work "/") || $0 ~ /\("DISKY|, "DISKY/) files[kind] = 1
    }
    END { for (k in files) print k, count[k] }' "$FAULT_DIR/calls" | sort
}

run_kills() {
  local label=$1 call=$2 count=$3
  shift 3
  local kills=0 n done=0
  for n in $(seq 1 $((count + 1))); do
    rm -rf DISKY && mkdir DISKY
    new_record atlas strace -f -qq -o /dev/null "$@" -e "inject=$call:signal=SIGKILL:when=$n"
    if [[ $CODE -ne 137 ]]; then  # past the last call of the kind
      expect_eq "$CODE" 0 "$label $call: F2 without a kill"
      expect_same DISKY/atlas "$FAULT_DIR/WHOLE" "$label $call: F2 without a kill"
      expect_eq "$(ls -A DISKY | tr '\n' ' ')" ".tvkplaty .tvkplaty.lock atlas " \
        "$label $call: F2 without a kill leaves only the record, the lock file and the journal's directory"
      done=1
      break
    fi
    kills=$((kills + 1))
    check_after_kill "$label: killed at $call $n"
  done
  expect_eq "$done" 1 "$label $call: F2 runs past its last call of the kind ($count in the listing run)"
  [[ $kills -gt 0 ]] || expect_eq 0 "at least 1" "$label $call: kills"
  echo "$label: killed at $kills calls of $call"
  KILLS=$((KILLS + kills))
}

KILLS=0
file_call_kinds >"$FAULT_DIR/kinds"
grep -q '^renameat2 ' "$FAULT_DIR/kinds" || fail "F2 puts its record in place without renameat2"
while read -r call count; do
  run_kills "rename" "$call" "$count" -e "trace=$call"
done <"$FAULT_DIR/kinds"
# The file system refusing RENAME_NOREPLACE: the record put in place by link
# and unlink.
file_call_kinds -e inject=renameat2:error=EINVAL >"$FAULT_DIR/kinds"
grep -q '^linkat ' "$FAULT_DIR/kinds" || fail "F2 puts its record in place without linkat where renameat2 is refused"
while read -r call count; do
  [[ $call == renameat2 ]] && continue  # refused in every run of these
  run_kills "link and unlink" "$call" "$count" -e "trace=renameat2,$call" -e "inject=renameat2:error=EINVAL"
done <"$FAULT_DIR/kinds"
echo "$KILLS kill points"
finish
