# The PDF statements' libraries are the module's alone: the program links no
# cairo or pango, and a copy of it without the module beside it or where it
# is installed still does everything but a PDF, which fails naming the
# module's path and what the loader said, with the exit status of a PDF not
# written.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"

libraries=$(ldd "$E2E_PROGRAM") || fail "ldd $E2E_PROGRAM"
expect_eq "$(grep -ciE 'cairo|pango|fontconfig|freetype|harfbuzz' <<<"$libraries")" 0 \
  "ldd of the program lists no cairo, pango or font library"

mkdir -p "$E2E_DIR/alone/bin"
cp "$E2E_PROGRAM" "$E2E_DIR/alone/bin/tvkplaty"
cd "$E2E_WORK" || exit 2
printf '%s\r\n' "Atlas" "150" "2" "" "Jan Novak" " 1.00000000000000E+0002" " 6.50000000000000E+0001" >DISKY/ATLAS
out="$E2E_STATE/out" err="$E2E_STATE/err"
run() { "$1" "${@:2}" >"$out" 2>"$err"; echo $?; }

expect_eq "$(run "$E2E_PROGRAM" author-statement "Jan Novak" --pdf with.pdf)" 0 "the built program writes the PDF"
expect_eq "$(head -c 5 with.pdf)" "%PDF-" "the PDF of the built program"

alone=$E2E_DIR/alone/bin/tvkplaty
module=$E2E_DIR/alone/lib/tvkplaty/tvkplaty-pdf.so
expect_eq "$(run "$alone" author-statement "Jan Novak" --pdf without.pdf)" 1 "without the module: exit status"
expect_eq "$(cat "$err")" \
  "tvkplaty author-statement: the PDF module $module cannot be loaded: cannot open shared object file: No such file or directory" \
  "without the module: the message names its path and the loader's reason"
[[ ! -e without.pdf ]] && tvk_check_held "without the module: no PDF" || check_failed "without the module: a PDF was written"
mkdir out
expect_eq "$(run "$alone" author-statement --all --dir out --pdf)" 1 "without the module, --all --pdf: exit status"
expect_eq "$(cat "$out")" "out/Jan Novak.txt" "without the module, --all --pdf: the text statement is written"
expect_match "$(cat "$err")" "^tvkplaty author-statement: out/Jan Novak.pdf: the PDF module $module cannot be loaded: " \
  "without the module, --all --pdf: the PDF's message"

# A file that is no module, where the installed one would be.
mkdir -p "${module%/*}"
echo "not a module" >"$module"
expect_eq "$(run "$alone" author-statement "Jan Novak" --pdf without.pdf)" 1 "a broken module: exit status"
expect_match "$(cat "$err")" "^tvkplaty author-statement: the PDF module $module cannot be loaded: .*(invalid ELF header|too short)" \
  "a broken module: what the loader said"
rm "$module"

expect_eq "$(run "$alone" author-statement "Jan Novak")" 0 "without the module: the text statement"
cp "$out" alone.txt
run "$E2E_PROGRAM" author-statement "Jan Novak" >/dev/null
expect_same alone.txt "$out" "without the module: the text statement as the built program writes it"
expect_eq "$(run "$alone" list; cat "$out")" "0
RECORD  PRODUCT  PRICE  SOLD  AUTHORS  BALANCE
ATLAS   Atlas      150     2        1    65.00" "without the module: list"
finish
