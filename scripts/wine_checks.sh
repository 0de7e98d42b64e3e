#!/usr/bin/env bash
# Runs the checks of the Win32 backends (zorv_win_checks.exe, cross-compiled
# by scripts/cross_win.sh) under Wine in a throw-away prefix: once in an
# English and once in an Arabic locale (compiled with localedef into a
# private folder; nothing system-wide changes), the keyboard part under an
# Xvfb server of its own. Fails when a check fails.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${ZORV_WIN_BUILD_DIR:-$ROOT/build-win}"
EXE="$OUT/zorv_win_checks.exe"
[ -f "$EXE" ] || { echo "wine checks: $EXE is missing (run scripts/cross_win.sh)" >&2; exit 1; }

source "$ROOT/scripts/wine_common.sh"
find_wine "wine checks"

TMP="$(mktemp -d /tmp/zorv-wine.XXXXXX)"
XVFB_PID=""
cleanup() {
  WINEPREFIX="$TMP/prefix" "$WINESERVER" -k >/dev/null 2>&1 || true
  WINEPREFIX="$TMP/routing-prefix" "$WINESERVER" -k >/dev/null 2>&1 || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$TMP"
}
trap cleanup EXIT

export WINEPREFIX="$TMP/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer prompts: the checks need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# The HTTP checks talk to servers of their own on 127.0.0.1; Wine's WinHTTP
# would send them to a proxy named in the environment.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

mkdir -p "$TMP/locale"
localedef -i ar_EG -f UTF-8 "$TMP/locale/ar_EG.UTF-8" >/dev/null 2>&1 ||
  [ -f "$TMP/locale/ar_EG.UTF-8/LC_CTYPE" ] || { echo "wine checks: localedef ar_EG failed" >&2; exit 1; }

timeout 120 "$WINE" wineboot -i >/dev/null 2>&1 || { echo "wine checks: wineboot failed" >&2; exit 1; }

failed=0
# attempt LOG [VAR=VALUE ...] -- [ARGS ...]: one run of the checks; true when all passed.
attempt() {
  local log="$1"; shift
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  local rc=0
  env "${envs[@]}" timeout 120 "${RUN_WINE[@]}" "$EXE" "$@" >"$log.raw" 2>&1 || rc=$?
  tr -d '\r' <"$log.raw" >"$log"
  echo "exit status $rc" >>"$log"
  [ "$rc" -eq 0 ] && grep -q ' checks, 0 failed$' "$log"
}
# refusals LOG: the lines of a run that show Wine refusing a process start
# (error 1359, which Wine on a busy machine now and then gives for a start
# that is fine); nothing when there are none.
refusals() { grep -E '\berror 1359\b' "$1" || true; }
# run LABEL [VAR=VALUE ...] -- [ARGS ...]. A failed run is repeated once, and
# only when Wine refused a process start in it: any other failure is a fault
# to see, which a second run must not hide. Not even then when the engine
# itself put text out of order while the same typing without it came through
# exactly. Every repeat is told, with the refusal that caused it.
run() {
  local label="$1"; shift
  if attempt "$TMP/$label.log" "$@"; then
    echo "wine checks ($label): $(grep ' checks, ' "$TMP/$label.log")"
    grep '^figure: ' "$TMP/$label.log" | sed 's/^/  /' || true
    return
  fi
  echo "wine checks ($label): FAILED:"
  grep -v '^ok ' "$TMP/$label.log" | sed 's/^/  /'
  local refused
  refused="$(refusals "$TMP/$label.log")"
  if [ -z "$refused" ] ||
     { grep -q '^FAIL text typed around expansions comes out in order' "$TMP/$label.log" &&
       ! grep -q '^FAIL without the engine' "$TMP/$label.log"; }; then
    failed=1
    return
  fi
  echo "wine checks ($label): Wine refused a process start (error 1359); repeating the run once:"
  printf '%s\n' "$refused" | sed 's/^/  /'
  if attempt "$TMP/$label.again.log" "$@"; then
    echo "wine checks ($label): passed on the repeat: $(grep ' checks, ' "$TMP/$label.again.log")"
  else
    echo "wine checks ($label): FAILED on the repeat too:"
    grep -v '^ok ' "$TMP/$label.again.log" | sed 's/^/  /'
    failed=1
  fi
}

RUN_WINE=("$WINE")
ENGLISH=(LANG=C.UTF-8 LC_ALL=C.UTF-8)
ARABIC=(LOCPATH="$TMP/locale" LANG=ar_EG.UTF-8 LC_ALL=ar_EG.UTF-8 ZORV_CHECK_LOCALE=ar)
run english "${ENGLISH[@]}" --
run arabic "${ARABIC[@]}" --

# The keyboard part needs a desktop: an Xvfb of its own, on a display number
# it picks itself (started one at a time with the X11 test programs). The
# Wine session of the parts before has no display; it ends first, so that
# the next one starts its desktop on the server.
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w >/dev/null 2>&1 || true
if command -v Xvfb >/dev/null; then
  # Only the keyboard runs get the display: the parts after it run without.
  display=""
  if start_xvfb "$TMP" 1024x768x24; then display="$DISPLAY"; fi
  unset DISPLAY
  if [ -z "$display" ]; then
    echo "wine checks (keyboard): FAILED (Xvfb did not start)"
    failed=1
  else
    run keyboard-english DISPLAY="$display" "${ENGLISH[@]}" -- --keyboard
    run keyboard-arabic DISPLAY="$display" "${ARABIC[@]}" -- --keyboard
  fi
else
  echo "wine checks (keyboard): FAILED (Xvfb is missing)"
  failed=1
fi

# The console tools of a sandbox prefix (scripts/wine_sandbox.sh), with a
# recorder (tests/wine/tool_echo.sh) in winsim's place: each reaches the
# Linux side with its arguments, input, output and exit status unchanged.
"$WINESERVER" -k >/dev/null 2>&1 || true
if ZORV_SANDBOX="$TMP/routing-sandbox" "$ROOT/scripts/wine_sandbox.sh" make \
  --winsim "${ZORV_BUILD_DIR:-$ROOT/build}/bin/winsim" --bridge "$OUT/zorv_tool_bridge.exe" \
  --tool-target "$ROOT/tests/wine/tool_echo.sh" "$TMP/routing-prefix" >/dev/null; then
  RUN_WINE=("$ROOT/scripts/wine_sandbox.sh" run "$TMP/routing-prefix")
  run routing ZORV_SANDBOX="$TMP/routing-sandbox" "${ENGLISH[@]}" -- --routing
else
  echo "wine checks (routing): FAILED (the sandbox prefix could not be made)"
  failed=1
fi

exit "$failed"
