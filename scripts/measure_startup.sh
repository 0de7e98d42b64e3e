#!/usr/bin/env bash
# Start-up figures of the launcher beside a bare Qt window of the same size,
# measured in one run on the sandbox under Xvfb: whole processes, from the
# start until the account rows are built (the bare window: until it is
# shown), their CPU time and peak resident memory; medians of PAIRS runs,
# taken in turns, and the times' spread (25th to 75th percentile). Then the
# goals: with 4 accounts at most 1.3x the bare window plus 50 ms; with 54
# at most 1.2x the 4-account time and a peak under 40 MB. The rows are the
# first ones: after the first run those of the kept listing
# (scripts/measure_flows.sh times the live ones).
# Usage: scripts/measure_startup.sh [pairs] [account counts]   (default 15, "4 54")
# With ZORV_BASELINE_BIN set to the bin/ folder of another build (an earlier
# commit, say), its launcher is measured in the same turns ("before").
# Needs a build in build/ (ZORV_BUILD_DIR), best an optimised one
# (BUILD_TYPE=RelWithDebInfo, the scripts' default).
set -euo pipefail
source "$(dirname "$0")/common.sh"
PAIRS="${1:-15}"
COUNTS="${2:-4 54}"
BIN="$BUILD_DIR/bin"
for p in zorv_launcher winsim bare_qt_window seed_accounts; do
  [ -x "$BIN/$p" ] || { echo "measure_startup: $BIN/$p is missing (build the project first)" >&2; exit 1; }
done
BASE="${ZORV_BASELINE_BIN:-}"
if [ -n "$BASE" ]; then
  BASE="$(cd "$BASE" && pwd)"
  for p in zorv_launcher winsim; do
    [ -x "$BASE/$p" ] || { echo "measure_startup: $BASE/$p is missing" >&2; exit 1; }
  done
fi
export ZORV_WINSIM="$BIN/winsim"
# The sandbox's listing runs in real PowerShell where it is installed, as
# a user's does (ZORV_MEASURE_REAL_PWSH=0: winsim's own reading of the
# scripts); which one answered is said.
source "$ROOT/scripts/powershell.sh"
if [ "${ZORV_MEASURE_REAL_PWSH:-1}" = 0 ]; then export ZORV_PWSH=""; else ensure_powershell >/dev/null; fi
LISTING="$("$ZORV_WINSIM" ps-engine | tr -d '\n')"
DISPLAY_NUM=":$((RANDOM % 400 + 100))"
Xvfb "$DISPLAY_NUM" -screen 0 1280x1024x24 >/dev/null 2>&1 &
XVFB=$!
SANDBOXES=()
trap 'kill $XVFB 2>/dev/null || true; for s in "${SANDBOXES[@]}"; do rm -rf "$s"; done' EXIT
sleep 1
export DISPLAY="$DISPLAY_NUM" ZORV_TRACE_STARTUP=1
cd "$BIN"

# One run: "ms cpu_ms peak_kB" of the process, from before its start until
# the trace line `what`. A program given with a path runs with the winsim
# of its own folder.
run_once() {
  local prog="$1" what="$2" log t0 pid line sim="$ZORV_WINSIM"
  case "$prog" in */*) sim="$(dirname "$prog")/winsim" ;; *) prog="./$prog" ;; esac
  log="$(mktemp)"
  t0=$EPOCHREALTIME
  ZORV_WINSIM="$sim" "$prog" 2>"$log" &
  pid=$!
  for _ in $(seq 500); do grep -q "startup: $what" "$log" && break; sleep 0.02; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  line="$(grep "startup: $what" "$log" || true)"
  rm -f "$log"
  [ -n "$line" ] || { echo "measure_startup: $prog never reported '$what'" >&2; exit 1; }
  awk -v t0="$t0" -v l="$line" 'BEGIN {
    n = split(l, f, /[ ,]+/)
    for (i = 1; i <= n; i++) { if (f[i] == "wall") w = f[i+1]; if (f[i] == "cpu") c = f[i+1]; if (f[i] == "peak") p = f[i+1] }
    printf "%.1f %.1f %d\n", w - t0 * 1000, c, p }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The spread of the times: "p25-p75" (nearest rank).
quartiles() { sort -n | awk '{ v[NR] = $1 } END { a = int(NR / 4 + 0.75); b = int(3 * NR / 4 + 0.75); if (a < 1) a = 1; if (b < 1) b = 1; printf "%.1f-%.1f\n", v[a], v[b] }'; }

RESULTS="$(mktemp)"
SANDBOXES+=("$RESULTS")
for n in $COUNTS; do
  export ZORV_SANDBOX="$(mktemp -d /tmp/zorv-measure.XXXXXX)"
  SANDBOXES+=("$ZORV_SANDBOX")
  APPDATA="$("$ZORV_WINSIM" appdata)"   # seeds the machine: 4 demo accounts
  export APPDATA
  [ "$n" -gt 4 ] && ./seed_accounts "$APPDATA/ZorvLauncher" $((n - 4))
  run_once zorv_launcher "rows built" >/dev/null   # warm caches once
  bare="$(mktemp)"; app="$(mktemp)"; before="$(mktemp)"; kinds="bare app"
  [ -n "$BASE" ] && { run_once "$BASE/zorv_launcher" "rows built" >/dev/null; kinds="bare before app"; }
  # The order turns over every round: a program run right after another
  # starts a few ms slower (a launcher timed the same in both places gave
  # 93.5 ms first and 98.5 ms second), so no program keeps the better place.
  for turn in $(seq "$PAIRS"); do
    if [ $((turn % 2)) -eq 1 ]; then
      run_once bare_qt_window "window shown" >>"$bare"
      [ -n "$BASE" ] && run_once "$BASE/zorv_launcher" "rows built" >>"$before"
      run_once zorv_launcher "rows built" >>"$app"
    else
      run_once zorv_launcher "rows built" >>"$app"
      [ -n "$BASE" ] && run_once "$BASE/zorv_launcher" "rows built" >>"$before"
      run_once bare_qt_window "window shown" >>"$bare"
    fi
  done
  for kind in $kinds; do
    f="${!kind}"
    echo "$n $kind $(cut -d' ' -f1 "$f" | median) $(cut -d' ' -f2 "$f" | median) $(cut -d' ' -f3 "$f" | median) $(cut -d' ' -f1 "$f" | quartiles)" >>"$RESULTS"
  done
  rm -f "$bare" "$app" "$before"
done

awk -v pairs="$PAIRS" -v listing="$LISTING" '
  { n = $1; k = $2; ms[n, k] = $3; cpu[n, k] = $4; peak[n, k] = $5; iqr[n, k] = $6; if (!(n in seen)) { seen[n] = 1; order[++c] = n } }
  END {
    printf "medians of %d runs each, taken in turns (start until rows built; bare window: until shown); listing: %s\n", pairs, listing
    printf "%-9s %-15s %10s %15s %8s %9s %8s %10s\n", "accounts", "program", "time ms", "(p25-p75)", "ratio", "cpu ms", "ratio", "peak MB"
    for (i = 1; i <= c; i++) {
      n = order[i]
      printf "%-9s %-15s %10.1f %15s %8s %9.1f %8s %10.1f\n", n, "bare Qt window", ms[n, "bare"], iqr[n, "bare"], "",
             cpu[n, "bare"], "", peak[n, "bare"] / 1024
      if ((n, "before") in ms)
        printf "%-9s %-15s %10.1f %15s %7.2fx %9.1f %7.2fx %10.1f\n", n, "before", ms[n, "before"], iqr[n, "before"],
               ms[n, "before"] / ms[n, "bare"], cpu[n, "before"], cpu[n, "before"] / cpu[n, "bare"], peak[n, "before"] / 1024
      printf "%-9s %-15s %10.1f %15s %7.2fx %9.1f %7.2fx %10.1f\n", n, "zorv_launcher", ms[n, "app"], iqr[n, "app"],
             ms[n, "app"] / ms[n, "bare"], cpu[n, "app"], cpu[n, "app"] / cpu[n, "bare"], peak[n, "app"] / 1024
    }
    if ((4, "app") in ms) {
      goal = 1.3 * ms[4, "bare"] + 50
      printf "goal, 4 accounts: %.1f ms <= 1.3 x %.1f + 50 = %.1f ms: %s\n", ms[4, "app"], ms[4, "bare"], goal, ms[4, "app"] <= goal ? "met" : "NOT met"
    }
    if ((4, "app") in ms && (54, "app") in ms) {
      r = ms[54, "app"] / ms[4, "app"]
      printf "goal, 54 accounts: %.2fx the 4-account time (<= 1.2x): %s\n", r, r <= 1.2 ? "met" : "NOT met"
      printf "goal, 54 accounts: peak %.1f MB (< 40 MB): %s\n", peak[54, "app"] / 1024, peak[54, "app"] / 1024 < 40 ? "met" : "NOT met"
    }
  }' "$RESULTS"
