# One fault point of an import of several records, or of its undo, for
# import_faults_test.sh and undo_faults_test.sh (run by xargs, many at once,
# each in a directory of its own):
#
#   bash import_point.sh SEED OP CALL FAULT N
#
# SEED is a directory with DISKY/ (the records A, B and C the report sells,
# D that it does not, a journal), report.csv, OLD/ and NEW/ (A, B and C
# before and after OP). OP is import (of report.csv) or undo (of the import
# whose id undo.id holds: OLD/ has the records as the import left them, NEW/
# as they were before it). CALL is a system call name, FAULT kill, ENOSPC or
# EIO, N which of the calls on the records' and the journal's files fails (1
# is the first). The program makes OP with the fault; then an edit of D that
# changes nothing runs once (every command that changes records settles an
# interrupted one first), and then:
#   - A, B and C are all OLD or all NEW, and the journal agrees: tvkplaty
#     check finds no error (it proves every sale of the import and the undo)
#     and no record other than the journal last saw it, OP is there once
#     when they are NEW and not at all when they are OLD, nothing is
#     unsettled and no work of the import is left; the import's contents
#     before it are kept while it stands, and gone once it is undone;
#   - a failure says the truth: with the records OLD the program ended with
#     status 1, a message and no claim that OP was made; with them NEW it
#     either succeeded or said that OP was made (or that the next program
#     decides whether it was);
#   - then the next import (of another report) succeeds; after an undo, the
#     report it undid is imported again, or, when the undo was not made, the
#     undo succeeds now.
# Prints one line: "<point> <result>", result "beyond" (no such call),
# "ok old", "ok new", or "FAILED: <why>".
set -u
seed=$1 op=$2 call=$3 fault=$4 n=$5
program=$TVK_PROGRAM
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
for p in $TVK_IMPORT_PATHS; do paths+=(-P "$p" -P "$PWD/$p"); done

if [[ $op == undo ]]; then words=(undo "$(cat undo.id)"); else words=(import report.csv); fi
(strace -f -qq -o trace "${paths[@]}" -e "trace=$call" -e "inject=$inject" \
  "$program" "${words[@]}" >out 2>err; exit $?) 2>/dev/null
code=$?
grep -q -e INJECTED -e 'killed by SIGKILL' trace || { echo "$point beyond"; exit 0; }

"$program" set-price D 150 >settle.out 2>settle.err ||
  failed "the run after the fault ended with $?: $(cat settle.out settle.err)"

state=
for r in A B C; do
  if cmp -s "DISKY/$r" "OLD/$r"; then s=old; elif cmp -s "DISKY/$r" "NEW/$r"; then s=new; else failed "$r is neither old nor new"; fi
  [[ -z $state || $state == "$s" ]] || failed "the records are partly old and partly new"
  state=$s
done
made=$(grep -c "^BEGIN	$op	" DISKY/.tvkplaty/journal)
[[ $state == new && $made -eq 1 || $state == old && $made -eq 0 ]] ||
  failed "the journal holds $made entries of kind $op for $state records"
"$program" check >check.out 2>&1 || failed "check: $(grep error: check.out | head -3 | tr '\n' ' ')"
grep -q "changed outside" check.out && failed "check: $(grep 'changed outside' check.out | head -3 | tr '\n' ' ')"
[[ -e DISKY/.tvkplaty/pending || -e DISKY/.tvkplaty/pending.tmp ]] && failed "an operation is left unsettled"
[[ -e DISKY/.tvkplaty/import.tmp ]] && failed "the import's work is left"
kept=$(ls DISKY/.tvkplaty/imports/*/ 2>/dev/null | grep -c '\.old$')
if [[ $op == import && $state == new || $op == undo && $state == old ]]; then
  [[ $kept -eq 3 ]] || failed "the import keeps $kept contents before it, not 3"
else
  [[ $kept -eq 0 ]] || failed "$kept contents before an import are kept, none was to be"
fi

if [[ $fault != kill ]]; then
  if [[ $code -eq 0 ]]; then
    [[ $state == new ]] || failed "the $op ended well, but the records are old"
  else
    [[ $code -eq 1 ]] || failed "exit status $code"
    [[ -s err ]] || failed "exit status $code without a message"
    if [[ $state == old ]]; then
      grep -q "the $op was made" err && failed "the records are old, but the program said the $op was made"
    else
      grep -q -e "the $op was made" -e "whether the $op happened" err ||
        failed "the $op was made, but the program did not say so: $(cat err)"
    fi
  fi
fi
if [[ $op == undo && $state == old ]]; then
  "$program" "${words[@]}" >next.out 2>next.err || failed "the undo after the fault ended with $?: $(cat next.err)"
elif [[ $op == undo ]]; then
  "$program" import report.csv >next.out 2>next.err || failed "the undone report again ended with $?: $(cat next.err)"
fi
"$program" import next.csv >next.out 2>next.err || failed "the next import ended with $?: $(cat next.err)"
echo "$point ok $state"
