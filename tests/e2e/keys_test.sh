# Keys as the terminal backend delivers them, through the key probe (the
# backend alone, writing each PC key to a file), under three terminal types.
source "${TVK_E2E_LIB:-$(dirname "$0")/lib.sh}"
e2e_init "$1"
PROBE="$(dirname "$E2E_PROGRAM")/tvk_key_probe"
[[ -x "$PROBE" ]] || { echo "no key probe at $PROBE" >&2; exit 2; }

# how|what|expected keys ("CH SCAN" in hex, comma-separated), in order.
# k: a tmux key name, l: literal text, h: raw bytes in hex.
KEYS=(
  "k|F1|00 3B" "k|F2|00 3C" "k|F3|00 3D" "k|F4|00 3E" "k|F5|00 3F" "k|F6|00 40"
  "k|F7|00 41" "k|F8|00 42" "k|F9|00 43" "k|F10|00 44" "k|F11|00 85" "k|F12|00 86"
  "k|Up|00 48" "k|Down|00 50" "k|Left|00 4B" "k|Right|00 4D" "k|Home|00 47" "k|End|00 4F"
  "k|PPage|00 49" "k|NPage|00 51" "k|IC|00 52" "k|DC|00 53"
  "k|BSpace|08 00" "k|C-h|08 00" "k|Tab|09 00" "k|Enter|0D 00" "k|C-j|0D 00" "k|Escape|1B 00"
  "k|C-a|01 00" "k|C-s|13 00" "k|C-z|1A 00"
  "k|M-a|00 1E" "k|M-x|00 2D" "k|M-Q|00 10" "k|M-1|00 3B" "k|M-4|00 3E" "k|M-0|00 44"
  "k|S-F1|00 54" "k|C-F2|00 5F" "k|M-F3|00 6A" "k|S-F5|00 58" "k|C-F10|00 67" "k|S-F12|00 88"
  "k|C-Up|00 8D" "k|M-Left|00 9B" "k|C-M-F1|61 00"
  "k|BTab|00 0F"
  "l|a|61 00" "l|Z|5A 00" "l|~|7E 00" "l|é|82 00" "l|ü|81 00" "l|╔|C9 00" "l|€b|3F 00,62 00"
  "l|ř|72 00" "l|Č|43 00" "l|ő|6F 00" "l|ж|3F 00"
  "h|1b 5b 5b 41|00 3B" "h|1b 5b 5b 45|00 3F" "h|1b 5b 31 31 7e|00 3B" "h|1b 5b 31 34 7e|00 3E"
  "h|1b 4f 50|00 3B" "h|1b 4f 53|00 3E" "h|1b 5b 39 39 7e 63|63 00" "h|00 64|64 00" "h|7f|08 00" "h|0d|0D 00"
)

run_table() {
  local term=$1 file="$E2E_STATE/keys-$1" count=0 entry how what expected
  E2E_TERM=$term
  e2e_start "$PROBE" "$file"
  e2e_wait_text "KEY PROBE"
  for entry in "${KEYS[@]}"; do
    IFS='|' read -r how what expected <<<"$entry"
    # A Ctrl+Alt key has no PC code: it is dropped, and the "a" after it shows so.
    [[ "$what" == C-M-F1 ]] && { e2e_keys C-M-F1; what=a; how=l; }
    case "$how" in
      k) e2e_keys "$what" ;;
      l) e2e_type "$what" ;;
      h) read -r -a bytes <<<"$what"; e2e_hex "${bytes[@]}" ;;
    esac
    IFS=',' read -r -a want <<<"$expected"
    count=$((count + ${#want[@]}))
    # One key at a time: the next is sent once this one has been taken, so
    # that ESC and a following key never meet by accident.
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until [[ $(wc -l <"$file") -ge $count ]]; do
      ((SECONDS < deadline)) || { check_failed "[$term]: no key for '$what'"; break 2; }
      sleep 0.01
    done
    local got
    got=$(tail -n "${#want[@]}" "$file" | paste -sd, -)
    expect_eq "$got" "$expected" "[$term] $how $what"
  done
  e2e_keys C-c
  e2e_wait_exit
  expect_eq "$(tail -n 1 "$file")" "break" "[$term] Ctrl-C is the break key"
  expect_eq "$(wc -l <"$file")" "$((count + 1))" "[$term] no stray keys"
  e2e_expect_restored " [$term]"
}

run_table tmux-256color
run_table screen
run_table linux
finish
