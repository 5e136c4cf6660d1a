# One power-loss point, for power_loss_test.sh (run by xargs, many at once,
# each in a directory of its own):
#
#   bash power_point.sh SEED OP K
#
# SEED is a directory with DISKY/ (and print.txt) as the operation finds
# them, OLD and NEW (the record R before and after OP; OLD empty when OP makes
# R), counts.old / counts.new (the judge's line for either), check.args (what
# the judge is given), command (the operation's command line, a word a line)
# and points (how many sync points a run of OP has), and keep when the disk
# takes the unsynced changes of the files it names early (TVK_CRASH_KEEP of
# tests/crash/power_loss.cpp). OP names the operation:
# sale, payout, create, edit, import (of the records A, B and C: OLD/ and
# NEW/ hold them), undo (of an import of A, B and C: OLD/ holds them as the
# import left them, NEW/ as they were before it) or recover.
#
# OP runs with tests/crash/power_loss.cpp loaded; the power fails just before
# its K-th sync point (K one more than the points: just after the program
# ended), and the disk as it then stands is restored in a fresh directory.
# The program is started there and quit once (the recovery), and then:
#   - the record is exactly OLD or NEW (absent or NEW when OP makes it), and
#     NEW after a run that ended;
#   - the journal, the archive and print.txt agree with it, and hold OP once
#     when it is NEW, not at all when it is OLD (tvkjournalcheck, or
#     tvkeditcheck for an edit); no earlier statement is lost;
#   - tvkplaty check finds no error;
#   - a payout completed by the recovery says so on standard output.
# Prints one line: "<seed's name> K ok old", "... ok new" or "... FAILED: <why>".
set -u
seed=$1 op=$2 k=$3
point="$(basename "$seed") $k"
dir=$(mktemp -d "${TMPDIR:-/tmp}/tvk-power.XXXXXX")
trap 'cd /; rm -rf "$dir"' EXIT

failed() {
  echo "$point FAILED: $(tr '\n' ' ' <<<"$*")"
  exit 0
}

mkdir "$dir/run"
cp -a "$seed/DISKY" "$dir/run/"
[[ -e $seed/print.txt ]] && cp -a "$seed/print.txt" "$dir/run/"
mapfile -t command <"$seed/command"
cd "$dir/run" || exit 2
keep=$(cat "$seed/keep" 2>/dev/null)
(LD_PRELOAD=$TVK_POWER_LOSS TVK_CRASH_ROOT=$dir/run TVK_CRASH_AT=$k TVK_CRASH_OUT=$dir/disk TVK_CRASH_KEEP=$keep \
  "${command[@]}" >"$dir/out" 2>"$dir/err"; exit $?) 2>/dev/null
code=$?
points=$(cat "$seed/points")
if [[ $k -le $points ]]; then
  [[ $code -eq 86 ]] || failed "the run ended with $code before its sync point $k of $points: $(cat "$dir/err")"
else
  [[ $code -eq 0 ]] || failed "the run without a power loss ended with $code: $(cat "$dir/out" "$dir/err")"
fi
[[ -d $dir/disk ]] || failed "no disk was written"

cd "$dir/disk" || exit 2
pending_left=no
[[ -e DISKY/.tvkplaty/pending ]] && pending_left=yes
"$TVK_DRIVER" F10 ENTER >recovery.out 2>recovery.err ||
  failed "the start after the power loss ended with $?: $(cat recovery.out recovery.err)"

if [[ $op == import || $op == undo ]]; then
  # The records of an import (an undo) all old or all new, the journal
  # holding it once or not at all, check proving its sales and finding every
  # record as the journal last saw it, no work left; the contents before the
  # import kept while it stands.
  state=
  for r in A B C; do
    if cmp -s "DISKY/$r" "$seed/OLD/$r"; then s=old; elif cmp -s "DISKY/$r" "$seed/NEW/$r"; then s=new
    else failed "$r is neither old nor new"; fi
    [[ -z $state || $state == "$s" ]] || failed "the records are partly old and partly new"
    state=$s
  done
  [[ $k -gt $points && $state == old ]] && failed "the program ended, but the records are old"
  made=$(grep -c "^BEGIN"$'\t'"$op"$'\t' DISKY/.tvkplaty/journal)
  [[ $state == new && $made -eq 1 || $state == old && $made -eq 0 ]] ||
    failed "the journal holds $made entries of kind $op for $state records"
  if [[ $op == undo ]]; then
    kept=$(ls DISKY/.tvkplaty/imports/*/ 2>/dev/null | grep -c '\.old$')
    [[ $state == old && $kept -eq 3 || $state == new && $kept -eq 0 ]] ||
      failed "$kept contents before the import kept for $state records"
  fi
  "$TVK_PROGRAM" check >check.out 2>&1 || failed "tvkplaty check: $(grep -m3 error check.out)"
  grep -q "changed outside" check.out && failed "tvkplaty check: $(grep -m3 'changed outside' check.out)"
  [[ -e DISKY/.tvkplaty/import.tmp ]] && failed "the import's work is left"
  echo "$point ok $state"
  exit 0
fi
if [[ $op == create && ! -e DISKY/R ]]; then state=old
elif cmp -s DISKY/R "$seed/OLD"; then state=old
elif cmp -s DISKY/R "$seed/NEW"; then state=new
else failed "the record is neither old nor new"; fi
[[ $k -gt $points && $state == old ]] && failed "the program ended, but the record is old"

if [[ $op == edit ]]; then
  summary=$("$TVK_EDIT_CHECK" "$seed/OLD" "$seed/NEW" 2>check.err) ||
    failed "the journal and the record disagree: $(head -3 check.err)"
else
  check_args=$(sed -E "s#=([^ ]+)#=$seed/\1#g" "$seed/check.args")
  summary=$("$TVK_CHECK" $check_args --print 2>check.err) ||
    failed "the journal, archive and records disagree: $(head -3 check.err)"
  summary=${summary#entries: }
fi
[[ $summary == "$(cat "$seed/counts.$state")" ]] ||
  failed "the journal holds '$summary', expected '$(cat "$seed/counts.$state")' for a $state record"
if [[ $op == create ]]; then
  # The record is journalled once it stands under its name: a power loss
  # between the two leaves it without its entry, which its next change makes.
  created=$(grep -c $'^BEGIN\tcreate\t.*\tR$' DISKY/.tvkplaty/journal)
  [[ $created -le 1 && ($state == new || $created -eq 0) ]] || failed "$created create entries for a $state record"
fi
"$TVK_PROGRAM" check >check.out 2>&1 || failed "tvkplaty check: $(grep -m3 error check.out)"
if [[ $op == payout && $pending_left == yes && $state == new ]]; then
  grep -q 'has been completed; print.txt now holds its statement' recovery.out ||
    failed "the recovery completed a payout without saying so"
fi
echo "$point ok $state"
