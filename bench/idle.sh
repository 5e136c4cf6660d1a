#!/bin/bash
# Process-level figures of tvkplaty in a real terminal (tmux, 80x25):
#   - time from start to the first complete main screen;
#   - CPU used while idling at the main menu (utime + stime from /proc);
#   - bytes sent to the terminal per idle second (tmux pipe-pane);
#   - how late after the second boundary the clock is written (strace);
#   - bytes of one full redraw (a resize repaints the whole screen);
#   - time from a key to its answer on screen.
# Usage: bash bench/idle.sh path/to/tvkplaty [idle seconds, default 10]
source "$(dirname "$0")/../tests/e2e/lib.sh"
e2e_init "$1"
IDLE=${2:-10}
TICK=$(getconf CLK_TCK)

now_ms() { date +%s%3N; }

# --- start-up ---------------------------------------------------------------------
t0=$(now_ms)
e2e_start
until [[ "$(e2e_row 25)" == *"F10 Konec"* && "$(e2e_row 1)" == *"Tivorka platy"* && "$(e2e_row 24)" == *▒ ]]; do
  sleep 0.005
done
t1=$(now_ms)
echo "start to complete main screen: $((t1 - t0)) ms (tmux start and polling included)"
pid=$(e2e_pid)

# --- idle CPU and bytes -----------------------------------------------------------
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
e2e_tmux pipe-pane -O "cat > '$E2E_STATE/idle.out'"
cpu_ns() { [[ -r "/proc/$pid/schedstat" ]] && awk '{print $1}' "/proc/$pid/schedstat" || echo 0; }
c0=$(cpu_ticks) n0=$(cpu_ns)
sleep "$IDLE"
c1=$(cpu_ticks) n1=$(cpu_ns)
e2e_tmux pipe-pane
bytes=$(wc -c <"$E2E_STATE/idle.out")
awk -v t="$((c1 - c0))" -v hz="$TICK" -v s="$IDLE" 'BEGIN {
  printf "idle CPU over %d s: %d ticks of 1/%d s = %.3f%% of one core\n", s, t, hz, 100 * t / hz / s }'
awk -v n="$((n1 - n0))" -v s="$IDLE" 'BEGIN { if (n > 0) printf "idle CPU over %d s by schedstat: %.2f ms = %.4f%% of one core\n", s, n / 1e6, 100 * n / 1e9 / s }'
awk -v b="$bytes" -v s="$IDLE" 'BEGIN { printf "bytes to the terminal while idle: %d in %d s = %.1f per second\n", b, s, b / s }'

# --- clock lateness and wake-ups ---------------------------------------------------
if command -v strace >/dev/null; then
  timeout 5 strace -qq -p "$pid" -tt -e trace=write,poll -o "$E2E_STATE/strace.out" 2>/dev/null
  awk '/ write\(1,/ { split($1, t, "."); s = t[1]; if (s == last) next; last = s
                      ms = substr(t[2], 1, 3) + 0; n++; if (ms > max) max = ms; sum += ms }
       / poll\(.*, 2, [0-9]+\)/ { polls++ }
       END { if (n) printf "clock updates in 5 s: %d, first write %.1f ms after the second on average, %d ms at most; blocking waits: %d\n", n, sum / n, max, polls }' \
    "$E2E_STATE/strace.out"
else
  echo "strace not found: clock lateness not measured"
fi

# --- one full redraw ---------------------------------------------------------------
e2e_tmux pipe-pane -O "cat > '$E2E_STATE/redraw.out'"
e2e_resize 80 26
e2e_wait_text "F10 Konec" 25
sleep 0.2
e2e_tmux pipe-pane
echo "one full redraw (resize to 80x26): $(wc -c <"$E2E_STATE/redraw.out") bytes"

# --- answer to a key while idle ------------------------------------------------------
sleep 0.5
t0=$(now_ms)
e2e_keys F10
until e2e_screen | grep -qF "Vazne konec ?"; do sleep 0.002; done
t1=$(now_ms)
echo "F10 to the quit dialog on screen: $((t1 - t0)) ms (tmux and polling included)"
e2e_keys Enter
e2e_wait_exit
