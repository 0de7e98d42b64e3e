#!/usr/bin/env bash
# Builds the launcher for Windows (x86_64) and packages it: Qt for Windows
# from the cache of scripts/qt_windows.sh (built there the first time), then
# zorv_launcher.exe with MinGW-w64 in build-windows/, gathered with its
# packaged files, the Qt DLLs and plugins it needs and the MinGW runtime into
# dist/zorv-launcher-windows-x64/ (a folder that runs on a Windows PC as it
# is), stripped, with the licences of what it ships and a README.txt, zipped
# as dist/zorv-launcher-windows-x64.zip and made into the installer
# dist/zorv-launcher-VERSION-setup.exe (NSIS); dist/SHA256SUMS beside both.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/scripts/common.sh"
OUT="${ZORV_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
DIST="${ZORV_DIST_DIR:-$ROOT/dist}"
NAME=zorv-launcher-windows-x64
MINGW=x86_64-w64-mingw32

"$ROOT/scripts/deps.sh"
QT="$(JOBS="$JOBS" "$ROOT/scripts/qt_windows.sh")"

# Only the nlohmann headers from the host, not the whole of /usr/include.
mkdir -p "$OUT/hdr"
ln -sfn /usr/include/nlohmann "$OUT/hdr/nlohmann"
# Qt's toolchain file puts its prefix on the search path and loads ours.
cmake -S "$ROOT" -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$QT/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DZORV_NLOHMANN_INCLUDE="$OUT/hdr" -DZORV_BUILD_TESTS=OFF -DZORV_BUILD_BENCH=OFF >/dev/null
# The text gallery, for the checks under Wine (left in $OUT/checks, not packaged).
cmake --build "$OUT" -j "$JOBS" --target zorv_launcher zorv_text_gallery

FOLDER="$DIST/$NAME"
rm -rf "$FOLDER" "$DIST/$NAME.zip"
mkdir -p "$FOLDER"/{platforms,imageformats,styles}
# The executable and its packaged files (the build leaves out the sandbox's
# installer stand-in on Windows).
cp "$OUT/bin/"* "$FOLDER/"
cp "$QT/plugins/platforms/qwindows.dll" "$FOLDER/platforms/"
cp "$QT/plugins/imageformats/qico.dll" "$FOLDER/imageformats/"
cp "$QT/plugins/styles/qwindowsvistastyle.dll" "$FOLDER/styles/"

# Every DLL the program and its plugins import that is not a part of Windows:
# found in Qt's bin folder or among the MinGW runtime, copied beside the
# program, and their imports in turn.
RUNTIME_DIRS=("$QT/bin" "$(dirname "$($MINGW-g++-posix -print-file-name=libstdc++-6.dll)")" "/usr/$MINGW/lib")
imports() { $MINGW-objdump -p "$1" | awk '/DLL Name:/ { print $3 }'; }
find_runtime_dll() {
  local d
  for d in "${RUNTIME_DIRS[@]}"; do
    [ -f "$d/$1" ] && { echo "$d/$1"; return; }
  done
}
queue=("$FOLDER/zorv_launcher.exe" "$FOLDER"/*/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  file="${queue[0]}"
  queue=("${queue[@]:1}")
  for dll in $(imports "$file"); do
    [ -f "$FOLDER/$dll" ] && continue
    src="$(find_runtime_dll "$dll" || true)"
    [ -n "$src" ] || continue  # a system DLL
    cp "$src" "$FOLDER/$dll"
    queue+=("$FOLDER/$dll")
  done
done
find "$FOLDER" -name '*.exe' -o -name '*.dll' | xargs $MINGW-strip --strip-unneeded

# The subsystem of a double-clicked program decides whether a console opens.
subsystem="$($MINGW-objdump -p "$FOLDER/zorv_launcher.exe" | awk '/^Subsystem/ { print $2 }')"
[ "$subsystem" = "00000002" ] || { echo "zorv_launcher.exe is not a GUI program (subsystem $subsystem)" >&2; exit 1; }

# The one version of the build (CMakeLists.txt's project version).
VERSION="$(cat "$OUT/zorv_version.txt")"
"$ROOT/packaging/windows/gather_licenses.sh" "$FOLDER" "$VERSION"

(cd "$DIST" && cmake -E tar cf "$NAME.zip" --format=zip "$NAME")
echo "Windows build: $DIST/$NAME.zip ($(du -h "$DIST/$NAME.zip" | cut -f1); Qt from $QT)"

# The installer's file lists: what it puts where, and what the uninstaller
# takes away again (those files and the folders they leave empty, nothing
# else).
SETUP="$DIST/zorv-launcher-$VERSION-setup.exe"
LIST="$OUT/installer-files"
(cd "$FOLDER" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$LIST.txt"
awk -v src="$FOLDER" 'BEGIN { last = "\001" } {
  dir = $0; sub(/\/?[^\/]*$/, "", dir)
  if (dir != last) { d = dir; gsub("/", "\\", d); print "SetOutPath \"$INSTDIR" (d == "" ? "" : "\\" d) "\""; last = dir }
  print "File \"" src "/" $0 "\""
}' "$LIST.txt" >"$LIST.install.nsh"
awk '{ f = $0; gsub("/", "\\", f); print "Delete \"$INSTDIR\\" f "\"" }' "$LIST.txt" >"$LIST.uninstall.nsh"
(cd "$FOLDER" && find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort -r) |
  awk '{ f = $0; gsub("/", "\\", f); print "RMDir \"$INSTDIR\\" f "\"" }' >>"$LIST.uninstall.nsh"
rm -f "$SETUP"
makensis -V2 -NOCD -DVERSION="$VERSION" -DVERSION_QUAD="$(echo "$VERSION.0.0.0" | cut -d. -f1-4)" \
  -DSOURCE_DIR="$FOLDER" -DFILE_LIST="$LIST" -DOUT_FILE="$SETUP" "$ROOT/packaging/windows/installer.nsi"
(cd "$DIST" && sha256sum "$NAME.zip" "$(basename "$SETUP")" >SHA256SUMS)
echo "Windows installer: $SETUP ($(du -h "$SETUP" | cut -f1)); checksums in $DIST/SHA256SUMS"
