# The Debian package that cmake --build BUILD --target package makes: its
# file name, its fields and files, its dependencies resolved by apt (a
# simulated install, nothing is installed), and the program unpacked from it
# running --version, list and a PDF statement (its module unpacked with it
# in /usr/lib/tvkplaty/) on a small DISKY/; the completion unpacked from
# it passes the completion test.
#
#   bash tests/package/package_test.sh BUILD_DIR SOURCE_DIR VERSION
source "$(dirname "$0")/../lib/common.sh"
TVK_SAY_OK=1
build=$(readlink -f "${1:?the build directory}")
src=$(readlink -f "${2:?the source directory}")
version=${3:?the version}
work=$(tvk_temp_dir package) || exit 2
trap 'rm -rf "$work"' EXIT

arch=$(dpkg --print-architecture) || fail "dpkg --print-architecture"
deb=$build/tvkplaty_${version}_$arch.deb
[[ -f $deb ]] || fail "no $deb (Debian's name PACKAGE_VERSION_ARCH.deb); found: $(cd "$build" && ls ./*.deb 2>&1)"

# --- the fields ------------------------------------------------------------------
field() { dpkg-deb --field "$deb" "$1"; }
expect_eq "$(field Package)" tvkplaty "Package"
expect_eq "$(field Version)" "$version" "Version"
expect_eq "$(field Architecture)" "$arch" "Architecture"
expect_match "$(field Depends)" "(^|, )libncursesw6( |,|$)" "Depends names the ncursesw runtime"
expect_match "$(field Depends)" "(^|, )fonts-dejavu-core( |,|$)" "Depends names the PDF statements' font"
expect_match "$(field Depends)" "(^|, )libpangocairo-1.0-0( |,|$)" "Depends names the PDF module's pango (from the module)"
expect_match "$(field Depends)" "(^|, )libcairo2( |,|$)" "Depends names the PDF module's cairo (from the module)"
expect_match "$(field Maintainer)" "^[^<]+ <[^>]+@[^>]+>$" "Maintainer is NAME <ADDRESS>"
expect_match "$(field Section)" "^[a-z]+$" "Section"
expect_match "$(field Description)" "royalty accounts" "Description"
expect_eq "$(field Homepage)" "" "no Homepage"

# --- the files -------------------------------------------------------------------
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x $deb"
expect_eq "$(cd "$work/root" && find . -type f | sort | paste -sd' ')" \
  "./usr/bin/tvkplaty ./usr/lib/tvkplaty/tvkplaty-pdf.so ./usr/share/bash-completion/completions/tvkplaty ./usr/share/man/man1/tvkplaty.1" \
  "the files: the program, its PDF module, its completion, its man page"
expect_same "$work/root/usr/share/man/man1/tvkplaty.1" "$src/doc/tvkplaty.1" "the man page is doc/tvkplaty.1"
expect_same "$work/root/usr/share/bash-completion/completions/tvkplaty" "$src/dist/tvkplaty.bash" \
  "the completion is dist/tvkplaty.bash"

# --- apt resolves what it depends on -----------------------------------------------
if apt-get install --simulate "$deb" >"$work/apt.log" 2>&1 && grep -q "^Inst tvkplaty " "$work/apt.log"; then
  tvk_check_held "apt-get install --simulate resolves the dependencies"
else
  cat "$work/apt.log"
  check_failed "apt-get install --simulate $deb"
fi

# --- the unpacked program ----------------------------------------------------------
program=$work/root/usr/bin/tvkplaty
mkdir -p "$work/office/DISKY"
cd "$work/office" || exit 2
printf 'Atlas\r\n150\r\n2\r\n\r\nAutor Jedna\r\n 5.00000000000000E+0001\r\n 6.50000000000000E+0001\r\n\r\nAutor Dva\r\n 5.00000000000000E+0001\r\n 6.50000000000000E+0001\r\n' \
  >DISKY/ATLAS
expect_eq "$("$program" --version 2>&1; echo "status $?")" "tvkplaty $version
status 0" "the unpacked program's --version"
expect_eq "$("$program" list 2>&1; echo "status $?")" "RECORD  PRODUCT  PRICE  SOLD  AUTHORS  BALANCE
ATLAS   Atlas      150     2        2   130.00
status 0" "the unpacked program lists DISKY/"
expect_eq "$("$program" author-statement "Autor Jedna" --pdf jedna.pdf 2>&1; echo "status $?")" "status 0" \
  "the unpacked program writes a PDF with the module in /usr/lib/tvkplaty/"
expect_eq "$(head -c 5 jedna.pdf)" "%PDF-" "the unpacked program's PDF"

if bash "$src/tests/package/completion_test.sh" "$program" \
  "$work/root/usr/share/bash-completion/completions/tvkplaty" >"$work/completion.log" 2>&1; then
  tvk_check_held "the unpacked completion passes the completion test"
else
  cat "$work/completion.log"
  check_failed "the unpacked completion"
fi
finish
