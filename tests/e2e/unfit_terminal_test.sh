# A terminal type that cannot show the screen is refused before anything is
# drawn, with a message and exit code 1, as an unknown type is: "dumb" (no
# cursor addressing), and entries made from tmux-256color that lack only
# cursor addressing, or are marked as a printing terminal or a generic type
# (which terminfo itself will not start, so they read as unusable types).
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"

command -v tic >/dev/null || { echo "e2e: tic is needed for this test" >&2; exit 2; }
mkdir -p "$E2E_DIR/terminfo"
# make_entry NAME SED-EDIT: tmux-256color under NAME, edited, compiled into a
# private terminfo directory.
make_entry() {
  infocmp -x tmux-256color | sed -e "s/^tmux-256color|[^,]*,/$1|test entry,/" -e "$2" >"$E2E_DIR/$1.src"
  tic -x -o "$E2E_DIR/terminfo" "$E2E_DIR/$1.src" || fail "tic could not compile $1"
}
make_entry tvk-no-cup 's/\bcup=[^,]*, *//'
make_entry tvk-printing 's/ am,/ am, hc,/'
make_entry tvk-generic 's/ am,/ am, gn,/'

unfit() { echo "the terminal type \"$1\" cannot show the screen: it cannot move the cursor; set TERM to the type of this terminal"; }
unusable() { echo "cannot use the terminal type \"$1\"; set TERM to the type of this terminal"; }
# TERM|the message after "tvkplaty: "
CASES=("dumb|$(unfit dumb)" "tvk-no-cup|$(unfit tvk-no-cup)"
  "tvk-printing|$(unusable tvk-printing)" "tvk-generic|$(unusable tvk-generic)")
for entry in "${CASES[@]}"; do
  IFS='|' read -r term message <<<"$entry"
  E2E_TERM=$term E2E_ENV="TERMINFO='$E2E_DIR/terminfo'"
  e2e_start
  e2e_wait_exit
  expect_eq "$(e2e_exit_code)" 1 "[$term] exit code"
  expect_eq "$(e2e_tmux capture-pane -p -J | sed -n 1p)" "tvkplaty: $message" "[$term] message"
  expect_eq "$(e2e_screen | grep -c 'F10 Konec')" 0 "[$term] nothing drawn"
  e2e_expect_restored " [$term]"
done

finish
