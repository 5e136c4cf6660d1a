# A sale on a record of 1,500 authors (about 100 KB, so the TempFile is
# written in more than one piece) with one system call failing: each failure
# at the 1st, 2nd, ... call of its kind, until the sale gets through. Every
# failure ends the program with its error number and leaves the record exactly
# as it was (only a failed sync of the directory, after the record has been
# replaced, leaves the new content), and no TempFile; the next sale succeeds.
# Then a read-only record, a records directory the user may not write to,
# and a record of mode 640.
source "$(dirname "$0")/lib.sh"
fault_init "$1"
command -v strace >/dev/null || { echo "fault: strace is needed" >&2; exit 2; }

make_record OLD 1500
cp OLD DISKY/R
reference R 3 NEW
cp NEW DISKY/R
reference R 3 NEWER
cp OLD DISKY/R

# call:error, the exit code expected, the call after which the record is new,
# the first call to fail (the opens of the chooser and of its test open come
# before the rewrite and have messages of their own)
cases=(
  "openat:error=EMFILE 4 6 3"
  "write:error=ENOSPC 101 -"
  "write:error=EIO 29 -"
  "write:error=EFBIG 101 -"
  "fsync:error=EIO 29 2"
  "fsync:error=ENOSPC 101 2"
  "rename:error=EXDEV 5 -"
  "rename:error=EIO 29 -"
  "fchmod:error=EPERM 5 -"
  "unlink:error=EACCES 5 -"
  "flock:error=ENOLCK 5 -"
  "close:error=EIO any -"
)
# Only the calls on the records directory and its files count and fail, not
# those of the program's loading.
paths=()
for p in DISKY DISKY/R DISKY/tvkplaty.tmp DISKY/.tvkplaty.lock; do paths+=(-P "$p" -P "$PWD/$p"); done

for case in "${cases[@]}"; do
  read -r call code newafter from <<<"$case"
  failed=0
  for n in $(seq "${from:-1}" 40); do
    cp OLD DISKY/R
    sell R 3 strace -f -qq -o "$FAULT_DIR/trace" "${paths[@]}" -e "trace=${call%%:*}" -e "inject=$call:when=$n"
    what="$call at call $n"
    if [[ $CODE -eq 0 ]]; then
      expect_same DISKY/R NEW "$what: the sale got through"
      grep -q INJECTED "$FAULT_DIR/trace" || break
      # Only a failed close of a file nothing was written to (the chooser's
      # directory, the directory after its sync, the lock) may pass.
      [[ $call == close:* ]] || expect_eq "passed over" "stopped" "$what: the failure"
      continue
    fi
    failed=$((failed + 1))
    [[ $code == any ]] || expect_eq "$CODE" "$code" "$what: the exit code"
    expect_eq "$(head -c 14 "$FAULT_DIR/out")" "Runtime error " "$what: the error line"
    if [[ $newafter == "$n" ]]; then
      expect_same DISKY/R NEW "$what: the record was replaced before the failure"
    else
      expect_same DISKY/R OLD "$what: the record is unchanged"
    fi
    expect_eq "$(disky_names | sed 's/^\.tvkplaty //; s/^\.tvkplaty\.lock //')" "R " "$what: no TempFile left"
    expect_eq "$(ls -A DISKY/.tvkplaty | grep -v -x -e journal -e statements)" "" "$what: nothing unsettled"
    if [[ $newafter == "$n" ]]; then
      expect_eq "$(grep -c 'was made' "$FAULT_DIR/err")" 1 "$what: the program says that the sale was made"
    else
      expect_eq "$(grep -c 'was made' "$FAULT_DIR/err")" 0 "$what: no claim that the sale was made"
    fi
    # The next sale succeeds, on whichever content the record has.
    before=$(which_of DISKY/R OLD NEW)
    sell R 3
    expect_eq "$CODE" 0 "$what: the next sale"
    if [[ $before == A ]]; then expect_same DISKY/R NEW "$what: the next sale's record"; fi
    if [[ $before == B ]]; then expect_same DISKY/R NEWER "$what: the next sale's record"; fi
  done
  expect_eq "$CODE" 0 "$call: the sale gets through once the failures are past"
  grep -q INJECTED "$FAULT_DIR/trace" && expect_eq "more than $n calls" "at most $n" "$call: calls stepped through"
  # Every kind of call the rewrite makes fails it at least once.
  [[ $failed -gt 0 ]] || expect_eq "$failed" "at least 1" "$call: failures met"
  echo "$call: $failed failing runs"
done

# A failure writing the new content comes before a word the record refuses
# further on: the sale stops with the write's error (disk full), whichever of
# the two the program meets first, and the record stays as it was.
cp OLD DISKY/R
sed -i '$d' DISKY/R && printf 'nic\r\n' >>DISKY/R  # the last balance refused (error 106)
cp DISKY/R BAD
sell R 3
expect_eq "$CODE" 106 "a refused word at the end alone: the exit code"
sell R 3 strace -f -qq -o "$FAULT_DIR/trace" -P DISKY/tvkplaty.tmp -P "$PWD/DISKY/tvkplaty.tmp" \
  -e trace=write -e inject=write:error=ENOSPC:when=1
expect_eq "$CODE" 101 "a full disk before a refused word: the exit code"
expect_same DISKY/R BAD "a full disk before a refused word: the record is unchanged"
expect_eq "$(ls -A DISKY | grep -c '^tvkplaty.tmp$')" 0 "a full disk before a refused word: no TempFile"
cp OLD DISKY/R

# A read-only record: error 5 before anything is created, also for root.
rm -rf DISKY/.tvkplaty.lock DISKY/.tvkplaty
cp OLD DISKY/R
chmod 444 DISKY/R
sell R 3
expect_eq "$CODE" 5 "a read-only record: the exit code"
expect_eq "$(head -c 21 "$FAULT_DIR/out")" "Runtime error 005 at " "a read-only record: the error line"
expect_same DISKY/R OLD "a read-only record is unchanged"
expect_eq "$(disky_names)" "R " "a read-only record: nothing created in DISKY"
expect_eq "$(stat -c %a DISKY/R)" 444 "a read-only record keeps its mode"

# A user who may not write in DISKY/ (not root): error 5, nothing created.
if command -v setpriv >/dev/null; then
  chmod 644 DISKY/R
  chmod 755 "$FAULT_DIR" "$FAULT_DIR/work" DISKY
  sell R 3 setpriv --reuid=65534 --regid=65534 --clear-groups
  expect_eq "$CODE" 5 "a records directory the user may not write to: the exit code"
  expect_same DISKY/R OLD "a records directory the user may not write to: the record is unchanged"
  expect_eq "$(disky_names)" "R " "a records directory the user may not write to: nothing created"
fi

# A record of mode 640 keeps it.
chmod 640 DISKY/R
sell R 3
expect_eq "$CODE" 0 "a record of mode 640: the sale"
expect_same DISKY/R NEW "a record of mode 640: the new content"
expect_eq "$(stat -c %a DISKY/R)" 640 "a record of mode 640 keeps it"
finish
