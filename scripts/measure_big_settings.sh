#!/usr/bin/env bash
# What a huge settings file costs the launcher's start: the launcher runs on
# the sandbox under Xvfb until its account rows are built, once with no
# settings file and once with a zorv_settings.json of SIZE_MB megabytes in
# the application-data folder (made afresh for every run: the launcher sets
# a damaged one aside). Prints the medians of the time to the rows and of
# the peak resident memory, and the differences, against the goals: the
# window is not held (the rows come no later than 100 ms after those of the
# start without the file) and memory grows by less than 20 MB.
# Usage: scripts/measure_big_settings.sh [runs] [size_mb]   (default 5, 200)
set -euo pipefail
source "$(dirname "$0")/common.sh"
RUNS="${1:-5}"
SIZE_MB="${2:-200}"
BIN="$BUILD_DIR/bin"
for p in zorv_launcher winsim; do
  [ -x "$BIN/$p" ] || { echo "measure_big_settings: $BIN/$p is missing (build the project first)" >&2; exit 1; }
done
export ZORV_WINSIM="$BIN/winsim" ZORV_PWSH="" ZORV_TRACE_STARTUP=1
DISPLAY_NUM=":$((RANDOM % 400 + 100))"
Xvfb "$DISPLAY_NUM" -screen 0 1280x1024x24 >/dev/null 2>&1 &
XVFB=$!
export ZORV_SANDBOX="$(mktemp -d /tmp/zorv-bigsettings.XXXXXX)"
trap 'kill $XVFB 2>/dev/null || true; rm -rf "$ZORV_SANDBOX"' EXIT
sleep 1
export DISPLAY="$DISPLAY_NUM"
APPDATA="$("$ZORV_WINSIM" appdata)"
export APPDATA
SETTINGS="$APPDATA/ZorvLauncher/zorv_settings.json"
mkdir -p "$APPDATA/ZorvLauncher"

# "ms peak_kB" of one start until its rows are built.
run_once() {
  local log t0 pid line
  log="$(mktemp)"
  t0=$EPOCHREALTIME
  "$BIN/zorv_launcher" 2>"$log" &
  pid=$!
  for _ in $(seq 1000); do grep -q "startup: rows built" "$log" && break; sleep 0.02; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  line="$(grep "startup: rows built" "$log" || true)"
  rm -f "$log"
  [ -n "$line" ] || { echo "measure_big_settings: the launcher never built its rows" >&2; exit 1; }
  awk -v t0="$t0" -v l="$line" 'BEGIN {
    n = split(l, f, /[ ,]+/)
    for (i = 1; i <= n; i++) { if (f[i] == "wall") w = f[i+1]; if (f[i] == "peak") p = f[i+1] }
    printf "%.1f %d\n", w - t0 * 1000, p }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

plain="$(mktemp)"; big="$(mktemp)"
run_once >/dev/null  # warm caches once
for _ in $(seq "$RUNS"); do
  rm -f "$SETTINGS" "$SETTINGS".damaged*
  run_once >>"$plain"
  # A settings file that starts well and goes on for SIZE_MB megabytes.
  { printf '{"community_link_1": "https://example.com/", "x": "'; head -c "$((SIZE_MB * 1024 * 1024))" /dev/zero | tr '\0' 'x'; printf '"}'; } >"$SETTINGS"
  run_once >>"$big"
  [ -e "$SETTINGS.damaged" ] || { echo "measure_big_settings: the huge settings file was not set aside" >&2; exit 1; }
done
rm -f "$SETTINGS" "$SETTINGS".damaged*
pm="$(cut -d' ' -f1 "$plain" | median)"; pk="$(cut -d' ' -f2 "$plain" | median)"
bm="$(cut -d' ' -f1 "$big" | median)"; bk="$(cut -d' ' -f2 "$big" | median)"
rm -f "$plain" "$big"
awk -v pm="$pm" -v pk="$pk" -v bm="$bm" -v bk="$bk" -v size="$SIZE_MB" 'BEGIN {
  printf "no settings file:        rows after %7.1f ms, peak %6.1f MB\n", pm, pk / 1024
  printf "%d MB settings file:     rows after %7.1f ms, peak %6.1f MB\n", size, bm, bk / 1024
  dt = bm - pm; dk = (bk - pk) / 1024
  printf "difference: %+.1f ms (goal: at most +100 ms), %+.1f MB (goal: under +20 MB)\n", dt, dk
  exit !(dt <= 100 && dk < 20) }'
