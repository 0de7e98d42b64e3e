#!/usr/bin/env bash
# Reports the launcher's idle CPU use (per cent of one core) over a period
# (default 30 s) under Xvfb on the sandbox, with the code rain running, and
# its X server's. With ZORV_BASELINE_BIN set to the bin/ folder of another
# build, that launcher runs at the same time on an X server of its own
# ("before"), so that both see the same load on a shared machine. ROUNDS
# (default 1) repeats the measurement; with more than one the median and the
# range are printed too. Beside them, on an X server of its own, runs
# glyph_repaint_window: the plainest form of the rain's work (five glyph cells
# repainted every 70 ms), what that much painting costs on this machine.
# Usage: scripts/measure_idle_cpu.sh [seconds]   (needs a build in build/)
set -euo pipefail
source "$(dirname "$0")/common.sh"
SECS="${1:-30}"
ROUNDS="${ROUNDS:-1}"
BIN="$BUILD_DIR/bin"
BASE="${ZORV_BASELINE_BIN:-}"
[ -n "$BASE" ] && BASE="$(cd "$BASE" && pwd)"
[ -x "$BIN/zorv_launcher" ] || { echo "measure_idle_cpu: $BIN/zorv_launcher is missing (build the project first)" >&2; exit 1; }
CLEANUP=()
trap 'for p in "${CLEANUP[@]}"; do case "$p" in /*) rm -rf "$p" ;; *) kill "$p" 2>/dev/null || true ;; esac; done' EXIT
# The first listing in real PowerShell where it is installed, as in
# measure_startup.sh (ZORV_MEASURE_REAL_PWSH=0: winsim's reading of the scripts).
source "$ROOT/scripts/powershell.sh"
if [ "${ZORV_MEASURE_REAL_PWSH:-1}" = 0 ]; then export ZORV_PWSH=""; else ensure_powershell >/dev/null; fi
echo "PowerShell here: $(ZORV_SANDBOX="$(mktemp -d /tmp/zorv-engine.XXXXXX)" "$BIN/winsim" ps-engine | tr -d '\n')"
# CPU time of a process in ns: the run time of each of its threads (to the
# nanosecond, where /proc/PID/stat counts in 10 ms ticks).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%.0f\n", t }'; }

# Starts program $2 (default the launcher) of folder $1 on a sandbox and an
# X server of its own; sets APP and XVFB.
start_one() {
  local bin="$1" prog="${2:-zorv_launcher}" sandbox display
  sandbox="$(mktemp -d /tmp/zorv-measure.XXXXXX)"
  CLEANUP+=("$sandbox")
  display=":$((RANDOM % 400 + 100))"
  Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
  XVFB=$!
  CLEANUP+=("$XVFB")
  sleep 1
  (cd "$bin" && export ZORV_SANDBOX="$sandbox" ZORV_WINSIM="$bin/winsim" DISPLAY="$display" &&
   export APPDATA="$("$bin/winsim" appdata)" && exec "./$prog" 2>/dev/null) &
  APP=$!
  CLEANUP+=("$APP")
}

RESULTS="$(mktemp)"
CLEANUP+=("$RESULTS")
for round in $(seq "$ROUNDS"); do
  kinds="after"
  start_one "$BIN"; app_after=$APP; x_after=$XVFB
  if [ -x "$BIN/glyph_repaint_window" ]; then
    start_one "$BIN" glyph_repaint_window; app_reference=$APP; x_reference=$XVFB; kinds="$kinds reference"
  fi
  if [ -n "$BASE" ]; then start_one "$BASE"; app_before=$APP; x_before=$XVFB; kinds="before $kinds"; fi
  sleep 3  # past start-up and the first list load
  for k in $kinds; do eval "a_$k=\$(cpu_ns \$app_$k); xa_$k=\$(cpu_ns \$x_$k)"; done
  sleep "$SECS"
  for k in $kinds; do
    eval "b=\$(cpu_ns \$app_$k); xb=\$(cpu_ns \$x_$k); a=\$a_$k; xa=\$xa_$k"
    awk -v k="$k" -v a="$a" -v b="$b" -v xa="$xa" -v xb="$xb" -v s="$SECS" \
      'BEGIN { printf "%s %.3f %.3f\n", k, (b-a)/1e9/s*100, (xb-xa)/1e9/s*100 }' >>"$RESULTS"
    eval "kill \$app_$k \$x_$k 2>/dev/null || true"
  done
done
awk -v s="$SECS" -v rounds="$ROUNDS" '
  { n[$1]++; app[$1, n[$1]] = $2; x[$1, n[$1]] = $3 }
  function stats(k, arr,   i, j, t, v, m) {
    for (i = 1; i <= n[k]; i++) v[i] = arr[k, i]
    for (i = 1; i <= n[k]; i++) for (j = i + 1; j <= n[k]; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    m = (n[k] % 2) ? v[(n[k] + 1) / 2] : (v[n[k] / 2] + v[n[k] / 2 + 1]) / 2
    return sprintf("%.2f %% (%.2f-%.2f)", m, v[1], v[n[k]])
  }
  END {
    split("before after reference", order, " ")
    for (o = 1; o <= 3; o++) {
      k = order[o]
      if (!(k in n)) continue
      label = (k == "after") ? "launcher" : (k == "before") ? "launcher before" : "glyph repaint window (reference)"
      if (rounds == 1)
        printf "%s idle CPU over %d s: %.2f %% of one core (X server: %.2f %%)\n", label, s, app[k, 1], x[k, 1]
      else
        printf "%s idle CPU over %d s, median of %d (range): %s of one core (X server: %s)\n", label, s, rounds,
               stats(k, app), stats(k, x)
    }
    if (("after" in n) && app["after", 1] != "") print "goal: under 0.4 % of one core"
  }' "$RESULTS"
