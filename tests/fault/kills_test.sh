# The program killed in the middle of a sale: at each call on the records
# directory and its files (strace delivers SIGKILL at the 1st, 2nd, ...
# call of a kind), and at random moments during a sale on a record of 100,000
# authors. The record is always exactly its old or its new content, and the
# next sale succeeds on it.
source "$(dirname "$0")/lib.sh"
fault_init "$1"
command -v strace >/dev/null || { echo "fault: strace is needed" >&2; exit 2; }

# After a kill: the record is whole, old or new; a TempFile may be left. The
# next sale replaces it and gives the content one more sale gives.
check_after_kill() {
  local what=$1 old=$2 new=$3 newer=$4
  local state
  state=$(which_of DISKY/R "$old" "$new")
  expect_eq "$([[ $state == neither ]] && echo "neither" || echo "old or new")" "old or new" \
    "$what: the record is exactly its old or its new content"
  sell R 3
  expect_eq "$CODE" 0 "$what: the next sale"
  if [[ $state == A ]]; then expect_same DISKY/R "$new" "$what: the next sale's record"; fi
  if [[ $state == B ]]; then expect_same DISKY/R "$newer" "$what: the next sale's record"; fi
  expect_eq "$(disky_names)" ".tvkplaty .tvkplaty.lock R " "$what: the next sale left no TempFile"
  expect_eq "$(ls -A DISKY/.tvkplaty | tr "\n" " ")" "journal " "$what: the next sale left nothing unsettled"
}

make_record OLD 1500
cp OLD DISKY/R
reference R 3 NEW
cp NEW DISKY/R
reference R 3 NEWER

paths=()
for p in DISKY DISKY/R DISKY/tvkplaty.tmp DISKY/.tvkplaty.lock; do paths+=(-P "$p" -P "$PWD/$p"); done

for call in openat flock unlink write fchmod fsync close rename; do
  kills=0
  for n in $(seq 1 40); do
    cp OLD DISKY/R
    sell R 3 strace -f -qq -o /dev/null "${paths[@]}" -e "trace=$call" -e "inject=$call:signal=SIGKILL:when=$n"
    if [[ $CODE -ne 137 ]]; then  # not killed: past the last call of the kind
      expect_eq "$CODE" 0 "$call: a sale without a kill"
      expect_same DISKY/R NEW "$call: a sale without a kill"
      break
    fi
    kills=$((kills + 1))
    check_after_kill "killed at $call $n" OLD NEW NEWER
  done
  [[ $kills -gt 0 ]] || expect_eq 0 "at least 1" "$call: kills"
  echo "$call: killed at $kills calls"
done

# Random moments in a sale on a large record. One sale is timed first, so
# that the kills fall anywhere from its start to a little past its end.
make_record BIG_OLD 100000
cp BIG_OLD DISKY/R
reference R 3 BIG_NEW
cp BIG_NEW DISKY/R
reference R 3 BIG_NEWER
cp BIG_OLD DISKY/R
start=$(date +%s%N)
sell R 3
duration_us=$((($(date +%s%N) - start) / 1000))
expect_eq "$CODE" 0 "the large record: a sale"
seen_old=0 seen_new=0
# Enough random moments to land in every phase of the sale: reading, writing,
# syncing and the rename.
for i in $(seq 1 "${TVK_RANDOM_KILLS:-20}"); do
  cp BIG_OLD DISKY/R
  "$DRIVER" F4 PICK:R =3 ENTER F10 ENTER >/dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v d="$duration_us" -v r="$RANDOM" 'BEGIN { printf "%.6f", d * 1.2 * r / 32768 / 1e6 }')"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  case $(which_of DISKY/R BIG_OLD BIG_NEW) in
    A) seen_old=$((seen_old + 1)) ;;
    B) seen_new=$((seen_new + 1)) ;;
  esac
  check_after_kill "large record, kill $i" BIG_OLD BIG_NEW BIG_NEWER
done
echo "large record: one sale ${duration_us} us; after the kills the record was old $seen_old, new $seen_new times"
finish
