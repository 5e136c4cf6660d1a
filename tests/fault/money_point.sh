# One fault point of a sale or a payout, for money_faults_test.sh (run by
# xargs, many at once, each in a directory of its own):
#
#   bash money_point.sh SEED OP CALL FAULT N
#
# SEED is a directory with DISKY/ (the record R and its history: journal,
# archive), print.txt, OLD (R now), NEW (R after OP), check.args (the records
# and their first contents for tvkjournalcheck) and counts.old / counts.new
# (its summary line with the record OLD or NEW). OP is sale or payout; CALL a system call name; FAULT kill, ENOSPC
# or EIO; N which of the calls on the records' files fails (1 is the first).
# The program runs OP with the fault, then is started and quit once (which
# settles what the fault interrupted), and then:
#   - the record is exactly OLD or NEW, and the journal, the archive and
#     print.txt agree with it (tvkjournalcheck: the chain of balances, the
#     sale's formula, the payout's sums, the statements);
#   - the operation is in the journal once when the record is NEW, not at all
#     when it is OLD; no earlier statement is lost;
#   - a failure says the truth: with the record OLD the program ended with its
#     runtime error and no claim that the step was made; with the record NEW
#     it either succeeded or said on standard error that the step was made;
#   - a payout completed by the recovery says so on standard output.
# Prints one line: "<point> <result>", where result is "beyond" (no such
# call), "ok old", "ok new", or "FAILED: <why>".
set -u
seed=$1 op=$2 call=$3 fault=$4 n=$5
driver=$TVK_DRIVER
check=$TVK_CHECK
point="$op $call $fault $n"
dir=$(mktemp -d "${TMPDIR:-/tmp}/tvk-point.XXXXXX")
trap 'cd /; rm -rf "$dir"' EXIT
# Only what the program touches is copied; the references stay in SEED.
cp -a "$seed/DISKY" "$dir/"
[[ -e $seed/print.txt ]] && cp -a "$seed/print.txt" "$dir/"
cd "$dir" || exit 2
check_args=$(sed -E "s#=([^ ]+)#=$seed/\1#g" "$seed/check.args")

failed() {
  echo "$point FAILED: $(tr '\n' ' ' <<<"$*")"
  exit 0
}

case $fault in
  kill) inject="$call:signal=SIGKILL:when=$n" ;;
  *) inject="$call:error=$fault:when=$n" ;;
esac
paths=()
for p in $TVK_MONEY_PATHS; do paths+=(-P "$p" -P "$PWD/$p"); done
case $op in
  sale) keys=(F4 PICK:R =3 ENTER F10 ENTER) ;;
  payout) keys=(F3 PICK:R F7 ENTER F10 ENTER) ;;
  recover) keys=(F10 ENTER) ;;  # a start that settles what SEED left unsettled
  create) keys=(F2 =Atlas ENTER =150 ENTER =R ENTER ENTER =Autor ENTER =25 ENTER TAB ENTER F10 ENTER) ;;
esac

# For an error, strace stops the program only at the traced call
# (seccomp-bpf), which keeps the large record's points fast and counts the
# calls as without it; it delivers no signal that way, so a kill stops at
# every call.
filter=(--seccomp-bpf)
[[ $fault == kill ]] && filter=()
(strace -f "${filter[@]}" -qq -o trace "${paths[@]}" -e "trace=$call" -e "inject=$inject" \
  "$driver" "${keys[@]}" >out 2>err; exit $?) 2>/dev/null
code=$?
# An error shows as INJECTED in the trace, a kill as the exit status of
# SIGKILL (128 + 9).
if [[ $fault == kill ]]; then
  [[ $code -eq 137 ]] || { echo "$point beyond"; exit 0; }
else
  grep -q INJECTED trace || { echo "$point beyond"; exit 0; }
fi
pending_left=no
[[ -e DISKY/.tvkplaty/pending ]] && pending_left=yes

# Start and quit once: the recovery.
"$driver" F10 ENTER >recovery.out 2>recovery.err
recovery=$?
[[ $recovery -eq 0 ]] || failed "the start after the fault ended with $recovery: $(cat recovery.out recovery.err)"

# A new record (create) is old when it is not there.
if [[ $op == create && ! -e DISKY/R ]]; then state=old
elif cmp -s DISKY/R "$seed/OLD"; then state=old
elif cmp -s DISKY/R "$seed/NEW"; then state=new
else failed "the record is neither old nor new"; fi
summary=$("$check" $check_args --print 2>check.err) || failed "the journal, archive and records disagree: $(head -3 check.err | tr '\n' ' ')"
expected=$(cat "$seed/counts.$state")
[[ $summary == "entries: $expected" ]] || failed "the journal holds '$summary', expected '$expected' for a $state record"

if [[ $fault != kill && ( $code -eq 98 || $code -eq 99 ) ]]; then
  # The failure met the chooser or a dialog, which showed its message; the
  # keys then ran out. Nothing may have changed.
  [[ $state == old ]] || failed "a message on screen, but the record changed"
elif [[ $fault != kill && $code -ne 0 ]]; then
  grep -q '^Runtime error ' out || failed "exit code $code without the runtime error line"
  if [[ $op == recover ]]; then
    grep -q 'an interrupted operation could not be settled' err ||
      failed "the settling failed without saying what to do: $(cat out err)"
  elif [[ $state == old ]]; then
    grep -q 'was made' err && failed "the record is unchanged, but the program said the step was made"
  else
    grep -q 'was made' err || failed "the step was made, but the program did not say so: $(cat out err)"
  fi
fi
if [[ $fault != kill && $code -eq 0 && $state == old ]]; then
  # Only a failure before the records lock is taken may end so: the file
  # chooser's test open, which shows its own message and lets the keys go on
  # to the quit. (SEED.calls: the calls of the fault-free run, in order.)
  at=$(awk -v c="$call" -v n="$n" '$1 == c && ++k == n { print NR; exit }' "$seed.calls")
  lock=$(awk '$1 == "flock" { print NR; exit }' "$seed.calls")
  [[ -n $at && -n $lock && $at -lt $lock ]] || failed "the program ended well, but the step was not made"
fi
if [[ $op == payout && $pending_left == yes && $state == new ]]; then
  grep -q 'has been completed; print.txt now holds its statement' recovery.out ||
    failed "the recovery completed a payout without saying so"
fi
echo "$point ok $state"
