#!/usr/bin/env bash
# Takes the picture of the main window that the README shows: the launcher
# built here, on a fresh sandbox with its demo accounts, under an Xvfb server
# of its own, photographed once its live rows are built and the code rain has
# run for a moment. Writes docs/images/main_window.png (or the path given).
# Usage: scripts/screenshot.sh [out.png]
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$ROOT/scripts/powershell.sh"
"$ROOT/scripts/deps.sh"
ensure_powershell
TARGETS="zorv_launcher winsim zorv_assets" configure_and_build
OUT="${1:-$ROOT/docs/images/main_window.png}"
WORK="$(mktemp -d /tmp/zorv-screenshot.XXXXXX)"
XVFB_PID=""
LAUNCHER_PID=""
cleanup() {
  [ -z "$LAUNCHER_PID" ] || kill "$LAUNCHER_PID" 2>/dev/null || true
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
Xvfb -displayfd 8 -nolisten tcp -screen 0 1280x1024x24 8>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$WORK/display")"
export ZORV_SANDBOX="$WORK/sandbox" ZORV_WINSIM="$BUILD_DIR/bin/winsim" ZORV_TRACE_STARTUP=1
APPDATA="$("$ZORV_WINSIM" appdata)"
export APPDATA
(cd "$BUILD_DIR/bin" && exec ./zorv_launcher) 2>"$WORK/trace" &
LAUNCHER_PID=$!
# The live rows when the program names them, else its one "rows built".
for _ in $(seq 300); do
  grep -q 'startup: live rows built' "$WORK/trace" && break
  grep -q 'startup: rows built' "$WORK/trace" && ! grep -q 'kept' "$WORK/trace" && break
  sleep 0.1
done
grep -q 'rows built' "$WORK/trace" || { echo "screenshot: the launcher built no rows" >&2; cat "$WORK/trace" >&2; exit 1; }
sleep 2  # the rain's first columns
WINDOW="$(xdotool search --sync --onlyvisible --name 'Zorv Services' | head -n 1)"
mkdir -p "$(dirname "$OUT")"
import -window "$WINDOW" "$OUT"
echo "screenshot: $OUT ($(identify -format '%wx%h' "$OUT"))"
