# Edits of one record by many programs at once: each waits for the records
# lock, so every edit is made once, whole, and the journal is one chain of
# them (tvkeditcheck).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
fault_init "$1"
program=$(readlink -f "$(dirname "$DRIVER")/../tvkplaty")
check=$(dirname "$DRIVER")/tvkeditcheck
[[ -x $program ]] || fail "no tvkplaty beside the driver"

make_record DISKY/R 3
cp DISKY/R "$FAULT_DIR/FIRST"
n=8
pids=()
for i in $(seq 1 $n); do
  "$program" add-author R "Novy autor $i" 1 >"$FAULT_DIR/add.$i" 2>&1 &
  pids+=($!)
  "$program" set-share R "Autor cislo 1" "$i" >"$FAULT_DIR/share.$i" 2>&1 &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
expect_eq "$failed" 0 "edits that failed"
expect_eq "$(grep -c '^Novy autor' DISKY/R)" "$n" "every author added is in the record, once"
summary=$("$check" "$FAULT_DIR/FIRST" "$FAULT_DIR/FIRST")
expect_eq "$?" 0 "the journal is one chain of the edits and ends at the record"
expect_eq "$summary" "edits: $((2 * n))" "every edit journalled once"
finish
