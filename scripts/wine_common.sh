# Shared by the scripts that run the Windows program from its zip under Wine
# (wine_app_checks.sh, wine_flows.sh) and by wine_sandbox.sh: finding Wine,
# an Xvfb server of their own, the program's environment, unpacking the zip,
# waiting for a window or a text, and the check lines. Sourced; CHECK_LABEL
# names the check lines ("wine flow: NAME: ok").

# wine64_path: Debian's wine64 loader, else the one on PATH; nothing when
# there is none.
wine64_path() {
  local w
  for w in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [ -n "$w" ] && [ -x "$w" ]; then echo "$w"; return 0; fi
  done
  return 1
}

# find_wine LABEL: sets WINE and WINESERVER, or says so and exits.
find_wine() {
  WINE="$(wine64_path)" || { echo "$1: no wine64 found (scripts/deps.sh installs wine and wine64)" >&2; exit 1; }
  WINESERVER="$(dirname "$WINE")/wineserver"
  [ -x "$WINESERVER" ] || WINESERVER="$(command -v wineserver || echo wineserver)"
}

failed=0
pass() { echo "$CHECK_LABEL: $1: ok"; }
fail() {
  echo "$CHECK_LABEL: $1: FAILED${2:+ ($2)}"
  failed=1
}

# start_xvfb DIR [SCREEN]: an Xvfb server of its own (one starts at a time,
# under the lock the X11 tests share; SCREEN by default 1280x1024x24);
# exports DISPLAY, sets XVFB_PID. Fails when it does not start.
start_xvfb() {
  exec 9>/tmp/zorv-x11-tests.lock
  flock 9
  Xvfb -displayfd 8 -nolisten tcp -screen 0 "${2:-1280x1024x24}" 8>"$1/display" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
  flock -u 9
  exec 9>&-
  [ -s "$1/display" ] || return 1
  export DISPLAY=":$(head -n 1 "$1/display")"
}

stop_xvfb() {
  [ -n "${XVFB_PID:-}" ] || return 0
  kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
}

# The environment the Windows program runs in: Qt's own plugins on this
# display, UTF-8 arguments, its start-up moments and log lines on standard
# error (ZORV_TRACE_STARTUP, ZORV_TRACE_LOG).
program_env() {
  unset QT_QPA_PLATFORM QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH WAYLAND_DISPLAY
  export LANG=C.UTF-8 LC_ALL=C.UTF-8 ZORV_TRACE_STARTUP=1 ZORV_TRACE_LOG=1
}

# unpack_zip ZIP DIR: the zip unpacked into DIR; prints the folder that holds
# zorv_launcher.exe.
unpack_zip() {
  local exe
  mkdir -p "$2"
  (cd "$2" && cmake -E tar xf "$1") || return 1
  exe="$(find "$2" -name zorv_launcher.exe | head -n 1)"
  [ -n "$exe" ] || return 1
  dirname "$exe"
}

# wait_for_text FILE TEXT SECONDS: the text (line ends CR LF or LF) is in
# the file.
wait_for_text() {
  local i
  for i in $(seq $(($3 * 10))); do
    [ -f "$1" ] && tr -d '\r' <"$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 1
}

# wait_for_window TITLE SECONDS: prints the visible X window of exactly that
# title.
wait_for_window() {
  local i w pattern
  pattern="^$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|/]/\\&/g')\$"
  for i in $(seq 0 $(($2 * 5))); do
    [ "$i" -eq 0 ] || sleep 0.2
    for w in $(timeout 20 xdotool search --onlyvisible --name "$pattern" 2>/dev/null); do
      [ "$(timeout 20 xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
    done
  done
  return 1
}
