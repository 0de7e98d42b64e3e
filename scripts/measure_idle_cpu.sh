#!/usr/bin/env bash
# Reports the launcher's idle CPU use (per cent of one core) over a period
# (default 30 s) under Xvfb on the sandbox, with the code rain running.
# Usage: scripts/measure_idle_cpu.sh [seconds]   (needs a build in build/)
set -euo pipefail
source "$(dirname "$0")/common.sh"
SECS="${1:-30}"
BIN="$BUILD_DIR/bin"
export ZORV_SANDBOX="$(mktemp -d /tmp/zorv-measure.XXXXXX)"
export ZORV_WINSIM="$BIN/winsim"
export APPDATA="$("$ZORV_WINSIM" appdata)"
DISPLAY_NUM=":$((RANDOM % 400 + 100))"
Xvfb "$DISPLAY_NUM" -screen 0 1280x1024x24 >/dev/null 2>&1 &
XVFB=$!
trap 'kill $APP $XVFB 2>/dev/null || true; rm -rf "$ZORV_SANDBOX"' EXIT
sleep 1
export DISPLAY="$DISPLAY_NUM"
cd "$BIN"
./zorv_launcher 2>/dev/null &
APP=$!
sleep 3  # past start-up and the first list load
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
HZ=$(getconf CLK_TCK)
a=$(ticks $APP); xa=$(ticks $XVFB)
sleep "$SECS"
b=$(ticks $APP); xb=$(ticks $XVFB)
awk -v a="$a" -v b="$b" -v xa="$xa" -v xb="$xb" -v hz="$HZ" -v s="$SECS" 'BEGIN {
  printf "launcher idle CPU over %d s: %.2f %% of one core (X server: %.2f %%)\n", s, (b-a)/hz/s*100, (xb-xa)/hz/s*100 }'
