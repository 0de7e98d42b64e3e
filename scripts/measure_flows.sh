#!/usr/bin/env bash
# Times the flows a user waits for, with the PowerShell that answers here
# (real PowerShell where it is installed, which this says), on the sandbox
# under Xvfb and openbox, driven with xdotool as a user drives them:
#   start (cold)      start until the live rows (no kept listing)
#   start (kept)      start until the first rows, and until the live rows
#   launch            Return in the password dialog until "[SUCCESS] RuneLite started"
#   remove dialog     the "Remove Account" click until its dialog is mapped
#   rename dialog     a rename chip's click until its dialog is mapped (no command runs first)
#   rename            the "Rename" click until the "Success" box
#   create            Return in the dialog until the "Success" box, and until "[OK] Plugins OK"
#   --launch during   a later start's --launch during the rename / the create, until
#                     that start has been answered and ends
# For each flow: the median wall time, the PowerShell starts within it and
# the time spent in them (winsim's ZORV_WINSIM_PS_LOG), and the longest
# event-loop hold (the start-up trace's "event loop held" lines). Beside
# them, in the same rounds: a bare Qt window until shown, one listing call
# (the longest PowerShell call of the cold start) and one trivial PowerShell
# call through the sandbox ("exit 0"). Then the goals.
# Usage: scripts/measure_flows.sh [rounds]   (default 7; needs a build in build/, xdotool, openbox)
# With ZORV_BASELINE_BIN set to the bin/ folder of another build, its
# launcher runs the same flows in the same rounds ("before"), with this
# build's winsim (so that its PowerShell calls are counted too).
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$ROOT/scripts/powershell.sh"
ROUNDS="${1:-7}"
BIN="$BUILD_DIR/bin"
for p in zorv_launcher winsim bare_qt_window; do
  [ -x "$BIN/$p" ] || { echo "measure_flows: $BIN/$p is missing (build the project first)" >&2; exit 1; }
done
for t in xdotool openbox Xvfb; do command -v "$t" >/dev/null || { echo "measure_flows: $t is needed" >&2; exit 1; }; done
BASE="${ZORV_BASELINE_BIN:-}"
[ -n "$BASE" ] && BASE="$(cd "$BASE" && pwd)"
ensure_powershell >/dev/null
export ZORV_WINSIM="$BIN/winsim"
echo "PowerShell here: $("$ZORV_WINSIM" ps-engine | tr -d '\n')"

WORK="$(mktemp -d /tmp/zorv-flows.XXXXXX)"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  "$ZORV_WINSIM" reset >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT
DISPLAY_NUM=":$((RANDOM % 400 + 100))"
Xvfb "$DISPLAY_NUM" -screen 0 1280x1024x24 >/dev/null 2>&1 &
PIDS+=($!)
sleep 1
export DISPLAY="$DISPLAY_NUM"
openbox >/dev/null 2>&1 &
PIDS+=($!)
sleep 0.5
export ZORV_TRACE_STARTUP=1 ZORV_TRACE_LOG=1
RESULTS="$WORK/results"
: >"$RESULTS"

now_ms() { awk -v t="$EPOCHREALTIME" 'BEGIN { printf "%.1f\n", t * 1000 }'; }
# Waits (up to 60 s) until the app's log has a line matching $1; prints the
# line's time in ms (the trace's own "wall", else the time it was read).
wait_line() {
  local pattern="$1" line
  for _ in $(seq 3000); do
    line="$(grep -m1 -- "$pattern" "$APPLOG" || true)"
    if [ -n "$line" ]; then
      awk -v l="$line" 'BEGIN { n = split(l, f, /[ ,]+/); w = ""; for (i = 1; i <= n; i++) if (f[i] == "wall") w = f[i+1];
        if (w == "") w = f[1] * 1000; printf "%.1f\n", w }'
      return 0
    fi
    sleep 0.02
  done
  echo "measure_flows: '$pattern' never came" >&2
  return 1
}
# The PowerShell calls that began in [t0, t1] ms: "count ms_in_them longest_ms".
ps_in() {
  awk -v a="$1" -v b="$2" '$1 >= a && $1 <= b { n++; s += $2; if ($2 > m) m = $2 } END { printf "%d %.0f %.0f\n", n, s, m }' "$PSLOG"
}
# The longest event-loop hold traced in [t0, t1] ms (0 when none).
held_in() {
  grep "event loop held" "$APPLOG" | awk -v a="$1" -v b="$2" '{ n = split($0, f, /[ ,]+/); for (i = 1; i <= n; i++) { if (f[i] == "held") h = f[i+1]; if (f[i] == "wall") w = f[i+1] }
    if (w >= a && w <= b + 200 && h > m) m = h } END { printf "%d\n", m }'
}
# One result line: program, flow, wall ms, PowerShell starts, ms in them, longest hold.
record() { echo "$1 $2 $3 $4 $5 $6" >>"$RESULTS"; }
flow() {  # program flow t0 t1
  local n in longest
  read -r n in longest <<<"$(ps_in "$3" "$4")"
  record "$1" "$2" "$(awk -v a="$3" -v b="$4" 'BEGIN { printf "%.0f", b - a }')" "$n" "$in" "$(held_in "$3" "$4")"
}

# Starts the launcher of folder $1 with its stderr stamped line by line into APPLOG.
start_app() {
  APPLOG="$(mktemp "$WORK/log.XXXXXX")"
  local pidfile="$APPLOG.pid"
  (cd "$1" && echo "$BASHPID" >"$pidfile" && exec ./zorv_launcher 2>&1 >/dev/null) |
    while IFS= read -r l; do printf '%s %s\n' "$EPOCHREALTIME" "$l"; done >"$APPLOG" &
  APP_PIPE=$!
  for _ in $(seq 100); do [ -s "$pidfile" ] && break; sleep 0.01; done
  APP="$(cat "$pidfile")"
}
stop_app() {
  [ -n "${APP:-}" ] && kill "$APP" 2>/dev/null || true
  wait "$APP_PIPE" 2>/dev/null || true
  "$ZORV_WINSIM" taskkill /f /im RuneLite.exe >/dev/null 2>&1 || true
}
main_window() { xdotool search --sync --onlyvisible --name '^Zorv Services - Jagex Launcher$' | head -1; }
point_in() {  # window x y: the pointer there (xdotool takes ~100 ms for a move)
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync "$((X + $2))" "$((Y + $3))"
}
click_in() { point_in "$@"; xdotool click 1; }
# The first visible window titled $1 (a regular expression) other than $2,
# looked for every 10 ms, up to 60 s.
wait_window() {
  local w
  for _ in $(seq 6000); do
    w="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx -- "${2:-none}" | head -1 || true)"
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.01
  done
  echo "measure_flows: no window '$1'" >&2
  return 1
}
# Closes window $1 as its title bar's close button does, and waits until it has gone.
close_window() {
  xdotool windowactivate --sync "$1" key alt+F4 >/dev/null 2>&1 || true
  for _ in $(seq 300); do xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx -- "$1" || return 0; sleep 0.01; done
}
# The handed-over launch's password dialog, once the flow's dialog has gone,
# closed unanswered; a build that was slow to answer the hand-over may have
# been handed it twice, so any that follows within 1.5 s is closed too.
close_password_dialogs() {
  local pw
  pw="$(wait_window '^Password Required$')"
  close_window "$pw"
  for _ in $(seq 150); do
    pw="$(xdotool search --onlyvisible --name '^Password Required$' 2>/dev/null | head -1 || true)"
    [ -n "$pw" ] && close_window "$pw"
    sleep 0.01
  done
}
# A later start handing over --launch: "answered prompt" ms, its time until
# it has been answered and until its password dialog is shown (over the
# flow's dialog, whose commands still run).
handover_ms() {
  local t0 t1
  t0="$(now_ms)"
  (cd "$1" && ./zorv_launcher --launch skiller01 >/dev/null 2>&1) || true
  t1="$(now_ms)"
  wait_window '^Password Required$' >/dev/null || true
  awk -v a="$t0" -v b="$t1" -v c="$(now_ms)" 'BEGIN { printf "%.0f %.0f", b - a, c - a }'
}

one_round() {  # program-label bin-folder round
  local who="$1" bin="$2" round="$3" t0 t1 t2 w d ms
  export ZORV_SANDBOX="$WORK/sandbox-$who-$round"
  mkdir -p "$ZORV_SANDBOX"
  export APPDATA="$("$ZORV_WINSIM" appdata)"
  export ZORV_WINSIM_PS_LOG="$ZORV_SANDBOX/ps_calls.log"
  PSLOG="$ZORV_WINSIM_PS_LOG"
  : >"$PSLOG"
  # Cold: no listing kept from an earlier run.
  # A build from before the kept listing traces its (live) rows as "rows built" only.
  local live="startup: live rows built"
  grep -q "live rows built" "$bin/zorv_launcher" || live="startup: rows built"
  t0="$(now_ms)"; start_app "$bin"
  t2="$(wait_line "$live")"
  flow "$who" "start_cold_live" "$t0" "$t2"
  record "$who" "listing_call" "$(ps_in "$t0" "$t2" | cut -d' ' -f3)" 0 0 0
  stop_app
  # Kept: the listing of the cold start is there.
  t0="$(now_ms)"; start_app "$bin"
  t1="$(wait_line "startup: rows built")"
  t2="$(wait_line "$live")"
  record "$who" "start_kept_first" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f", b - a }')" 0 0 0
  flow "$who" "start_kept_live" "$t0" "$t2"
  w="$(main_window)"
  sleep 0.5
  # Launch: a later start's --launch opens the password dialog.
  (cd "$bin" && ./zorv_launcher --launch skiller01 >/dev/null 2>&1) || true
  d="$(wait_window '^Password Required$')"
  xdotool windowfocus --sync "$d"; sleep 0.2; xdotool type --delay 10 demo123
  t0="$(now_ms)"; xdotool key Return
  t1="$(wait_line "log: \[SUCCESS\] RuneLite started")"
  flow "$who" "launch" "$t0" "$t1"
  sleep 0.5
  # Remove: the click until the dialog is mapped; then closed unanswered.
  point_in "$w" 228 556
  t0="$(now_ms)"; xdotool click 1
  d="$(wait_window '^Remove Account$')"; t1="$(now_ms)"
  flow "$who" "remove_dialog" "$t0" "$t1"
  sleep 0.3
  close_window "$d"
  sleep 0.3
  # Rename pker_alt (the second Jagex row), a --launch handed over meanwhile.
  # (The Rename dialog runs no command before it opens: its time is what
  # the click and the window's mapping cost here, the floor of the Remove one.)
  point_in "$w" 296 703
  t0="$(now_ms)"; xdotool click 1
  d="$(wait_window '^Rename Account$')"; t1="$(now_ms)"
  flow "$who" "rename_dialog" "$t0" "$t1"
  xdotool windowfocus --sync "$d"; sleep 0.2; xdotool type --delay 10 "pk$round"
  point_in "$d" 180 88
  t0="$(now_ms)"; xdotool click 1
  ms="$(handover_ms "$bin")"
  record "$who" "launch_handover_during_rename" "${ms% *}" 0 0 0
  record "$who" "launch_prompt_during_rename" "${ms#* }" 0 0 0
  d="$(wait_window '^Success$')"; t1="$(now_ms)"
  flow "$who" "rename" "$t0" "$t1"
  close_password_dialogs
  close_window "$d"
  sleep 0.3
  # Create, a --launch handed over meanwhile.
  click_in "$w" 228 515
  d="$(wait_window '^Create New Account$')"
  xdotool windowfocus --sync "$d"; sleep 0.2; xdotool type --delay 10 "new$round"; xdotool key Tab; xdotool type --delay 10 "pw$round$round"
  t0="$(now_ms)"; xdotool key Return
  ms="$(handover_ms "$bin")"
  record "$who" "launch_handover_during_create" "${ms% *}" 0 0 0
  record "$who" "launch_prompt_during_create" "${ms#* }" 0 0 0
  d="$(wait_window '^Success$')"; t1="$(now_ms)"
  flow "$who" "create_to_success" "$t0" "$t1"
  t2="$(wait_line "log: \[OK\] Plugins OK for new$round")"
  flow "$who" "create_to_plugins_ok" "$t0" "$t2"
  close_password_dialogs
  close_window "$d"
  stop_app
  "$ZORV_WINSIM" reset >/dev/null 2>&1 || true
}

# A bare Qt window until shown, and one trivial PowerShell call through the sandbox.
references() {
  local t0 log
  log="$(mktemp "$WORK/bare.XXXXXX")"
  t0="$(now_ms)"
  (cd "$BIN" && ./bare_qt_window 2>"$log") &
  local pid=$!
  for _ in $(seq 500); do grep -q "startup: window shown" "$log" && break; sleep 0.02; done
  kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  awk -v t0="$t0" -v l="$(grep "startup: window shown" "$log")" 'BEGIN { n = split(l, f, /[ ,]+/); for (i = 1; i <= n; i++) if (f[i] == "wall") w = f[i+1]; printf "bare_qt_window %.0f 0 0 0\n", w - t0 }' |
    sed 's/^/ref /' >>"$RESULTS"
  t0="$(now_ms)"
  ZORV_SANDBOX="$WORK/ref-sandbox" "$ZORV_WINSIM" powershell -NoProfile -Command "exit 0" >/dev/null 2>&1 || true
  record ref powershell_exit "$(awk -v a="$t0" -v b="$(now_ms)" 'BEGIN { printf "%.0f", b - a }')" 1 0 0
}

for round in $(seq "$ROUNDS"); do
  references
  if [ -n "$BASE" ] && [ $((round % 2)) -eq 0 ]; then one_round before "$BASE" "$round"; fi
  one_round app "$BIN" "$round"
  if [ -n "$BASE" ] && [ $((round % 2)) -eq 1 ]; then one_round before "$BASE" "$round"; fi
  echo "round $round of $ROUNDS done" >&2
done

awk -v rounds="$ROUNDS" '
  function median(key,   n, i, j, t, v) {
    n = split(vals[key], v, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    if (n == 0) return -1
    return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { k = $1 SUBSEP $2; vals[k ",ms"] = vals[k ",ms"] " " $3; vals[k ",ps"] = vals[k ",ps"] " " $4
    vals[k ",in"] = vals[k ",in"] " " $5; vals[k ",held"] = vals[k ",held"] " " $6
    if (!(($2) in seenflow)) { seenflow[$2] = 1; flows[++nf] = $2 } progs[$1] = 1 }
  END {
    printf "medians of %d rounds (wall ms, PowerShell starts, ms in PowerShell, longest event-loop hold ms)\n", rounds
    printf "%-31s %-8s %8s %6s %9s %8s\n", "flow", "program", "wall", "ps", "in ps", "hold"
    for (i = 1; i <= nf; i++) for (p in progs) {
      k = p SUBSEP flows[i]
      if (!((k ",ms") in vals)) continue
      printf "%-31s %-8s %8.0f %6.0f %9.0f %8.0f\n", flows[i], p, median(k ",ms"), median(k ",ps"), median(k ",in"), median(k ",held")
      m[p, flows[i]] = median(k ",ms"); h[p, flows[i]] = median(k ",held")
    }
    listing = m["app", "listing_call"]; bare = m["ref", "bare_qt_window"]; exitcall = m["ref", "powershell_exit"]
    printf "goal: start to live rows %.0f ms within 1.3 x one listing call (%.0f ms): %s\n", m["app", "start_cold_live"], listing,
           m["app", "start_cold_live"] <= 1.3 * listing ? "met" : "NOT met"
    printf "goal: start to first rows (kept) %.0f ms within 1.3 x a bare Qt window (%.0f ms): %s\n", m["app", "start_kept_first"], bare,
           m["app", "start_kept_first"] <= 1.3 * bare ? "met" : "NOT met"
    printf "goal: password OK to [SUCCESS] %.0f ms within 1.3 x two PowerShell calls (2 x %.0f ms): %s\n", m["app", "launch"], exitcall,
           m["app", "launch"] <= 2.6 * exitcall ? "met" : "NOT met"
    printf "goal: Remove dialog %.0f ms after the click (<= 100 ms; the Rename dialog, which runs no command first: %.0f ms): %s\n",
           m["app", "remove_dialog"], m["app", "rename_dialog"], m["app", "remove_dialog"] <= 100 ? "met" : "NOT met"
    if (("before", "create_to_plugins_ok") in m)
      printf "goal: Create to [OK] Plugins OK %.0f ms at most 0.7 x before (%.0f ms): %s\n", m["app", "create_to_plugins_ok"],
             m["before", "create_to_plugins_ok"], m["app", "create_to_plugins_ok"] <= 0.7 * m["before", "create_to_plugins_ok"] ? "met" : "NOT met"
    worst = 0
    for (i = 1; i <= nf; i++) if (("app", flows[i]) in h && h["app", flows[i]] > worst) worst = h["app", flows[i]]
    printf "goal: no event-loop hold over 150 ms (longest median hold %.0f ms): %s\n", worst, worst <= 150 ? "met" : "NOT met"
    for (f in seenflow) if (f ~ /^launch_handover/ && ("app", f) in m)
      printf "goal: %s answered in %.0f ms (<= 150 ms): %s\n", f, m["app", f], m["app", f] <= 150 ? "met" : "NOT met"
    for (f in seenflow) if (f ~ /^launch_prompt/ && ("app", f) in m)
      printf "goal: %s: the password dialog shown %.0f ms after the later start began (<= 150 ms): %s\n", f, m["app", f],
             m["app", f] <= 150 ? "met" : "NOT met"
  }' "$RESULTS"
