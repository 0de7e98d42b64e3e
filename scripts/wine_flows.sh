#!/usr/bin/env bash
# Runs the account flows on the Windows build of the launcher
# (dist/zorv-launcher-windows-x64.zip) under Wine, against a sandbox of its
# own: the program is unpacked onto the sandbox's drive C: and started in a
# sandbox Wine prefix (scripts/wine_sandbox.sh), whose console tools lead to
# winsim (build/bin/winsim), on an Xvfb server of its own. Checks that the
# accounts are listed; that a new account (an apostrophe, Arabic) is
# created, gets RuneLite installed and its profile provisioned; that a launch
# handed over by a second start, with the demo password typed at once (no
# click into its dialog), starts the stand-in client owned by the account and
# writes its sticky lock; that a wrong password starts nothing; that the
# guard ends a second client of the account with one alert to a local
# webhook (WinHTTP); that a row's Dink chip types Enter, "::dinkimport" and
# Enter into the account's client (a Windows stand-in window under Wine)
# with the import text on the clipboard, and logs "[OK]"; that the removal
# dialog removes an account's user and
# its sign-in hiding value and leaves the type store; that a row's rename
# chip renames its user (name and full name), moves its hiding value and
# carries its type over; and that closing the window leaves the clean-up
# running.
# Fails when a check fails (the run is repeated once only when Wine refused
# a process start in it, error 1359).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
ZIP="${1:-$ROOT/dist/zorv-launcher-windows-x64.zip}"
LINUX_BIN="${ZORV_BUILD_DIR:-$ROOT/build}/bin"
WINSIM="$LINUX_BIN/winsim"
BRIDGE="${ZORV_WIN_BUILD_DIR:-$ROOT/build-win}/zorv_tool_bridge.exe"
TITLE="Zorv Services - Jagex Launcher"
CHECK_LABEL="wine flow"
source "$ROOT/scripts/wine_common.sh"

[ -f "$ZIP" ] || { echo "wine flows: $ZIP is missing (run scripts/build_windows.sh)" >&2; exit 1; }
[ -x "$WINSIM" ] || { echo "wine flows: $WINSIM is missing" >&2; exit 1; }
[ -f "$BRIDGE" ] || { echo "wine flows: $BRIDGE is missing (run scripts/cross_win.sh)" >&2; exit 1; }
find_wine "wine flows"

TMP="$(mktemp -d /tmp/zorv-wine-flows.XXXXXX)"
export ZORV_SANDBOX="$TMP/sandbox"
PREFIX="$TMP/prefix"
HOOK_PID=""
APP_PID=""
# Every process that works for this sandbox (winsim, its stand-in clients,
# the clean-up) has it in its environment.
end_sandbox_processes() {
  local p
  for p in /proc/[0-9]*; do
    grep -qsaF "ZORV_SANDBOX=$ZORV_SANDBOX" "$p/environ" 2>/dev/null && kill "${p#/proc/}" 2>/dev/null
  done
  return 0
}
cleanup() {
  set +e
  WINEPREFIX="$PREFIX" "$WINESERVER" -k >/dev/null 2>&1 || true
  end_sandbox_processes
  [ -n "$HOOK_PID" ] && kill "$HOOK_PID" 2>/dev/null
  stop_xvfb
  # A process ended a moment ago may still be writing into the folder.
  rm -rf "$TMP" 2>/dev/null || { sleep 1; end_sandbox_processes; sleep 1; rm -rf "$TMP"; }
  set -e
}
trap cleanup EXIT

# Wine on a busy machine now and then refuses a process start that is fine
# (error 1359): a run that failed with such a refusal in the program's output
# is repeated once, afresh, and says so with the refusal's lines. Any other
# failure is not repeated.
ARGS=("$@")
refusals() {
  cat "$TMP/app.out" "$TMP/app.err" "$TMP/launch.out" 2>/dev/null | tr -d '\r' | grep -aE '\berror 1359\b' || true
}
finish() {
  if [ "$failed" -ne 0 ] && [ -z "${ZORV_WINE_FLOWS_AGAIN:-}" ]; then
    local refused
    refused="$(refusals)"
    if [ -n "$refused" ]; then
      echo "wine flows: Wine refused a process start (error 1359); the whole run once more:"
      printf '%s\n' "$refused" | sed 's/^/  /'
      cleanup
      trap - EXIT
      ZORV_WINE_FLOWS_AGAIN=1 exec "$0" "${ARGS[@]}"
    fi
  fi
  [ "$failed" -ne 0 ] && [ -n "${ZORV_WINE_FLOWS_AGAIN:-}" ] && echo "wine flows: FAILED on the repeat too"
  exit "$failed"
}
x() { timeout 20 xdotool "$@" 2>/dev/null; }
clients_of() { "$WINSIM" client list | awk -F'\t' -v u="$1" '$3 == u { print $1 }'; }
count_clients() { clients_of "$1" | wc -l; }
# has_clients NAME N: NAME has exactly N stand-in clients.
has_clients() { [ "$(count_clients "$1")" -eq "$2" ]; }
locks() { grep -qs "\"pid\": *$2\b" "$STICKY/$1.json"; }
# until SECONDS COMMAND...: true as soon as the command is.
until_true() {
  local s="$1"; shift
  local i
  for i in $(seq $((s * 2))); do
    "$@" && return 0
    sleep 0.5
  done
  return 1
}
sandbox() { "$ROOT/scripts/wine_sandbox.sh" "$@"; }
# shot WINDOW NAME: a screenshot of the window as $TMP/NAME.png.
shot() { timeout 20 import -window "$1" "$TMP/$2.png" 2>/dev/null; }
# colour_at IMAGE COLOUR [WxH+X+Y]: the middle "X Y" of the pixels of that
# colour (within the part given), in the image's coordinates; fails when
# there are none.
colour_at() {
  local g w h x0 y0 cx=0 cy=0
  [ -n "${3:-}" ] && { cx="${3#*+}"; cy="${cx#*+}"; cx="${cx%%+*}"; }
  g="$(convert "$1" ${3:+-crop "$3" +repage} -fuzz 6% -fill black +opaque "$2" -format '%@' info: 2>/dev/null)" || return 1
  IFS='x+' read -r w h x0 y0 <<<"$g"
  [ "${w:-0}" -ge 6 ] && [ "${h:-0}" -ge 6 ] || return 1
  echo "$((cx + x0 + w / 2)) $((cy + y0 + h / 2))"
}

start_xvfb "$TMP" || { fail "Xvfb" "it did not start"; finish; }
# The Arabic letter of the new account's name on a spare keycode before Wine
# reads the keyboard: xdotool would otherwise remap a scratch keycode for
# each letter and back, and under load a letter now and then got lost in it.
# Wine gives every letter off its layout one and the same character (tried:
# three letters on three keycodes all came out as the first), so the name's
# Arabic is that one letter, repeated.
xmodmap -e "keycode 93 = Arabic_ain" || { fail "Xvfb" "xmodmap could not map the name's letter"; finish; }
program_env
x mousemove 1270 1010 || true

# The prefix (its wineboot without a display), then the program on drive C:
# as an installation would put it, with the sandbox's stand-in installer and
# a webhook on a local server.
sandbox make --winsim "$WINSIM" --bridge "$BRIDGE" "$PREFIX" >/dev/null || { fail "the sandbox prefix"; finish; }
# Wine links the user's Desktop to the host's home folder: the sandbox's is
# a folder of its own, so that no shortcut lands in the host's home.
for d in "$ZORV_SANDBOX"/C/Users/*/Desktop; do
  if [ -L "$d" ]; then rm -f "$d" && mkdir -p "$d"; fi
done
APPDIR="$ZORV_SANDBOX/C/Program Files/Zorv Launcher"
mkdir -p "$APPDIR"
unpacked="$(unpack_zip "$ZIP" "$TMP/zip")" || { fail "unpack" "no zorv_launcher.exe in $ZIP"; finish; }
cp -r "$unpacked"/. "$APPDIR/"
cp "$ROOT/assets/RuneLiteSetup.exe" "$APPDIR/"
EXE='C:\Program Files\Zorv Launcher\zorv_launcher.exe'

python3 - "$TMP/hook.port" "$TMP/hook.log" <<'EOF' &
import http.server, sys
port_file, log = sys.argv[1], sys.argv[2]
class Hook(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length') or 0))
        with open(log, 'ab') as f:
            f.write(self.path.encode() + b' ' + body.replace(b'\n', b' ') + b'\n')
        self.send_response(204)
        self.end_headers()
    def log_message(self, *a):
        pass
s = http.server.HTTPServer(('127.0.0.1', 0), Hook)
open(port_file, 'w').write(str(s.server_port))
s.serve_forever()
EOF
HOOK_PID=$!
until_true 10 test -s "$TMP/hook.port" || { fail "webhook server"; finish; }
printf '{"webhook_url": "http://127.0.0.1:%s/hook"}\n' "$(cat "$TMP/hook.port")" >"$APPDIR/zorv_settings.json"
touch "$TMP/hook.log"
APPDATA_HOST="$("$WINSIM" appdata)"
STICKY="$APPDATA_HOST/ZorvLauncher/rl_sticky"
# A client started here is one of the prefix's Windows stand-ins, as the
# program's launches start.
start_client() { sandbox winsim "$PREFIX" client start --user "$1" --image RuneLite.exe; }

# ---- the listing -------------------------------------------------------------
(sandbox run "$PREFIX" "$EXE" >"$TMP/app.out" 2>"$TMP/app.err") &
APP_PID=$!
if wait_for_text "$TMP/app.err" "rows built" 120 && win="$(wait_for_window "$TITLE" 30)"; then
  # The account rows' names are drawn in the list's link colour and the first
  # box's heading in its accent: an empty list (a listing that failed) has
  # neither, and rows laid out wrong (names squeezed to "▶ …", rows too tall,
  # the list wider than the window with its headings out of view) show few
  # names and no heading.
  # A first start in a new prefix may paint late: look again for up to 15 s.
  names=0
  heading=0
  for _ in 1 2 3 4 5 6 7 8; do
    sleep 2
    timeout 20 import -window "$win" "$TMP/list.png" 2>/dev/null || true
    names="$(convert "$TMP/list.png" -crop 400x190+28+640 +repage -fuzz 12% -fill black +opaque '#00C3FF' \
      -fill white -opaque '#00C3FF' -format '%[fx:int(mean*w*h)]' info: 2>/dev/null || echo 0)"
    heading="$(convert "$TMP/list.png" -crop 400x40+28+615 +repage -fuzz 8% -fill black +opaque '#21FFD0' \
      -fill white -opaque '#21FFD0' -format '%[fx:int(mean*w*h)]' info: 2>/dev/null || echo 0)"
    [ "$names" -gt 600 ] && [ "$heading" -gt 300 ] && break
  done
  if [ "$names" -gt 600 ] && [ "$heading" -gt 300 ]; then
    pass "the window lists the accounts in their boxes ($names pixels of row names, $heading of the heading)"
  else
    mkdir -p "$ROOT/build-windows" && cp "$TMP/list.png" "$ROOT/build-windows/wine-flows-list.png"
    fail "the window lists the accounts in their boxes" \
      "$names pixels of row names, $heading of the heading; screenshot in build-windows/wine-flows-list.png"
  fi
else
  fail "the window lists the accounts" "$(tr -d '\r' <"$TMP/app.err" | tail -n 5)"
  finish
fi

# type_password TEXT: into the password dialog of the running launcher.
type_password() {
  local dialog
  dialog="$(wait_for_window "Password Required" 60)" || return 1
  sleep 1
  x mousemove --window "$dialog" 170 73 click 1
  sleep 0.5
  x type --delay 60 "$1"
  sleep 0.5
  x key Return
}
# type_password_at_once TEXT: typed as soon as the password dialog shows,
# without a click into it: the running launcher, handed a launch, gives the
# dialog's field the keyboard itself.
type_password_at_once() {
  wait_for_window "Password Required" 60 >/dev/null || return 1
  sleep 1
  x type --delay 60 "$1"
  sleep 0.5
  x key Return
}
# launch NAME: as a desktop shortcut does, handed over to the running one.
launch() { timeout 60 "$ROOT/scripts/wine_sandbox.sh" run "$PREFIX" "$EXE" --launch "$1" >>"$TMP/launch.out" 2>&1; }

# ---- the test alert ----------------------------------------------------------
if timeout 60 "$ROOT/scripts/wine_sandbox.sh" run "$PREFIX" "$EXE" --test-alert >"$TMP/test-alert.out" 2>&1 &&
  tr -d '\r' <"$TMP/test-alert.out" | grep -qx 'Test alert: HTTP 204' &&
  grep -qF '"content":"Zorv Launcher test alert"' "$TMP/hook.log"; then
  pass "--test-alert posts the test message through WinHTTP and prints the webhook's answer"
else
  fail "--test-alert" "$(tr -d '\r' <"$TMP/test-alert.out" | tail -n 2); $(grep -c 'test alert' "$TMP/hook.log" || true) posts"
fi

# ---- a desktop shortcut ------------------------------------------------------
# desktop_lnk FILE: the shortcut file on the administrator's desktop (the
# Wine user's Desktop folder on the sandbox's drive C:).
desktop_lnk() { find "$ZORV_SANDBOX/C/Users" -maxdepth 3 -path '*/Desktop/*' -name "$1" 2>/dev/null | head -n 1; }
# lnk_starts FILE NAME: the shortcut starts the program with --launch "NAME",
# in its folder, described as starting NAME (its UTF-16 strings).
lnk_starts() {
  python3 - "$1" "$2" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
name = sys.argv[2]
want = ['--launch "%s"' % name, 'C:\\Program Files\\Zorv Launcher', 'Start %s with Zorv Launcher' % name]
missing = [w for w in want if w.encode('utf-16-le') not in data]
if data[:4] != b'\x4c\x00\x00\x00' or missing:
    print('not a shortcut that has %r' % missing)
    sys.exit(1)
EOF
}
why=""
if timeout 60 "$ROOT/scripts/wine_sandbox.sh" run "$PREFIX" "$EXE" --create-shortcut skiller01 >"$TMP/shortcut.out" 2>&1 &&
  lnk="$(desktop_lnk skiller01.lnk)" && [ -n "$lnk" ] && why="$(lnk_starts "$lnk" skiller01)"; then
  pass "--create-shortcut skiller01 puts its shortcut on the desktop, starting the program with --launch"
  rm -f "$lnk"
else
  fail "--create-shortcut skiller01 puts its shortcut on the desktop" "${why:-$(tr -d '\r' <"$TMP/shortcut.out" | tail -n 3)}"
fi

# ---- a new account -------------------------------------------------------------
# Its Arabic letter has a keycode of its own (see xmodmap above).
NEW_NAME="O'Hara ععع"
x mousemove --window "$win" 229 535 click 1
if dialog="$(wait_for_window "Create New Account" 30)"; then
  sleep 1
  x mousemove --window "$dialog" 180 60 click 1
  sleep 0.3
  x type --delay 80 "$NEW_NAME"
  x mousemove --window "$dialog" 180 131 click 1
  sleep 0.3
  x type --delay 60 "Pa55 word"
  x mousemove --window "$dialog" 86 224 click 1
  sleep 0.3
  x mousemove --window "$dialog" 180 274 click 1
  if box="$(wait_for_window "Success" 90)"; then
    pass "the new account '$NEW_NAME' is created"
    x key --window "$box" Return || true
  else
    fail "the new account is created" "$("$WINSIM" state | grep -c "O'Hara" || true) matches in the machine"
  fi
  home="$ZORV_SANDBOX/C/Users/$NEW_NAME"
  user_made() { "$WINSIM" state | grep -qF "\"full_name\": \"$NEW_NAME\""; }
  installed() { [ -f "$home/AppData/Local/RuneLite/RuneLite.exe" ]; }
  provisioned() { [ -f "$home/.runelite/profiles2/profiles.json" ]; }
  typed() { grep -qF "\"O'Hara \\u0639\\u0639\\u0639\": \"RuneLite\"" "$APPDATA_HOST/ZorvLauncher/accounts_types.json"; }
  until_true 30 user_made && pass "its Windows user has the name as its full name" || fail "its Windows user"
  until_true 60 installed && pass "RuneLite is installed for it" || fail "RuneLite is installed for it"
  until_true 60 provisioned && pass "its RuneLite profile is provisioned" || fail "its RuneLite profile is provisioned"
  until_true 10 typed && pass "its type is recorded as RuneLite" ||
    fail "its type is recorded" "$(cat "$APPDATA_HOST/ZorvLauncher/accounts_types.json")"
else
  fail "the Create New Account dialog opens"
fi

# ---- a launch with the demo password -----------------------------------------
launch skiller01 || true
type_password_at_once demo123 || fail "the password dialog opens for skiller01"
if until_true 60 has_clients skiller01 1; then
  pid="$(clients_of skiller01)"
  pass "the launch starts skiller01's client (pid $pid)"
  if until_true 30 locks skiller01 "$pid"; then
    pass "its sticky lock names it"
  else
    fail "its sticky lock names it" "$(cat "$STICKY/skiller01.json" 2>/dev/null || echo 'no lock')"
  fi
else
  fail "the launch starts skiller01's client" "$("$WINSIM" client list)"
fi

# ---- a wrong password --------------------------------------------------------
launch "Bank Mule" || true
type_password "not-the-password" || fail "the password dialog opens for Bank Mule"
sleep 8
# Whatever box says so is closed.
for t in "Launch failed" "Error" "RuneLite launch failed"; do
  w="$(wait_for_window "$t" 1 || true)"
  [ -n "$w" ] && x key --window "$w" Return
done
[ -z "$(clients_of "Bank Mule")" ] && pass "a wrong password starts nothing" ||
  fail "a wrong password starts nothing" "$("$WINSIM" client list)"

# ---- the guard: a second client of skiller01 ---------------------------------
keep="$(clients_of skiller01 | head -n 1)"
second="$(start_client skiller01 || true)"
# Both are Windows windows under Wine: each is recorded with the host
# process that runs it beside the Windows id the tools show (read at once,
# before the guard ends the second).
windows_clients() { "$WINSIM" state | python3 -c 'import json, sys; ids = set(sys.argv[1:]); ps = [p for p in json.load(sys.stdin)["processes"] if str(p["pid"]) in ids]; sys.exit(0 if len(ps) == len(ids) and all(p.get("host_pid", p["pid"]) != p["pid"] for p in ps) else 1)' "$@"; }
windows_clients "$keep" "$second" && pass "skiller01's two clients are Windows stand-ins under Wine ($keep, $second)" ||
  fail "skiller01's clients are Windows stand-ins" "$("$WINSIM" state | python3 -c 'import json, sys; print(json.load(sys.stdin)["processes"])')"
until_true 10 has_clients skiller01 2 || true
if until_true 90 has_clients skiller01 1; then
  [ "$(clients_of skiller01)" = "$keep" ] && pass "the guard ends the second client and keeps the locked one" ||
    fail "the guard keeps the locked client" "left: $(clients_of skiller01), locked: $keep"
else
  fail "the guard ends the second client" "$("$WINSIM" client list)"
fi
sleep 3
alerts="$(grep -c 'RuneLite Duplicate Stopped' "$TMP/hook.log" || true)"
[ "$alerts" -eq 1 ] && pass "one alert reaches the webhook" || fail "one alert reaches the webhook" "$alerts alerts"

# ---- the Dink import ---------------------------------------------------------
# skiller01 is the last row of the list (the list is scrolled to its end);
# the Dink chip is the middle one of the row's three (its glyph, an emoji,
# is not drawn under Wine: it is found between the rename and folder chips,
# which are drawn in the chips' colour).
LIST="400x210+20+610"
# chips_bbox IMAGE [WxH+X+Y]: sets bw bh bx by to the box of the chips'
# colour in that part of the image.
chips_bbox() {
  local g
  g="$(convert "$1" -crop "${2:-$LIST}" +repage -fuzz 6% -fill black +opaque '#4fa3c8' -format '%@' info:)" || return 1
  IFS='x+' read -r bw bh bx by <<<"$g"
  [ "${bw:-0}" -ge 6 ] && [ "${bh:-0}" -ge 6 ]
}
# last_row_dink_chip: dink_at, the middle of the last row's chips, once it
# is the same on two screenshots (the list stands still).
last_row_dink_chip() {
  local bw bh bx by bottom at
  shot "$win" rows && chips_bbox "$TMP/rows.png" || return 1
  bottom=$((610 + by + bh))
  chips_bbox "$TMP/rows.png" "400x24+20+$((bottom - 24))" || return 1
  at="$((20 + bx + bw / 2)) $((bottom - 24 + by + bh / 2))"
  [ "$at" = "${dink_at:-}" ] || { dink_at="$at"; return 1; }
}
# dink_typed PID: its chat record is Enter, "::dinkimport", Enter, each with
# the packaged import text on the clipboard; prints what it holds otherwise.
dink_typed() {
  python3 - "$ZORV_SANDBOX/client_chat/$1.jsonl" "$APPDIR/dinkimports.txt" <<'EOF'
import json, sys
try:
    rec = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
except OSError:
    rec = []
text = open(sys.argv[2], encoding="utf-8-sig").read().strip()
entered = [r.get("entered") for r in rec]
same = all(r.get("clipboard") == text for r in rec)
if entered == ["", "::dinkimport"] and same:
    sys.exit(0)
print("entered %r, clipboard %s" % (entered, "the import text" if same else "not the import text"))
sys.exit(1)
EOF
}
# scroll_list BUTTON: the list to its end (5) or its start (4).
scroll_list() {
  x mousemove --window "$win" 220 720 || true
  for _ in $(seq 30); do x click "$1" || true; done
  x mousemove 1270 1010 || true
}
dink_pid="$(clients_of skiller01)"
scroll_list 5
dink_at=""
if [ -n "$dink_pid" ] && until_true 20 last_row_dink_chip && x mousemove --window "$win" $dink_at click 1; then
  x mousemove 1270 1010 || true
  chat="$ZORV_SANDBOX/client_chat/$dink_pid.jsonl"
  two_lines() { [ "$(cat "$chat" 2>/dev/null | wc -l)" -ge 2 ]; }
  until_true 20 two_lines || true
  sleep 2  # anything typed after the last Enter shows too
  if why="$(dink_typed "$dink_pid")"; then
    pass "the Dink chip types Enter, ::dinkimport, Enter into skiller01's client, the import text on the clipboard"
  else
    fail "the Dink chip types into skiller01's client" "$why"
  fi
  if wait_for_text "$TMP/app.err" "log: [OK] Dink Imports applied for skiller01" 20; then
    pass "the log says [OK] Dink Imports applied for skiller01"
  else
    fail "the log says [OK] for the Dink import" "$(tr -d '\r' <"$TMP/app.err" | grep -a '^log:' | tail -n 3)"
  fi
else
  fail "the Dink chip of skiller01's row is clicked" "client '$dink_pid', chip '$dink_at'"
fi
# The same row's menu (a right click on its name) creates its shortcut.
if [ -n "$dink_at" ]; then
  x mousemove --window "$win" 60 "${dink_at#* }" click 3 || true
  sleep 1
  x key Down Return || true
  lnk=""
  why=""
  row_lnk() { lnk="$(desktop_lnk skiller01.lnk)"; [ -n "$lnk" ]; }
  if until_true 20 row_lnk && why="$(lnk_starts "$lnk" skiller01)"; then
    pass "the row menu's Create desktop shortcut puts skiller01's shortcut on the desktop"
  else
    fail "the row menu's Create desktop shortcut" "${why:-no skiller01.lnk}; $(tr -d '\r' <"$TMP/app.err" | grep -a '^log:' | tail -n 2)"
  fi
fi
scroll_list 4  # the list at its start for the flows that follow

# ---- removing an account ----------------------------------------------------
# The removal list takes the keyboard: typing a name's start selects it and
# Return asks; the confirmation has no keys, so its "Yes" (the only part of
# the dialog's lower half in that colour) is clicked.
TYPES="$APPDATA_HOST/ZorvLauncher/accounts_types.json"
types_before="$(cat "$TYPES" 2>/dev/null || true)"
hidden() { "$WINSIM" state | python3 -c 'import json, sys; sys.exit(0 if sys.argv[1] in json.load(sys.stdin)["registry"].get(sys.argv[2], {}) else 1)' "$1" \
  'HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon\SpecialAccounts\UserList'; }
user_exists() { "$WINSIM" state | grep -qF "\"name\": \"$1\""; }
x mousemove 1270 1010 || true
sleep 0.5
shot "$win" main || true
if at="$(colour_at "$TMP/main.png" '#3352b8' || colour_at "$TMP/main.png" '#c07b7b')" &&
  x mousemove --window "$win" $at click 1 && dialog="$(wait_for_window "Remove Account" 30)"; then
  sleep 1
  x mousemove --window "$dialog" 205 30 click 1
  sleep 0.3
  x type --delay 80 "pker"
  sleep 0.5
  x key Return
  if confirm="$(wait_for_window "Confirm Delete" 20)"; then
    sleep 1
    shot "$confirm" confirm || true
    at="$(colour_at "$TMP/confirm.png" '#21FFD0' "370x75+0+75")" && x mousemove --window "$confirm" $at click 1 || true
    if box="$(wait_for_window "Success" 30)"; then
      # The box has the focus; Return presses its OK, and then the removal
      # dialog closes.
      sleep 0.5
      x key Return || true
      removal_closed() { ! x search --onlyvisible --name "^Remove Account\$" >/dev/null; }
      until_true 10 removal_closed || x key Return || true
      pass "the removal of pker_alt is confirmed"
    else
      fail "the removal of pker_alt is confirmed" "no Success box"
    fi
    until_true 10 eval '! user_exists pker_alt' && pass "its Windows user is gone" || fail "its Windows user is gone"
    ! hidden pker_alt && hidden main_iron && pass "its sign-in hiding value is gone, the others' kept" ||
      fail "its sign-in hiding value is gone"
    [ "$(cat "$TYPES" 2>/dev/null || true)" = "$types_before" ] && pass "the type store is left as it was" ||
      fail "the type store is left as it was" "$(cat "$TYPES")"
  else
    fail "REMOVE asks for a confirmation"
  fi
else
  fail "the Remove Account dialog opens"
fi

# ---- renaming an account ----------------------------------------------------
# main_iron is now the only row of the first box (Jagex Launcher accounts):
# its chips are the top ones of the list drawn in the chips' colour, the
# rename chip the leftmost of them. Return does nothing in the rename
# dialog, so its "Rename" (the dialog's only part in that green) is clicked.
sid_of() { "$WINSIM" state | python3 -c 'import json, sys; print(next((u["sid"] for u in json.load(sys.stdin)["users"] if u["name"] == sys.argv[1]), ""))' "$1"; }
renamed() { "$WINSIM" state | python3 -c 'import json, sys; sys.exit(0 if any(u["sid"] == sys.argv[1] and u["name"] == u["full_name"] == "main_steel" for u in json.load(sys.stdin)["users"]) else 1)' "$1"; }
chips_drawn() {
  shot "$win" rows && at="$(colour_at "$TMP/rows.png" '#4fa3c8' "400x210+20+610")" || return 1
  local top="${at#* }" g
  [ "$top" = "${last_top:-}" ] || { last_top="$top"; return 1; }
  g="$(convert "$TMP/rows.png" -crop "400x210+20+610" +repage -fuzz 6% -fill black +opaque '#4fa3c8' -format '%@' info:)"
  IFS='x+' read -r _ _ _ top <<<"$g"
  g="$(convert "$TMP/rows.png" -crop "400x24+20+$((610 + top))" +repage -fuzz 6% -fill black +opaque '#4fa3c8' -format '%@' info:)"
  IFS='x+' read -r _ h left _ <<<"$g"
  chip="$((20 + left + 7)) $((610 + top + h / 2))"
}
sid="$(sid_of main_iron)"
# No box of the removal is left, so the next "Success" is the rename's.
no_success_box() { ! x search --onlyvisible --name "^Success\$" >/dev/null; }
until_true 10 no_success_box || x key Return || true
last_top=""
chip=""
x mousemove 1270 1010 || true
if [ -n "$sid" ] && until_true 30 chips_drawn && x mousemove --window "$win" $chip click 1 &&
  dialog="$(wait_for_window "Rename Account" 20)"; then
  sleep 1
  x mousemove --window "$dialog" 180 62 click 1
  sleep 0.3
  x type --delay 80 " main_steel "
  sleep 0.5
  shot "$dialog" rename || true
  at="$(colour_at "$TMP/rename.png" '#21c964')" && x mousemove --window "$dialog" $at click 1 || true
  if box="$(wait_for_window "Success" 30)"; then
    sleep 0.5
    x key Return || true
    pass "the rename of main_iron to main_steel is confirmed"
  else
    fail "the rename of main_iron is confirmed" "no Success box"
  fi
  until_true 10 renamed "$sid" && pass "its Windows user (the same SID) has the new name as name and full name" ||
    fail "its Windows user is renamed" "$("$WINSIM" state | grep -F main_)"
  hiding_moved() { ! hidden main_iron && hidden main_steel; }
  until_true 15 hiding_moved && pass "its sign-in hiding value moved to the new name" ||
    fail "its sign-in hiding value moved"
  until_true 15 grep -qF '"main_steel": "Jagex"' "$TYPES" && pass "its type is carried over" || fail "its type is carried over" "$(cat "$TYPES")"
else
  fail "the Rename Account dialog opens" "sid '$sid', chip '${chip}'"
fi

# ---- closing the window ------------------------------------------------------
x mousemove --window "$win" 200 20 click 1 || true
x key --window "$win" alt+F4 || true
app_ended() { ! kill -0 "$APP_PID" 2>/dev/null; }
if until_true 60 app_ended; then
  pass "closing the window ends the program"
  extra="$(start_client skiller01)"
  extra_gone() { ! clients_of skiller01 | grep -qx "$extra"; }
  if until_true 30 extra_gone && has_clients skiller01 1; then
    pass "the clean-up goes on ending duplicates after the window closed"
  else
    fail "the clean-up goes on ending duplicates" "$("$WINSIM" client list)"
  fi
else
  fail "closing the window ends the program"
fi

finish
