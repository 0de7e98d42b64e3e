#!/usr/bin/env bash
# Checks the Windows release as a user gets it (dist/, from
# scripts/build_windows.sh): the checksums; the zip's licences; the
# executable's resources (manifest with requireAdministrator, icon,
# VERSIONINFO of the build's version, read with a PE reader); then, in a
# fresh Wine prefix on an Xvfb server of its own, the installer run silently
# (/S): the program's files in C:\Program Files\Zorv Launcher, the Start menu
# shortcut and the Add/Remove Programs entry with its version; the installed
# program shows its window; the uninstaller refuses while it runs; a second
# silent install over the first replaces it in place; the silent uninstall
# (the entry's QuietUninstallString) removes the program, its shortcut and
# its entry and keeps %APPDATA%\ZorvLauncher. Fails when a check fails.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DIST="${ZORV_DIST_DIR:-$ROOT/dist}"
VERSION="$(cat "${ZORV_WINDOWS_BUILD_DIR:-$ROOT/build-windows}/zorv_version.txt")"
ZIP="$DIST/zorv-launcher-windows-x64.zip"
SETUP="$DIST/zorv-launcher-$VERSION-setup.exe"
TITLE="Zorv Services - Jagex Launcher"
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZorvLauncher'

CHECK_LABEL="wine installer check"
source "$ROOT/scripts/wine_common.sh"

for f in "$ZIP" "$SETUP" "$DIST/SHA256SUMS"; do
  [ -f "$f" ] || { echo "wine installer checks: $f is missing (run scripts/build_windows.sh)" >&2; exit 1; }
done
find_wine "wine installer checks"

TMP="$(mktemp -d /tmp/zorv-wine-setup.XXXXXX)"
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  WINEPREFIX="$TMP/prefix" "$WINESERVER" -k >/dev/null 2>&1 || true
  stop_xvfb
  rm -rf "$TMP"
}
trap cleanup EXIT

(cd "$DIST" && sha256sum --quiet -c SHA256SUMS) && pass "SHA256SUMS" || fail "SHA256SUMS" "a checksum does not match"
listing="$(cmake -E tar tf "$ZIP")"
for f in licenses/LGPL-3.0.txt licenses/GPL-3.0.txt licenses/THIRD-PARTY.txt licenses/GCC-runtime-library-exception-3.1.txt \
         licenses/winpthreads.txt licenses/nlohmann-json-MIT.txt licenses/ZorvSymbols-font.txt README.txt; do
  grep -q "/$f\$" <<<"$listing" && pass "the zip holds $f" || fail "the zip holds $f"
done

start_xvfb "$TMP" || { fail "Xvfb" "it did not start"; exit 1; }
program_env
export WINEPREFIX="$TMP/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 180 "$WINE" wineboot -i >/dev/null 2>&1 || { fail "wineboot"; exit 1; }
C="$WINEPREFIX/drive_c"
INSTDIR="$C/Program Files/Zorv Launcher"
SHORTCUT="$C/ProgramData/Microsoft/Windows/Start Menu/Programs/Zorv Launcher.lnk"
APPDATA_DIR="$C/users/$(id -un)/AppData/Roaming/ZorvLauncher"

# reg_value NAME: the Uninstall entry's value NAME, as reg query prints it.
reg_value() {
  "$WINE" reg query "$KEY" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

install_silently() {
  local rc=0
  timeout 180 "$WINE" "$SETUP" /S >/dev/null 2>&1 || rc=$?
  [ "$rc" -eq 0 ] && [ -f "$INSTDIR/zorv_launcher.exe" ] && [ -f "$INSTDIR/uninstall.exe" ]
}

if install_silently; then pass "silent install into C:\\Program Files\\Zorv Launcher"
else fail "silent install" "no program in $INSTDIR"; exit 1; fi
for f in Qt6Core.dll platforms/qwindows.dll licenses/LGPL-3.0.txt licenses/THIRD-PARTY.txt README.txt; do
  [ -f "$INSTDIR/$f" ] && pass "installed $f" || fail "installed $f"
done
/usr/bin/python3 "$ROOT/scripts/check_pe_resources.py" "$INSTDIR/zorv_launcher.exe" "$VERSION" |
  sed "s/^pe resources/$CHECK_LABEL: resources/" || failed=1
[ -f "$SHORTCUT" ] && pass "Start menu shortcut" || fail "Start menu shortcut" "no $SHORTCUT"
[ "$(reg_value DisplayVersion)" = "$VERSION" ] && pass "Uninstall entry with version $VERSION" ||
  fail "Uninstall entry with version $VERSION" "DisplayVersion is '$(reg_value DisplayVersion)'"
[ "$(reg_value DisplayName)" = "Zorv Launcher" ] && [ "$(reg_value Publisher)" = "Zorv Services" ] &&
  pass "Uninstall entry's name and publisher" || fail "Uninstall entry's name and publisher"
quiet="$(reg_value QuietUninstallString)"
[ "$quiet" = '"C:\Program Files\Zorv Launcher\uninstall.exe" /S' ] && pass "QuietUninstallString" ||
  fail "QuietUninstallString" "it is '$quiet'"
for v in UninstallString DisplayIcon InstallLocation EstimatedSize; do
  [ -n "$(reg_value "$v")" ] && pass "Uninstall entry's $v" || fail "Uninstall entry's $v"
done

# The user's data, which no uninstall may take.
mkdir -p "$APPDATA_DIR"
echo '{"Kept": "RuneLite"}' >"$APPDATA_DIR/accounts_types.json"

(cd "$TMP" && exec "$WINE" 'C:\Program Files\Zorv Launcher\zorv_launcher.exe' >"$TMP/app.out" 2>"$TMP/app.err") &
APP_PID=$!
if wait_for_text "$TMP/app.err" "window shown" 120 && wait_for_window "$TITLE" 30 >/dev/null; then
  pass "the installed program shows its window"
else
  fail "the installed program shows its window" "$(tr -d '\r' <"$TMP/app.err" | tail -n 5)"
fi

# While it runs the uninstaller refuses (run in place, so that it is done
# when it returns) and leaves everything where it is: the files it could have
# deleted (those not in use), the shortcut and the entry. The installer
# refuses too (exit status 2).
timeout 120 "$WINE" 'C:\Program Files\Zorv Launcher\uninstall.exe' /S '_?=C:\Program Files\Zorv Launcher' \
  >/dev/null 2>&1 || true
if [ -f "$INSTDIR/README.txt" ] && [ -f "$INSTDIR/licenses/LGPL-3.0.txt" ] && [ -f "$SHORTCUT" ] &&
   [ -n "$(reg_value DisplayVersion)" ]; then
  pass "the uninstaller refuses while the program runs"
else
  fail "the uninstaller refuses while the program runs" "files, shortcut or entry gone"
fi
rc=0
timeout 120 "$WINE" "$SETUP" /S >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 2 ] && pass "the installer refuses while the program runs" ||
  fail "the installer refuses while the program runs" "exit status $rc"
kill "$APP_PID" 2>/dev/null || true
wait "$APP_PID" 2>/dev/null || true
APP_PID=""

# Over the installed version, in place: one entry, every file there.
if install_silently && [ "$(reg_value DisplayVersion)" = "$VERSION" ] && [ -f "$INSTDIR/licenses/THIRD-PARTY.txt" ]; then
  pass "a second silent install replaces the first in place"
else
  fail "a second silent install replaces the first in place"
fi

# The Add/Remove Programs entry's own silent command. The uninstaller runs a
# copy of itself from the temporary folder and returns at once: its work is
# done when the files are gone.
eval "set -- $(sed 's/\\/\\\\/g' <<<"$quiet")"
timeout 120 "$WINE" "$@" >/dev/null 2>&1 || true
for _ in $(seq 600); do [ -e "$INSTDIR" ] || break; sleep 0.1; done
[ ! -e "$INSTDIR" ] && pass "the silent uninstall removes the program folder" ||
  fail "the silent uninstall removes the program folder" "left: $(cd "$INSTDIR" && find . | head -n 5 | tr '\n' ' ')"
[ ! -e "$SHORTCUT" ] && pass "the silent uninstall removes the Start menu shortcut" ||
  fail "the silent uninstall removes the Start menu shortcut"
"$WINE" reg query "$KEY" >/dev/null 2>&1 && fail "the silent uninstall removes the Uninstall entry" ||
  pass "the silent uninstall removes the Uninstall entry"
[ "$(cat "$APPDATA_DIR/accounts_types.json" 2>/dev/null)" = '{"Kept": "RuneLite"}' ] &&
  pass "the silent uninstall keeps %APPDATA%\\ZorvLauncher" || fail "the silent uninstall keeps %APPDATA%\\ZorvLauncher"

exit "$failed"
