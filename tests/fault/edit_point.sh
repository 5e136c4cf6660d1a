# One fault point of an edit, for edits_faults_test.sh (run by xargs, many at
# once, each in a directory of its own):
#
#   bash edit_point.sh SEED OP CALL FAULT N
#
# SEED is a directory with DISKY/ (the record R and its journal), OLD (R now),
# NEW (R after the edit), edit.words (the edit's command line) and
# counts.old / counts.new (tvkeditcheck's line with R OLD or NEW). CALL is a
# system call name, FAULT kill, ENOSPC or EIO, N which of the calls on the
# records' files fails (1 is the first). The program runs the edit with the
# fault; then an edit that changes nothing runs once (every command that
# changes a record settles an interrupted one first), and then:
#   - R is exactly OLD or NEW, and the journal agrees (tvkeditcheck: nothing
#     unsettled, the last entry left R as it is, money conserved, the edit
#     there once when R is NEW and not at all when it is OLD);
#   - the next change of the record succeeds and leaves no TempFile;
#   - a failure says the truth: with R OLD the program ended with status 1, a
#     message and no claim that the change was made; with R NEW it either
#     succeeded or said that the change was made (or that the next program
#     decides whether it was).
# Prints one line: "<point> <result>", result "beyond" (no such call),
# "ok old", "ok new", or "FAILED: <why>".
set -u
seed=$1 op=$2 call=$3 fault=$4 n=$5
program=$TVK_PROGRAM
check=$TVK_EDIT_CHECK
point="$op $call $fault $n"
dir=$(mktemp -d "${TMPDIR:-/tmp}/tvk-point.XXXXXX")
trap 'cd /; rm -rf "$dir"' EXIT
cp -a "$seed/." "$dir/"
cd "$dir" || exit 2

failed() {
  echo "$point FAILED: $*"
  exit 0
}

case $fault in
  kill) inject="$call:signal=SIGKILL:when=$n" ;;
  *) inject="$call:error=$fault:when=$n" ;;
esac
paths=()
for p in DISKY DISKY/R DISKY/tvkplaty.tmp DISKY/.tvkplaty.lock DISKY/.tvkplaty DISKY/.tvkplaty/journal \
  DISKY/.tvkplaty/pending DISKY/.tvkplaty/pending.tmp; do
  paths+=(-P "$p" -P "$PWD/$p")
done
mapfile -t words <edit.words

(strace -f -qq -o trace "${paths[@]}" -e "trace=$call" -e "inject=$inject" \
  "$program" "${words[@]}" >out 2>err; exit $?) 2>/dev/null
code=$?
grep -q -e INJECTED -e 'killed by SIGKILL' trace || { echo "$point beyond"; exit 0; }

# An edit that changes nothing: it settles what the fault interrupted.
"$program" set-price R 150 >settle.out 2>settle.err ||
  failed "the run after the fault ended with $?: $(cat settle.out settle.err)"

if cmp -s DISKY/R OLD; then state=old; elif cmp -s DISKY/R NEW; then state=new; else failed "the record is neither old nor new"; fi
summary=$("$check" OLD NEW 2>check.err) || failed "the journal and the record disagree: $(head -3 check.err | tr '\n' ' ')"
[[ $summary == "$(cat "counts.$state")" ]] || failed "the journal holds '$summary' for a $state record"

if [[ $fault != kill ]]; then
  if [[ $code -eq 0 ]]; then
    [[ $state == new ]] || failed "the edit ended well, but the record is old"
  else
    [[ $code -eq 1 ]] || failed "exit status $code"
    [[ -s err ]] || failed "exit status $code without a message"
    if [[ $state == old ]]; then
      grep -q 'the change was made' err && failed "the record is old, but the program said the change was made"
    else
      grep -q -e 'the change was made' -e 'whether the change happened' err ||
        failed "the change was made, but the program did not say so: $(cat err)"
    fi
  fi
fi
"$program" set-price R 151 >next.out 2>next.err || failed "the next change ended with $?: $(cat next.err)"
[[ -e DISKY/tvkplaty.tmp ]] && failed "the next change left a TempFile"
echo "$point ok $state"
