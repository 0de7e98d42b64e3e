#!/usr/bin/env bash
# Reports the launcher's start-up figures on the sandbox under Xvfb: time to
# the window shown, time to the account rows built, and resident memory then.
# Usage: scripts/measure_startup.sh [runs]   (needs a build in build/)
set -euo pipefail
source "$(dirname "$0")/common.sh"
RUNS="${1:-5}"
BIN="$BUILD_DIR/bin"
export ZORV_SANDBOX="$(mktemp -d /tmp/zorv-measure.XXXXXX)"
trap 'kill $XVFB 2>/dev/null || true; rm -rf "$ZORV_SANDBOX"' EXIT
export ZORV_WINSIM="$BIN/winsim"
export APPDATA="$("$ZORV_WINSIM" appdata)"
DISPLAY_NUM=":$((RANDOM % 400 + 100))"
Xvfb "$DISPLAY_NUM" -screen 0 1280x1024x24 >/dev/null 2>&1 &
XVFB=$!
sleep 1
export DISPLAY="$DISPLAY_NUM" ZORV_TRACE_STARTUP=1
cd "$BIN"
for i in $(seq "$RUNS"); do
  log="$(mktemp)"
  ./zorv_launcher 2>"$log" &
  pid=$!
  for _ in $(seq 200); do grep -q "rows built" "$log" && break; sleep 0.05; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  grep '^startup:' "$log" | sed "s/^/run $i: /"
  rm -f "$log"
done
