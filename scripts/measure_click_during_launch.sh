#!/usr/bin/env bash
# Reports how fast the launcher's window answers a click while a RuneLite
# launch runs its live checks against a slow process listing: every
# `tasklist` of the sandbox takes SECONDS (6 by default). It starts
# `--launch skiller01`, types the demo password, clicks the footer's "Menu"
# during the checks and prints the time until the Menu window is mapped.
# Usage: scripts/measure_click_during_launch.sh [seconds]   (needs a build in build/ and xdotool)
set -euo pipefail
source "$(dirname "$0")/common.sh"
SLOW="${1:-6}"
BIN="$BUILD_DIR/bin"
export ZORV_SANDBOX="$(mktemp -d /tmp/zorv-measure.XXXXXX)"
WRAP="$ZORV_SANDBOX/slow-winsim"
trap 'kill $APP $XVFB 2>/dev/null || true; rm -rf "$ZORV_SANDBOX"' EXIT
printf '#!/bin/sh\ncase "$1" in tasklist|tasklist.exe|*\\\\tasklist.exe) sleep %s ;; esac\nexec "%s" "$@"\n' \
  "$SLOW" "$BIN/winsim" >"$WRAP"
chmod +x "$WRAP"
export APPDATA="$("$BIN/winsim" appdata)"
export ZORV_WINSIM="$WRAP"
DISPLAY_NUM=":$((RANDOM % 400 + 100))"
Xvfb "$DISPLAY_NUM" -screen 0 1280x1024x24 >/dev/null 2>&1 &
XVFB=$!
APP=
sleep 1
export DISPLAY="$DISPLAY_NUM"
"$BIN/zorv_launcher" --launch skiller01 >/dev/null 2>&1 &
APP=$!
dialog="$(xdotool search --sync --name '^Password Required$' | head -1)"
xdotool windowfocus --sync "$dialog"; sleep 0.3; xdotool type --delay 20 demo123
xdotool key Return
sleep 1  # the password check is done; the census is now sleeping
main="$(xdotool search --name '^Zorv Services - Jagex Launcher$' | head -1)"
eval "$(xdotool getwindowgeometry --shell "$main")"
start=$(date +%s.%N)
xdotool mousemove "$((X + 25))" "$((Y + HEIGHT - 18))" click 1
xdotool search --sync --name 'Zorv — Menu' >/dev/null
end=$(date +%s.%N)
printf 'Menu window after a click during the live checks (listing %ss): %.0f ms\n' "$SLOW" \
  "$(awk -v a="$start" -v b="$end" "BEGIN { print (b - a) * 1000 }")"
