# The edit commands of the real binary: every edit on a record in the
# standard forms, compared byte for byte with the record it must leave (the
# same lines with the edited ones changed); --dry-run of every edit changes
# no byte; every refusal leaves the records directory as it was, with exit
# status 1 and one line on standard error; a record with LF line ends and
# numbers in other forms is written in the standard forms; list as a table
# and as CSV.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"

cd "$E2E_WORK" || exit 2
out="$E2E_STATE/out" err="$E2E_STATE/err"
run() { "$E2E_PROGRAM" "$@" >"$out" 2>"$err"; echo $?; }
# Every file under DISKY/ (the journal and lock included) with its digest.
tree() { find DISKY -type f -o -type d | sort | while read -r f; do
  if [[ -f $f ]]; then echo "$f $(md5sum <"$f")"; else echo "$f/"; fi
done; }
crlf() { printf '%s\r\n' "$@"; }

# Atlas in the forms a sale writes; lines 5-7, 9-11 and 13-15 are the authors.
atlas_lines=("Atlas" "150" "2"
  "" "Autor Jedna" " 2.50000000000000E+0001" " 6.50000000000000E+0001"
  "" "Autor Dva" " 3.33329999999842E+0001" " 8.65000000000000E+0001"
  "" "Eva Mala" " 4.16670000000158E+0001" " 0.00000000000000E+0000")
# expected N=TEXT... : Atlas with line N replaced ("N=" drops it; "+=TEXT" appends).
expected() {
  local lines=("${atlas_lines[@]}") extra=() change n
  for change in "$@"; do
    n=${change%%=*}
    if [[ $n == + ]]; then extra+=("${change#*=}"); else lines[n - 1]=${change#*=}; [[ $change == *= ]] && lines[n - 1]=$'\x01'; fi
  done
  for l in "${lines[@]}" "${extra[@]}"; do [[ $l == $'\x01' ]] || printf '%s\r\n' "$l"; done
}
fresh() { rm -rf DISKY && mkdir DISKY && crlf "${atlas_lines[@]}" >DISKY/ATLAS; }

# --- every edit, byte for byte ---------------------------------------------------------
# words | the lines changed | what it prints | the warning
edits=(
  "rename ATLAS|Atlas, 2. vydání|1=Atlas, 2. vyd$(printf '\xa0')n$(printf '\xa1')|DISKY/ATLAS: product: \"Atlas\" -> \"Atlas, 2. vydání\""
  "set-price DISKY/ATLAS|180|2=180|DISKY/ATLAS: price: 150 Kc -> 180 Kc"
  "rename-author ATLAS|Autor Dva|Autor Dvě|9=Autor Dve|DISKY/ATLAS: author 2: \"Autor Dva\" -> \"Autor Dve\""
  "set-share atlas|Autor Jedna|30|6= 3.00000000000000E+0001|DISKY/ATLAS: share of \"Autor Jedna\" (author 1): 25 % -> 30 %"
  "add-author ATLAS|Nový Autor| 12.5 |+=|+=Novy Autor|+= 1.25000000000000E+0001|+= 0.00000000000000E+0000|DISKY/ATLAS: author 4 added: \"Novy Autor\", share 12.5 %, balance 0.00 Kc"
  "remove-author ATLAS|Eva Mala|12=|13=|14=|15=|DISKY/ATLAS: author 3 removed: \"Eva Mala\", share 41.667 %, balance 0.00 Kc"
  "remove-author ATLAS|Autor Dva|--to|Autor Jedna|7= 1.51500000000000E+0002|8=|9=|10=|11=|DISKY/ATLAS: author 2 removed: \"Autor Dva\", share 33.333 %, balance 86.50 Kc
DISKY/ATLAS: balance of \"Autor Jedna\" (author 1): 65.00 Kc -> 151.50 Kc (86.50 Kc from \"Autor Dva\")"
)
for row in "${edits[@]}"; do
  IFS='|' read -r -a parts <<<"$row"
  words=() changes=()
  read -r -a words <<<"${parts[0]}"
  for p in "${parts[@]:1:${#parts[@]}-2}"; do
    if [[ $p =~ ^([0-9]+|\+)= ]]; then changes+=("$p"); else words+=("$p"); fi
  done
  # The report may take two lines: the last field is everything after the last change.
  report=${row##*|}
  name="${words[*]}"

  fresh
  before=$(tree)
  expect_eq "$(run "${words[0]}" --dry-run "${words[@]:1}")" 0 "$name --dry-run: exit status"
  expect_eq "$(tree)" "$before" "$name --dry-run changes no byte"
  expect_eq "$(cat "$out")" "$report
(dry run: nothing was changed)" "$name --dry-run shows the change"

  expect_eq "$(run "${words[@]}")" 0 "$name: exit status"
  expect_eq "$(cat "$out")" "$report" "$name: before and after"
  expected "${changes[@]}" >"$E2E_STATE/expected"
  if ! cmp -s DISKY/ATLAS "$E2E_STATE/expected"; then
    expect_eq "$(od -c DISKY/ATLAS)" "$(od -c "$E2E_STATE/expected")" "$name: the record's bytes"
  fi
  expect_eq "$(grep -c "^BEGIN	edit	.*	ATLAS$" DISKY/.tvkplaty/journal)" 1 "$name: one journal entry"
  expect_eq "$(grep -c "^edit	${words[0]}$" DISKY/.tvkplaty/journal)" 1 "$name: the entry names the edit"
  expect_eq "$(ls -A DISKY | tr '\n' ' ')" ".tvkplaty .tvkplaty.lock ATLAS " "$name: nothing left beside the record"
done
# Shares that no longer sum to 100 % are said, and the change is made all the same.
fresh
expect_eq "$(run set-share ATLAS "Eva Mala" 50)" 0 "set-share with shares off 100 %"
expect_eq "$(cat "$err")" "tvkplaty set-share: warning: the shares of DISKY/ATLAS now sum to 108.333 %, not 100 %" \
  "the warning"

# --- refusals ----------------------------------------------------------------------------
# words (separated by |) | exit status | the message
refusals=(
  "set-price|ATLAS|65536|1|tvkplaty set-price: \"65536\" is not a price: give a whole number from 0 to 65535, as the price field takes it"
  "set-price|ATLAS|12 Kc|1|tvkplaty set-price: \"12 Kc\" is not a price: give a whole number from 0 to 65535, as the price field takes it"
  "set-share|ATLAS|Eva Mala|12,5|1|tvkplaty set-share: \"12,5\" is not a share: give a number in percent, as the share field takes it (12.5)"
  "set-share|ATLAS|Eva Mala|1e39|1|tvkplaty set-share: \"1e39\" is not a share: give a number in percent, as the share field takes it (12.5)"
  "set-share|ATLAS|Eva|10|1|tvkplaty set-share: DISKY/ATLAS: the record has no author \"Eva\" (the nearest: \"Eva Mala\", \"Autor Dva\", \"Autor Jedna\"); nothing was changed"
  "rename|ATLAS| |1|tvkplaty rename: an empty product name is refused"
  "add-author|ATLAS||10|1|tvkplaty add-author: an empty author's name is refused"
  "add-author|ATLAS|$(printf 'x%.0s' {1..127})|10|1|tvkplaty add-author: the author's name has 127 characters; a name is typed with at most 126"
  "add-author|ATLAS|Autor Dva|10|1|tvkplaty add-author: DISKY/ATLAS: the record already has an author \"Autor Dva\"; nothing was changed"
  "rename-author|ATLAS|Autor Dva|Autor Jedna|1|tvkplaty rename-author: DISKY/ATLAS: the record already has an author \"Autor Jedna\"; nothing was changed"
  "remove-author|ATLAS|Autor Dva|1|tvkplaty remove-author: DISKY/ATLAS: the author \"Autor Dva\" has a balance of 86.50 Kc; pay it out first (F7) or name the author who receives it with --to OTHER; nothing was changed"
  "remove-author|ATLAS|Autor Dva|--to|Autor Dva|1|tvkplaty remove-author: DISKY/ATLAS: the author removed cannot receive the balance too; nothing was changed"
  "remove-author|ATLAS|Autor Dva|--to|Jan|1|tvkplaty remove-author: DISKY/ATLAS: the record has no author \"Jan\" to receive the balance (the nearest: \"Eva Mala\", \"Autor Jedna\", \"Autor Dva\"); nothing was changed"
  "set-price|NONE|100|1|tvkplaty set-price: DISKY/NONE: no such record"
  "set-price|.tvkplaty.lock|100|1|tvkplaty set-price: DISKY/.tvkplaty.lock: a hidden file is no record"
  "set-price|ZLOM|100|1|tvkplaty set-price: DISKY/ZLOM line 3: the number of pieces sold \"12x\" is not a number; the record is not changed while it does not read cleanly (run tvkplaty check)"
  "set-price|tvkplaty.tmp|100|1|tvkplaty set-price: DISKY/tvkplaty.tmp: the temporary file of a change is no record"
  "set-price|LOCKED|100|1|tvkplaty set-price: DISKY/LOCKED: the record is marked read-only; nothing was changed"
  "set-price|--dry-run|LOCKED|100|1|tvkplaty set-price: DISKY/LOCKED: the record is marked read-only, so the change would be refused"
  "set-price|ATLAS|2|tvkplaty set-price: too few arguments: tvkplaty set-price [--dry-run] RECORD PRICE (see tvkplaty set-price --help)"
  "set-price|../ATLAS|100|2|tvkplaty set-price: '../ATLAS' is not a record: give a file name in DISKY/ as NAME or DISKY/NAME (see tvkplaty set-price --help)"
  "rename|ATLAS|x|--to|y|2|tvkplaty rename: unknown option '--to' (see tvkplaty rename --help)"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r -a parts <<<"$row"
  n=${#parts[@]}
  words=("${parts[@]:0:n-2}") status=${parts[n-2]} message=${parts[n-1]}
  fresh
  crlf "Zlom" "150" "12x" "" "Jan" "100" "0" >DISKY/ZLOM
  crlf "Locked" "150" "0" "" "Jan" " 1.00000000000000E+0002" " 0.00000000000000E+0000" >DISKY/LOCKED
  chmod a-w DISKY/LOCKED
  crlf "${atlas_lines[@]}" >DISKY/tvkplaty.tmp
  before=$(tree)
  expect_eq "$(run "${words[@]}")" "$status" "${words[*]}: exit status"
  expect_eq "$(cat "$err")" "$message" "${words[*]}: the message"
  expect_eq "$(wc -c <"$out")" 0 "${words[*]}: nothing on standard output"
  expect_eq "$(tree | grep -v '^DISKY/.tvkplaty')" "$(grep -v '^DISKY/.tvkplaty' <<<"$before")" \
    "${words[*]}: no record changed"
  expect_eq "$(cat DISKY/.tvkplaty/journal 2>/dev/null | grep -c '^BEGIN')" 0 "${words[*]}: nothing journalled"
done
chmod u+w DISKY/LOCKED
# A journal that cannot be written stops the edit before anything changes.
fresh
run set-price ATLAS 151 >/dev/null
chmod a-w DISKY/.tvkplaty/journal
before=$(tree)
expect_eq "$(run set-price ATLAS 190)" 1 "an edit with a read-only journal"
expect_eq "$(cat "$err")" \
  "tvkplaty set-price: DISKY/.tvkplaty/journal: open failed: access denied (error 5); nothing was changed" \
  "the message of an edit with a read-only journal"
expect_eq "$(tree)" "$before" "an edit with a read-only journal changes nothing"
chmod u+w DISKY/.tvkplaty/journal
# A records directory the edit may not write into is refused before anything
# is made in it (the lock file included), naming the directory: for root by
# its read-only mark, as a sale refuses it, for another user by its
# permissions.
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
as_nobody=no
if command -v setpriv >/dev/null; then
  chmod 755 "$E2E_DIR" "$E2E_WORK"
  "${nobody[@]}" "$E2E_PROGRAM" --version >/dev/null 2>&1 && as_nobody=yes
fi
# who|mode of DISKY/|words...|status|message
readonly_dirs=(
  "root|555|set-price|ATLAS|190|1|tvkplaty set-price: DISKY: the records directory is marked read-only; nothing was changed"
  "root|555|remove-author|ATLAS|Eva Mala|1|tvkplaty remove-author: DISKY: the records directory is marked read-only; nothing was changed"
  "root|555|set-price|--dry-run|ATLAS|190|1|tvkplaty set-price: DISKY: the records directory is marked read-only, so the change would be refused"
  "nobody|755|set-price|ATLAS|190|1|tvkplaty set-price: DISKY: the records directory may not be written by this user; nothing was changed"
  "nobody|755|set-share|--dry-run|ATLAS|Eva Mala|10|1|tvkplaty set-share: DISKY: the records directory may not be written by this user, so the change would be refused"
  "nobody|555|rename|ATLAS|Atlas 2|1|tvkplaty rename: DISKY: the records directory is marked read-only; nothing was changed"
)
for row in "${readonly_dirs[@]}"; do
  IFS='|' read -r -a parts <<<"$row"
  n=${#parts[@]}
  who=${parts[0]} mode=${parts[1]} words=("${parts[@]:2:n-4}") status=${parts[n-2]} message=${parts[n-1]}
  [[ $who == nobody && $as_nobody == no ]] && continue
  fresh
  chmod 644 DISKY/ATLAS
  chmod "$mode" DISKY
  before=$(tree)
  if [[ $who == nobody ]]; then
    got=$("${nobody[@]}" "$E2E_PROGRAM" "${words[@]}" >"$out" 2>"$err"; echo $?)
  else
    got=$(run "${words[@]}")
  fi
  expect_eq "$got" "$status" "$who, DISKY/ of mode $mode, ${words[*]}: exit status"
  expect_eq "$(cat "$err")" "$message" "$who, DISKY/ of mode $mode, ${words[*]}: the message"
  expect_eq "$(tree)" "$before" "$who, DISKY/ of mode $mode, ${words[*]}: nothing made or changed"
  chmod 755 DISKY
done

# --- LF line ends and hand-written numbers: written in the standard forms ------------------------
rm -rf DISKY && mkdir DISKY
printf 'Hra\n250\n120\n\nJan Novak\n60\n16560\n\nEva\n40\n7.25\n' >DISKY/HRA
expect_eq "$(run set-price HRA 300)" 0 "an edit of a record with LF line ends"
crlf "Hra" "300" "120" "" "Jan Novak" " 6.00000000000000E+0001" " 1.65600000000000E+0004" \
  "" "Eva" " 4.00000000000000E+0001" " 7.25000000000000E+0000" >"$E2E_STATE/expected"
expect_eq "$(od -c DISKY/HRA)" "$(od -c "$E2E_STATE/expected")" "the record in CR LF and the standard forms"

# --- history and the books -------------------------------------------------------------
fresh
run set-price ATLAS 180 >/dev/null
run rename-author ATLAS "Autor Dva" "Eva; Mala" >/dev/null
run remove-author ATLAS "Eva Mala" >/dev/null
run remove-author ATLAS "Eva; Mala" --to "Autor Jedna" >/dev/null
expect_eq "$(run history ATLAS)" 0 "history of the edits"
expect_eq "$(sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}/WHEN/' "$out")" \
  'WHEN                 EVENT        PIECES          AMOUNT  RECORD / AUTHOR
WHEN  edit                                 DISKY/ATLAS (set-price 150 -> 180 Kc)
WHEN  edit                                 DISKY/ATLAS (rename-author "Autor Dva" -> "Eva; Mala")
WHEN  edit                                 DISKY/ATLAS (remove-author "Eva Mala")
WHEN  edit                                 DISKY/ATLAS (remove-author "Eva; Mala", balance 86.50 Kc to "Autor Jedna")
                                                   86.50    Autor Jedna
                                                  -86.50    Eva; Mala' "history shows every edit and the balance moved"
expect_eq "$(run check ATLAS)" 0 "check after the edits"
expect_eq "$(cat "$out")" "DISKY/ATLAS:6: warning: the shares sum to 25 %, not 100 %
1 record checked: 0 errors, 1 warning" "the journal saw every edit (no change outside the program)"
if command -v hledger >/dev/null && command -v ledger >/dev/null; then
  expect_eq "$(run export --ledger)" 0 "export --ledger after the edits"
  cp "$out" "$E2E_STATE/books"
  expect_match "$(cat "$E2E_STATE/books")" \
    'Edit DISKY/ATLAS: remove-author "Eva； Mala", balance 86.50 Kc to "Autor Jedna"' "the transfer is booked"
  expect_eq "$(hledger -f "$E2E_STATE/books" check 2>&1; echo $?)" 0 "hledger reads the books"
  expect_eq "$(hledger -f "$E2E_STATE/books" balance -N --flat 'liabilities:royalties' 2>&1 | sed 's/  */ /g')" \
    ' -151.50 CZK liabilities:royalties:Autor Jedna:ATLAS' "every author's account is the record's balance"
  expect_eq "$(ledger -f "$E2E_STATE/books" balance >/dev/null 2>&1; echo $?)" 0 "ledger reads the books"
else
  echo "skipped: hledger and ledger are not installed (tools/test.sh installs them)"
fi

# --- list --------------------------------------------------------------------------------
fresh
crlf "Zlom" "150" "12x" "" "Jan" "100" "0" >DISKY/ZLOM
crlf "Kniha \"Q\", 2. d$(printf '\xa1')l" "99" "1234" "" "Jan" "100" "-0.125" >DISKY/Q
expect_eq "$(run list)" 1 "list leaves out a broken record"
expect_eq "$(cat "$out")" 'RECORD  PRODUCT            PRICE  SOLD  AUTHORS  BALANCE
ATLAS   Atlas                150     2        3   151.50
Q       Kniha "Q", 2. díl     99  1234        1    -0.13' "list's table"
expect_eq "$(cat "$err")" \
  'tvkplaty list: DISKY/ZLOM line 3: the number of pieces sold "12x" is not a number; left out (run tvkplaty check)' \
  "list says what it left out"
run list --csv >/dev/null
expect_eq "$(tr -d '\r' <"$out")" 'record,product,price,sold,authors,balance
ATLAS,Atlas,150,2,3,151.50
Q,"Kniha ""Q"", 2. díl",99,1234,1,-0.13' "list --csv"

finish
