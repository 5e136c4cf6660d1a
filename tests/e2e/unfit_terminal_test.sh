# A terminal type that cannot show the screen is refused before anything is
# drawn, with a message and exit code 1, as an unknown type is: "dumb" (no
# cursor addressing), and an entry that lacks only cursor addressing.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"

# tmux-256color without cup, compiled into a private terminfo directory.
command -v tic >/dev/null || { echo "e2e: tic is needed for this test" >&2; exit 2; }
mkdir -p "$E2E_DIR/terminfo"
infocmp -x tmux-256color | sed -e 's/^tmux-256color|[^,]*,/tvk-no-cup|tmux without cursor addressing,/' \
  -e 's/\bcup=[^,]*, *//' >"$E2E_DIR/no-cup.src"
tic -x -o "$E2E_DIR/terminfo" "$E2E_DIR/no-cup.src" || e2e_fail "tic could not compile the test entry"

for term in dumb tvk-no-cup; do
  E2E_TERM=$term E2E_ENV="TERMINFO='$E2E_DIR/terminfo'"
  e2e_start
  e2e_wait_exit
  e2e_expect_eq "$(e2e_exit_code)" 1 "[$term] exit code"
  e2e_expect_match "$(e2e_tmux capture-pane -p -J)" "tvkplaty: the terminal type \"$term\" cannot show the screen: it cannot move the cursor; set TERM to the type of this terminal" \
    "[$term] message"
  e2e_expect_eq "$(e2e_screen | grep -c 'F10 Konec')" 0 "[$term] nothing drawn"
  e2e_expect_restored " [$term]"
done

e2e_finish
