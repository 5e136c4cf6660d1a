# Helpers for end-to-end tests: the real tvkplaty in a private tmux server.
#
# A test is a bash script run as `bash tests/e2e/NAME_test.sh path/to/tvkplaty`
# (CTest does so for every tests/e2e/*_test.sh). A short one:
#
#   source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
#   e2e_init "$1"                      # checks tmux, makes the work directory
#   e2e_start                          # program in an 80x25 pane, in $E2E_WORK
#   e2e_wait_text "F10 Konec"          # until it is on screen (fails after a timeout)
#   e2e_keys F10                       # tmux key names, one send-keys per key
#   e2e_wait_text "Vazne konec ?"
#   e2e_keys Enter
#   e2e_wait_exit                      # until the program has ended
#   expect_eq "$(e2e_exit_code)" 0 "exit code after the quit dialog"
#   e2e_expect_restored                # cursor shown, alternate screen off, stty as before
#   finish                             # summary; non-zero exit when a check failed
#
# Set before e2e_start (each has a default):
#   E2E_TERM      TERM inside the pane (tmux-256color; screen is the 8-colour path)
#   E2E_COLS, E2E_ROWS   pane size (80, 25)
#   E2E_ENV       extra "NAME=value" words for the program's environment, put
#                 into the pane's script as they are (quote as for the shell):
#                 E2E_ENV="LANG=C" or E2E_ENV="FAKETIME='@1998-03-05 09:07:03' LD_PRELOAD=..."
# The program runs with LANG=C.UTF-8 and TZ=UTC in $E2E_WORK, which has an
# empty DISKY/ (put record files there before e2e_start). e2e_start with
# arguments runs that command instead of the program (e.g. the key probe).
#
# Reading the screen:
#   e2e_screen             the 25 rows as text (trailing blanks kept)
#   e2e_row N              row N (from 1) as text
#   e2e_cells N FROM TO    columns FROM..TO of row N
#   e2e_cell_look N COL    "fg=F bg=B" plus " bold", " blink", " reverse" as set,
#                          colours as terminal colour numbers (0-255)
#   e2e_wait_text TEXT [N] waits until TEXT is on the screen (or on row N) and
#                          two captures agree; fails the test after E2E_TIMEOUT s
#   e2e_wait_row N TEXT    waits until row N is exactly TEXT (trailing blanks count)
#   e2e_wait_gone TEXT     waits until TEXT is no longer on the screen
# Sending:
#   e2e_keys KEY...        tmux key names (F1-F12, Enter, Tab, Space, Escape,
#                          BSpace, Up, C-c, ...), one send-keys per key; after
#                          Escape a pause of 0.1 s, so that a following key is
#                          not read as Alt with it
#   e2e_type TEXT          the text literally
#   e2e_hex XX...          raw bytes in hex (sequences tmux has no name for)
#   e2e_signal SIG         sends SIG to the program (e2e_pid gives its pid)
#   e2e_resize COLS ROWS   resizes the pane
# The program's own steps, as a user types them:
#   e2e_new_record PROJECT PRICE FILE   F2 on the main screen, the three fields
#                                       and "Ano": the author entry follows
#   e2e_author NAME SHARE               one author, until "Dalsi autor?"
#   e2e_quit                            F10 and "Ano": exit code 0 expected
# After the end:
#   e2e_wait_exit, e2e_exit_code, e2e_expect_restored, e2e_pane_flag NAME
#   ('alternate_on', 'cursor_flag', ...), e2e_shell_usable
# Checks: those of tests/lib/common.sh (expect_eq ACTUAL EXPECTED WHAT,
#   expect_match TEXT PATTERN WHAT, check_failed WHAT, finish); each that holds
#   prints "ok: WHAT", and fail WHAT (fatal) prints the screen and ends the test.
# e2e_stop ends the server (e2e_start does it before starting again; the exit
# trap always does).

source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
TVK_SAY_OK=1
TVK_ON_FATAL=e2e_print_screen

export LC_ALL=C.UTF-8
E2E_TIMEOUT=${E2E_TIMEOUT:-10}
E2E_TERM=${E2E_TERM:-tmux-256color}
E2E_COLS=${E2E_COLS:-80}
E2E_ROWS=${E2E_ROWS:-25}
E2E_ENV=${E2E_ENV:-}

e2e_init() {
  E2E_PROGRAM=$(tvk_executable "$1" e2e) || exit 2
  command -v tmux >/dev/null || { echo "e2e: tmux is needed for the end-to-end tests" >&2; exit 2; }
  E2E_DIR=$(tvk_temp_dir e2e)
  E2E_WORK="$E2E_DIR/work"
  E2E_STATE="$E2E_DIR/state"
  mkdir -p "$E2E_WORK/DISKY" "$E2E_STATE"
  E2E_SERVER=""
  E2E_SOCKET=""
  E2E_STARTS=0
  trap e2e_cleanup EXIT
}

e2e_cleanup() {
  e2e_stop
  [[ -n "${E2E_KEEP:-}" ]] || rm -rf "$E2E_DIR"
}

e2e_tmux() { tmux -L "$E2E_SERVER" "$@"; }

# A server told to end goes on for a moment, with its socket still taken: a
# client of the same name then reaches the ending server and fails ("server
# exited unexpectedly"). So every start has a server of a new name, and the
# socket of the one before is removed once it has been told to end.
e2e_stop() {
  [[ -n "$E2E_SERVER" ]] || return 0
  tmux -L "$E2E_SERVER" kill-server 2>/dev/null
  [[ -z "$E2E_SOCKET" ]] || rm -f "$E2E_SOCKET"
  E2E_SERVER=""
  E2E_SOCKET=""
  return 0
}

e2e_start() {
  e2e_stop
  E2E_STARTS=$((E2E_STARTS + 1))
  E2E_SERVER="tvk-e2e-$$-$RANDOM-$E2E_STARTS"
  rm -f "$E2E_STATE"/exit "$E2E_STATE"/pid "$E2E_STATE"/stty_* "$E2E_STATE"/stdout
  cat >"$E2E_STATE/tmux.conf" <<EOF
set -g escape-time 0
set -g default-terminal "$E2E_TERM"
set -g status off
set -g history-limit 0
EOF
  local command=("$@")
  [[ ${#command[@]} -gt 0 ]] || command=("$E2E_PROGRAM")
  local quoted
  quoted=$(printf '%q ' "${command[@]}")
  # The pane runs this script: the program (its pid recorded by the exec),
  # then its exit code and the terminal modes before and after, then a shell.
  {
    printf 'cd %q || exit 1\n' "$E2E_WORK"
    printf 'export TERM=%q LANG=C.UTF-8 TZ=UTC\nunset LC_ALL\n' "$E2E_TERM"
    printf 'stty -g > %q\n' "$E2E_STATE/stty_before"
    printf 'env %s sh -c %q program %s\n' "$E2E_ENV" "echo \$\$ > '$E2E_STATE/pid'; exec \"\$@\"" "$quoted"
    printf 'echo $? > %q\n' "$E2E_STATE/exit"
    printf 'stty -g > %q\n' "$E2E_STATE/stty_after"
    printf 'TERM=screen tmux -L %q wait-for -S exited\n' "$E2E_SERVER"
    printf "PS1='$ ' exec sh\n"
  } >"$E2E_STATE/run.sh"
  e2e_tmux -f "$E2E_STATE/tmux.conf" new-session -d -x "$E2E_COLS" -y "$E2E_ROWS" "bash --norc $E2E_STATE/run.sh" ||
    fail "tmux did not start"
  E2E_SOCKET=$(e2e_tmux display-message -p '#{socket_path}')
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until [[ -s "$E2E_STATE/pid" ]]; do
    ((SECONDS < deadline)) || fail "the program did not start"
    sleep 0.02
  done
}

e2e_pid() { cat "$E2E_STATE/pid"; }

# --- reading the screen ---------------------------------------------------------

e2e_screen() { e2e_tmux capture-pane -p -N; }

e2e_row() { e2e_screen | sed -n "${1}p"; }

e2e_cells() {
  local line
  line=$(e2e_row "$1")
  printf '%s\n' "${line:$(($2 - 1)):$(($3 - $2 + 1))}"
}

# The look of one cell, from the colour escapes of the capture (tmux writes
# an escape only where the look changes, so the rows above count too).
e2e_cell_look() {
  local row=$1 col=$2 line i column r=0 c params p k
  local fg=default bg=default bold="" blink="" reverse="" esc=$'\e'
  local -a list
  while IFS= read -r line; do
    r=$((r + 1))
    i=0
    column=0
    while ((i < ${#line})); do
      c=${line:i:1}
      if [[ "$c" == "$esc" && "${line:i+1:1}" == "[" ]]; then
        params=${line:i+2}
        params=${params%%m*}
        i=$((i + 3 + ${#params}))
        IFS=';' read -r -a list <<<"${params:-0}"
        k=0
        while ((k < ${#list[@]})); do
          p=${list[k]}
          case "$p" in
            0 | "") fg=default bg=default bold="" blink="" reverse="" ;;
            1) bold=" bold" ;;
            5) blink=" blink" ;;
            7) reverse=" reverse" ;;
            22) bold="" ;;
            25) blink="" ;;
            27) reverse="" ;;
            3[0-7]) fg=$((p - 30)) ;;
            39) fg=default ;;
            4[0-7]) bg=$((p - 40)) ;;
            49) bg=default ;;
            9[0-7]) fg=$((p - 90 + 8)) ;;
            10[0-7]) bg=$((p - 100 + 8)) ;;
            38) fg=${list[k + 2]}; k=$((k + 2)) ;;
            48) bg=${list[k + 2]}; k=$((k + 2)) ;;
          esac
          k=$((k + 1))
        done
        continue
      fi
      column=$((column + 1))
      if ((r == row && column == col)); then
        echo "fg=$fg bg=$bg$bold$blink$reverse"
        return 0
      fi
      i=$((i + 1))
    done
    if ((r == row)); then
      echo "fg=$fg bg=$bg$bold$blink$reverse"  # past the row's last character
      return 0
    fi
  done < <(e2e_tmux capture-pane -p -e -N)
}

# Waits until TEXT is on the screen (or on row N) and two captures agree.
e2e_wait_text() {
  local text=$1 row=${2:-} deadline=$((SECONDS + E2E_TIMEOUT)) previous="" now
  while :; do
    if [[ -n "$row" ]]; then now=$(e2e_row "$row"); else now=$(e2e_screen); fi
    if [[ "$now" == *"$text"* && "$now" == "$previous" ]]; then return 0; fi
    ((SECONDS < deadline)) || fail "timed out waiting for '$text'${row:+ on row $row}"
    previous=$now
    sleep 0.05
  done
}

# Waits until row N is exactly TEXT (trailing blanks count) and stays so.
e2e_wait_row() {
  local row=$1 text=$2 deadline=$((SECONDS + E2E_TIMEOUT)) previous="" now
  while :; do
    now=$(e2e_row "$row")
    if [[ "$now" == "$text" && "$now" == "$previous" ]]; then return 0; fi
    ((SECONDS < deadline)) || fail "timed out waiting for row $row to be '$text'; it is '$now'"
    previous=$now
    sleep 0.05
  done
}

e2e_wait_gone() {
  local text=$1 deadline=$((SECONDS + E2E_TIMEOUT))
  while e2e_screen | grep -qF -- "$text"; do
    ((SECONDS < deadline)) || fail "timed out waiting for '$text' to go"
    sleep 0.05
  done
}

# --- sending ----------------------------------------------------------------------

e2e_keys() {
  local key
  for key in "$@"; do
    e2e_tmux send-keys "$key"
    [[ "$key" == Escape ]] && sleep 0.1
  done
  return 0
}

e2e_type() { e2e_tmux send-keys -l -- "$1"; }

e2e_hex() { e2e_tmux send-keys -H "$@"; }

e2e_signal() { kill -s "$1" "$(e2e_pid)"; }

e2e_resize() { e2e_tmux resize-window -x "$1" -y "$2"; }

# --- the program's own steps --------------------------------------------------------

e2e_new_record() {
  e2e_keys F2
  e2e_wait_text "Vlozte znaky a cisla"
  e2e_type "$1"; e2e_keys Enter
  e2e_wait_text "Vlozte jen cisla"
  e2e_type "$2"; e2e_keys Enter
  e2e_wait_text "Zadejte nazev souboru"
  e2e_type "$3"; e2e_keys Enter
  e2e_wait_text "TAB Vyber moznosti"
  e2e_keys Enter
}

e2e_author() {
  e2e_wait_text "Zadejte pojmenovani pomoci pismen"
  e2e_type "$1"; e2e_keys Enter
  e2e_wait_text "Zadejte udaj v procentech"
  e2e_type "$2"; e2e_keys Enter
  e2e_wait_text "Dalsi autor?"
}

e2e_quit() {
  e2e_keys F10
  e2e_wait_text "Vazne konec ?"
  e2e_keys Enter
  e2e_wait_exit
  expect_eq "$(e2e_exit_code)" 0 "exit code after the quit dialog"
}

# --- after the end ------------------------------------------------------------------

e2e_wait_exit() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  until [[ -s "$E2E_STATE/exit" && -s "$E2E_STATE/stty_after" ]]; do
    ((SECONDS < deadline)) || fail "the program did not end"
    sleep 0.02
  done
  timeout "$E2E_TIMEOUT" tmux -L "$E2E_SERVER" wait-for exited || fail "the pane's script did not go on"
}

e2e_exit_code() { cat "$E2E_STATE/exit"; }

e2e_pane_flag() { e2e_tmux display-message -p "#{$1}"; }

# The terminal is as the program found it: cursor shown, alternate screen
# left, and the same terminal modes (stty -g) as before.
e2e_expect_restored() {
  local what=${1:-}
  expect_eq "$(e2e_pane_flag alternate_on)" 0 "alternate screen left$what"
  expect_eq "$(e2e_pane_flag cursor_flag)" 1 "cursor shown$what"
  expect_eq "$(cat "$E2E_STATE/stty_after")" "$(cat "$E2E_STATE/stty_before")" "terminal modes restored$what"
}

# A command typed into the shell that follows the program echoes and runs.
e2e_shell_usable() {
  e2e_type "echo usable\$((6*7))"
  e2e_keys Enter
  e2e_wait_text "usable42"
}

# --- checks -----------------------------------------------------------------------

# What fail shows before the test ends.
e2e_print_screen() {
  echo "--- screen ---"
  e2e_screen 2>/dev/null
  echo "--------------"
}
