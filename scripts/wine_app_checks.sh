#!/usr/bin/env bash
# Runs the Windows build of the launcher (dist/zorv-launcher-windows-x64.zip,
# from scripts/build_windows.sh) under Wine: unpacked into a throw-away
# folder, in a throw-away Wine prefix with nothing else installed, on an Xvfb
# server of its own. Checks that the executable is a GUI program; that the
# main window appears with its title; that its header, logo, buttons and
# footer look as the Linux build's (build/bin/zorv_launcher, on the sandbox);
# that the log says PowerShell did not answer (none does in this prefix) and
# Create Account refuses instead of opening; that the texts holding a symbol
# (the empty-password line, the multi-removal and "Locked" boxes, the Menu
# title, a row's chips) look as the Linux build's, shown by the text gallery
# of both builds; that the Menu and the Shortkeys window open without a
# crash; that the Shortkeys window's trigger field shows its text;
# that Shortkeys expands "//" typed into Notepad; that
# --launch with a non-ASCII name reaches the account lookup unchanged, on the
# first start and handed over by a second one, which then exits.
# Fails when a check fails.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
ZIP="${1:-$ROOT/dist/zorv-launcher-windows-x64.zip}"
LINUX_BIN="${ZORV_BUILD_DIR:-$ROOT/build}/bin"
SHOTS="${ZORV_WINDOWS_BUILD_DIR:-$ROOT/build-windows}/wine-app-checks"
TITLE="Zorv Services - Jagex Launcher"
# Names with a quote, blanks, accents, Arabic and a symbol outside the
# ANSI code pages.
FIRST_NAME="Renée O'Brien عربي"
SECOND_NAME="Zoë ✓ Ñandú"

CHECK_LABEL="wine app check"
source "$ROOT/scripts/wine_common.sh"

[ -f "$ZIP" ] || { echo "wine app checks: $ZIP is missing (run scripts/build_windows.sh)" >&2; exit 1; }
[ -x "$LINUX_BIN/zorv_launcher" ] || { echo "wine app checks: $LINUX_BIN/zorv_launcher is missing" >&2; exit 1; }
LINUX_GALLERY="${ZORV_BUILD_DIR:-$ROOT/build}/checks/zorv_text_gallery"
WINDOWS_GALLERY="${ZORV_WINDOWS_BUILD_DIR:-$ROOT/build-windows}/checks/zorv_text_gallery.exe"
[ -x "$LINUX_GALLERY" ] || { echo "wine app checks: $LINUX_GALLERY is missing" >&2; exit 1; }
[ -f "$WINDOWS_GALLERY" ] || { echo "wine app checks: $WINDOWS_GALLERY is missing (run scripts/build_windows.sh)" >&2; exit 1; }
find_wine "wine app checks"

TMP="$(mktemp -d /tmp/zorv-wine-app.XXXXXX)"
LINUX_PID=""
cleanup() {
  [ -n "$LINUX_PID" ] && kill "$LINUX_PID" 2>/dev/null
  WINEPREFIX="$TMP/prefix" "$WINESERVER" -k >/dev/null 2>&1 || true
  stop_xvfb
  rm -rf "$TMP"
}
trap cleanup EXIT

running() { kill -0 "$1" 2>/dev/null; }

# The folder as a Windows user gets it.
APP_DIR="$(unpack_zip "$ZIP" "$TMP/app")" || { fail "unpack" "no zorv_launcher.exe in $ZIP"; exit 1; }
EXE="$APP_DIR/zorv_launcher.exe"
# Beside the program, with its DLLs and its packaged font.
cp "$WINDOWS_GALLERY" "$APP_DIR/"
subsystem="$(x86_64-w64-mingw32-objdump -p "$EXE" | awk '/^Subsystem/ { print $2 }')"
[ "$subsystem" = "00000002" ] && pass "GUI subsystem" || fail "GUI subsystem" "subsystem $subsystem"

# A small reader of Notepad's text, for the Shortkeys check.
x86_64-w64-mingw32-g++-posix -O1 -municode -static -o "$TMP/window_text.exe" "$ROOT/tests/wine/window_text.cpp"

start_xvfb "$TMP" || { fail "Xvfb" "it did not start"; exit 1; }
# The pointer away from every window: nothing is drawn hovered.
xdotool mousemove 1270 1010

# Both programs on this display, with their own plugins.
program_env
export WINEPREFIX="$TMP/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 180 "$WINE" wineboot -i >/dev/null 2>&1 || { fail "wineboot"; exit 1; }
# No font is added to the prefix: the program names its own default font
# and ships its symbol font, as it must on a PC that lacks Windows' fonts.

# shoot WINDOW FILE: the pixel-wise median of 7 screenshots 0.8 s apart. The
# code rain's glyphs live 2 s at most, so none is in most of them: what is
# left is the window's fixed drawing.
shoot() {
  local i
  for i in 1 2 3 4 5 6 7; do
    import -window "$1" "$TMP/shot-$i.png"
    sleep 0.8
  done
  convert "$TMP"/shot-?.png -evaluate-sequence median "$2"
  rm -f "$TMP"/shot-?.png
}

# cut_band NAME TOP HEIGHT: a band of the window's full width from both
# screenshots, trimmed of the background: $TMP/{wine,linux}-NAME.png.
cut_band() {
  local s
  for s in wine linux; do
    convert "$TMP/$s.png" -crop "460x${3}+0+${2}" +repage -bordercolor '#0a0f1a' -border 2 \
      -fuzz 12% -trim +repage "$TMP/$s-$1.png"
  done
}
# split_header: the header's icon (its left 40 pixels) and its title.
split_header() {
  local s
  for s in wine linux; do
    convert "$TMP/$s-header.png" -crop 40x+0+0 +repage "$TMP/$s-header-icon.png"
    convert "$TMP/$s-header.png" -crop +44+0 +repage -bordercolor '#0a0f1a' -border 1 \
      -fuzz 12% -trim +repage "$TMP/$s-header-title.png"
  done
}
# match_band NAME PERMILLE: the two contents have the same height (within 3
# pixels) and nearly the same width (within 15%: Wine's GDI draws the bold
# of a font that has none, Inconsolata standing in for Consolas, a pixel
# wider a glyph). Scaled to the Linux size and slightly blurred (the text
# rasterisers differ), at most PERMILLE/1000 of the pixels (and at least 20)
# may differ by more than a quarter of the range: a lost icon, glyph or word,
# another colour or size is well above that.
match_band() {
  local name="$1" permille="$2" ww wh lw lh differ limit
  read -r ww wh <<<"$(identify -format '%w %h' "$TMP/wine-$name.png")"
  read -r lw lh <<<"$(identify -format '%w %h' "$TMP/linux-$name.png")"
  if [ $((wh - lh)) -gt 3 ] || [ $((lh - wh)) -gt 3 ] || [ $((ww * 100)) -gt $((lw * 115 + 400)) ] ||
     [ $((ww * 115 + 400)) -lt $((lw * 100)) ]; then
    fail "screenshot $name" "its content is ${ww}x${wh} under Wine, ${lw}x${lh} on Linux; see $SHOTS"
    return
  fi
  convert "$TMP/wine-$name.png" -resize "${lw}x${lh}!" -blur 0x1.5 "$TMP/wine-$name-cmp.png"
  convert "$TMP/linux-$name.png" -blur 0x1.5 "$TMP/linux-$name-cmp.png"
  differ="$(compare -metric AE -fuzz 25% "$TMP/wine-$name-cmp.png" "$TMP/linux-$name-cmp.png" null: 2>&1 || true)"
  limit=$((lw * lh * permille / 1000))
  [ "$limit" -lt 20 ] && limit=20
  if [[ "$differ" =~ ^[0-9]+$ ]] && [ "$differ" -le "$limit" ]; then
    pass "screenshot $name ($differ of $((lw * lh)) pixels differ)"
  else
    fail "screenshot $name" "$differ of $((lw * lh)) pixels differ, more than $limit; see $SHOTS"
  fi
}

# gallery_shot SIDE SCENE: the text gallery (the Linux build's, or the
# Windows build's under Wine) shows SCENE; the text it names is cut out of a
# screenshot of its window and trimmed of the background:
# $TMP/SIDE-text-SCENE.png. Fails when no window or no text shows.
gallery_shot() {
  local side="$1" scene="$2" out="$TMP/gallery-$1-$2.out" pid title x y w h win rc=0
  if [ "$side" = linux ]; then
    "$LINUX_GALLERY" "$scene" "$LINUX_BIN/ZorvSymbols.ttf" >"$out" 2>"$out.err" &
  else
    (cd "$APP_DIR" && exec "$WINE" "$APP_DIR/zorv_text_gallery.exe" "$scene") >"$out" 2>"$out.err" &
  fi
  pid=$!
  if wait_for_text "$out" "text " 60; then
    read -r x y w h <<<"$(tr -d '\r' <"$out" | awk '/^text / { print $(NF-3), $(NF-2), $(NF-1), $NF; exit }')"
    title="$(tr -d '\r' <"$out" | awk '/^text / { NF -= 4; sub(/^text /, ""); print; exit }')"
    if win="$(wait_for_window "$title" 10)"; then
      # The pointer in and out again: nothing is drawn hovered (Wine may
      # take the pointer to be where it last saw it).
      xdotool mousemove --window "$win" 2 2
      sleep 0.3
      xdotool mousemove 1270 1010
      sleep 0.5
      import -window "$win" "$TMP/$side-window-$scene.png"
      convert "$TMP/$side-window-$scene.png" -crop "${w}x${h}+${x}+${y}" +repage -fuzz 12% -trim +repage \
        "$TMP/$side-text-$scene.png" || rc=1
    else
      rc=1
    fi
  else
    rc=1
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  return "$rc"
}

# The texts that hold a symbol (the empty-password line, the multi-removal
# and "Locked" boxes, the Menu title, a row's chips), drawn by both builds
# and compared as the window's fixed parts are.
compare_gallery() {
  local scene
  for scene in password removed locked menu chips; do
    if ! gallery_shot linux "$scene"; then
      fail "screenshot text-$scene" "the Linux build's gallery showed nothing ($(cat "$TMP/gallery-linux-$scene.out.err"))"
      continue
    fi
    if ! gallery_shot wine "$scene"; then
      fail "screenshot text-$scene" "the Windows build showed nothing under Wine"
      continue
    fi
    # The Menu title is drawn through an image of its own, which Wine's GDI
    # fills without anti-aliasing and in a font a little wider: its whole
    # line gets more room, and its icon (in the left 20 pixels) is checked on
    # its own.
    if [ "$scene" = menu ]; then
      match_band "text-$scene" 100
      convert "$TMP/wine-text-menu.png" -crop 20x+0+0 +repage -fuzz 12% -trim +repage "$TMP/wine-text-menu-icon.png"
      convert "$TMP/linux-text-menu.png" -crop 20x+0+0 +repage -fuzz 12% -trim +repage "$TMP/linux-text-menu-icon.png"
      match_band "text-menu-icon" 40
    else
      match_band "text-$scene" 40
    fi
  done
  mkdir -p "$SHOTS"
  cp "$TMP"/*-window-*.png "$TMP"/*-text-*.png "$SHOTS/" 2>/dev/null || true
}

# trigger_text_shows WINDOW: the first row's trigger field (the light box at
# the left of the list's first card) shows its text ("//"): dark pixels inside
# the box, not a blank box.
trigger_text_shows() {
  local x y box bw bh bx by dark
  xdotool windowraise "$1"
  sleep 0.5
  read -r x y <<<"$(xdotool getwindowgeometry "$1" | awk '/Position:/ { sub(",", " ", $2); print $2 }')"
  import -window root "$TMP/shortkeys.png"
  # The list's first card lies below the strips, left of the replacement box.
  convert "$TMP/shortkeys.png" -crop "120x60+$((x + 10))+$((y + 163))" +repage "$TMP/trigger-area.png"
  box="$(convert "$TMP/trigger-area.png" -colorspace gray -threshold 85% -format '%@' info:)"
  if ! [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || [ "${BASH_REMATCH[1]}" -lt 40 ] ||
     [ "${BASH_REMATCH[2]}" -lt 10 ]; then
    fail "Shortkeys trigger field shows its text" "no field found ($box); see $SHOTS"
    cp "$TMP/shortkeys.png" "$SHOTS/" 2>/dev/null || true
    return
  fi
  bw=$((BASH_REMATCH[1] - 6)) bh=$((BASH_REMATCH[2] - 6)) bx=$((BASH_REMATCH[3] + 3)) by=$((BASH_REMATCH[4] + 3))
  dark="$(convert "$TMP/trigger-area.png" -crop "${bw}x${bh}+${bx}+${by}" +repage -colorspace gray \
    -threshold 50% -negate -format '%[fx:round(w*h*mean)]' info:)"
  if [ "$dark" -ge 4 ]; then
    pass "Shortkeys trigger field shows its text ($dark dark pixels in its ${bw}x${bh} box)"
  else
    fail "Shortkeys trigger field shows its text" "its ${bw}x${bh} box is blank; see $SHOTS"
    cp "$TMP/shortkeys.png" "$SHOTS/" 2>/dev/null || true
  fi
}

# The Linux build's window on the sandbox, for the reference screenshot.
(
  export ZORV_SANDBOX="$TMP/sandbox" ZORV_WINSIM="$LINUX_BIN/winsim"
  APPDATA="$("$ZORV_WINSIM" appdata)"
  export APPDATA
  cd "$LINUX_BIN"
  exec ./zorv_launcher 2>"$TMP/linux.err"
) &
LINUX_PID=$!
if wait_for_text "$TMP/linux.err" "rows built" 60 && linux_win="$(wait_for_window "$TITLE" 10)"; then
  shoot "$linux_win" "$TMP/linux.png"
else
  fail "reference window of the Linux build" "$(cat "$TMP/linux.err")"
fi
kill "$LINUX_PID" 2>/dev/null
wait "$LINUX_PID" 2>/dev/null || true
LINUX_PID=""

compare_gallery

# The first start, with a name that is not in the ANSI code page.
(cd "$TMP" && exec "$WINE" "$EXE" --launch "$FIRST_NAME" >"$TMP/first.out" 2>"$TMP/first.err") &
FIRST=$!
disown "$FIRST"  # ended with the Wine session, without a job notice
win=""
if wait_for_text "$TMP/first.err" "window shown" 120 && win="$(wait_for_window "$TITLE" 30)"; then
  pass "main window with its title"
else
  fail "main window with its title" "$(tr -d '\r' <"$TMP/first.err" | tail -n 5)"
  exit 1
fi
# The manifest's DPI awareness is the one Qt 6 sets itself: Qt says nothing
# about it at start.
if grep -qai 'dpiawareness' "$TMP/first.err"; then
  fail "no DPI awareness warning from Qt" "$(grep -ai 'dpiawareness' "$TMP/first.err" | head -n 1)"
else
  pass "no DPI awareness warning from Qt"
fi
if wait_for_text "$TMP/first.err" "looking up the account '$FIRST_NAME'" 60; then
  pass "--launch with a non-ASCII name on the first start"
else
  fail "--launch with a non-ASCII name on the first start" "$(grep -a 'looking up' "$TMP/first.err" || echo 'no lookup')"
fi

# The fixed parts of the window, as bands of its full width (top, height):
# the header (icon and title), the logo, the two link buttons, Create and
# Remove Account, the footer (Menu and the version).
shoot "$win" "$TMP/wine.png"
if [ -f "$TMP/linux.png" ]; then
  size_w="$(identify -format '%wx%h' "$TMP/wine.png")"
  size_l="$(identify -format '%wx%h' "$TMP/linux.png")"
  [ "$size_w" = "$size_l" ] && pass "window size $size_w" || fail "window size" "$size_w under Wine, $size_l on Linux"
  cut_band header 6 52
  split_header
  match_band header-icon 2
  match_band header-title 30
  for r in "logo 62 284" "link-buttons 460 44" "account-buttons 510 92" "footer 830 28"; do
    read -r name y h <<<"$r"
    cut_band "$name" "$y" "$h"
    match_band "$name" 2
  done
  # Kept for a look: the two screenshots and the bands compared.
  rm -rf "$SHOTS"
  mkdir -p "$SHOTS"
  cp "$TMP"/wine*.png "$TMP"/linux*.png "$SHOTS/"
fi
xdotool mousemove 1270 1010

# A plain prefix has no PowerShell that answers (Wine's powershell.exe prints
# nothing and exits 0): the log says so, and Create Account (the green
# button) refuses with the same words instead of opening its dialog. The
# refusal's box goes with Alt+F4 (no window manager draws a close box).
if wait_for_text "$TMP/first.err" "[ERROR] PowerShell did not answer" 60; then
  pass "the log says PowerShell did not answer"
else
  fail "the log says PowerShell did not answer" "$(tr -d '\r' <"$TMP/first.err" | grep -a '^log:' | tail -n 3)"
fi
xdotool mousemove --window "$win" 229 535 click 1
if refusal="$(wait_for_window "Error" 30)" && sleep 1 && running "$FIRST" &&
   ! wait_for_window "Create New Account" 0 >/dev/null; then
  pass "Create Account refuses without PowerShell"
  xdotool mousemove --window "$refusal" 30 30 click 1
  xdotool key alt+F4
  for _ in $(seq 50); do wait_for_window "Error" 0 >/dev/null || break; sleep 0.1; done
else
  fail "Create Account refuses without PowerShell" "$(tr -d '\r' <"$TMP/first.err" | tail -n 3)"
fi
xdotool mousemove 1270 1010

# The Menu (the "Menu" link at the footer's left), and from it Shortkeys
# (the first button of the Menu: Tab, then Space).
xdotool mousemove --window "$win" 24 842 click 1
if wait_for_window "Zorv — Menu" 30 >/dev/null && sleep 2 && running "$FIRST"; then
  pass "Menu opens"
  xdotool key Tab
  sleep 0.3
  xdotool key space
  if shortkeys="$(wait_for_window "Zorv Add-ons & Shortkeys" 30)" && sleep 2 && running "$FIRST"; then
    pass "Shortkeys window opens"
    trigger_text_shows "$shortkeys"
  else
    fail "Shortkeys window opens"
  fi
else
  fail "Menu opens" "$(tr -d '\r' <"$TMP/first.err" | tail -n 3)"
fi
xdotool mousemove 1270 1010

# Shortkeys in Notepad: the default profile's "//" becomes "rodero".
"$WINE" notepad >/dev/null 2>&1 &
disown $!
if pad="$(wait_for_window "Untitled - Notepad" 60)"; then
  xdotool mousemove --window "$pad" 200 200 click 1
  sleep 1
  xdotool type --delay 80 "go //"
  text=""
  for _ in $(seq 50); do
    text="$("$WINE" "$TMP/window_text.exe" "Untitled - Notepad" 2>/dev/null || true)"
    [ "$text" = "go rodero" ] && break
    sleep 0.2
  done
  [ "$text" = "go rodero" ] && pass "Shortkeys expands // in Notepad" ||
    fail "Shortkeys expands // in Notepad" "Notepad holds '$text'"
else
  fail "Shortkeys expands // in Notepad" "Notepad did not open"
fi

# A second start hands its arguments over and exits.
rc=0
(cd "$TMP" && timeout 60 "$WINE" "$EXE" --launch "$SECOND_NAME" >"$TMP/second.out" 2>"$TMP/second.err") || rc=$?
if [ "$rc" -eq 0 ] && grep -q "handed over to the running launcher" "$TMP/second.err"; then
  pass "a second start hands over and exits"
else
  fail "a second start hands over and exits" "exit status $rc; $(tr -d '\r' <"$TMP/second.err" | tail -n 3)"
fi
if wait_for_text "$TMP/first.err" "looking up the account '$SECOND_NAME'" 30; then
  pass "--launch with a non-ASCII name handed over"
else
  fail "--launch with a non-ASCII name handed over" "$(grep -a 'looking up' "$TMP/first.err" || echo 'no lookup')"
fi
running "$FIRST" && pass "the first start still runs" || fail "the first start still runs"

exit "$failed"
