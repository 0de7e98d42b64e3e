#!/usr/bin/env bash
# Puts the licences of everything the Windows package ships beside the
# program: FOLDER/licenses/ with the texts as Debian's installed packages hold
# them, the patch the Qt build applies, THIRD-PARTY.txt (each component, its
# version, licence and where its source is) and FOLDER/README.txt.
# usage: gather_licenses.sh FOLDER VERSION
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
FOLDER="$1"
VERSION="$2"
LIC="$FOLDER/licenses"
rm -rf "$LIC"
mkdir -p "$LIC/qt-patches"

need() { [ -s "$1" ] || { echo "licences: $1 is missing or empty" >&2; exit 1; }; }
version_of() { dpkg-query -W -f='${Version}' "$1"; }
source_of() { dpkg-query -W -f='${source:Package} ${source:Version}' "$1"; }
# crlf FILE: Windows line ends, so that Notepad shows the lines.
crlf() { sed -i 's/\r*$/\r/' "$1"; }

need /usr/share/common-licenses/LGPL-3
need /usr/share/common-licenses/GPL-3
cp /usr/share/common-licenses/LGPL-3 "$LIC/LGPL-3.0.txt"
cp /usr/share/common-licenses/GPL-3 "$LIC/GPL-3.0.txt"

GCC_COPYRIGHT=/usr/share/doc/gcc-mingw-w64-base/copyright
need "$GCC_COPYRIGHT"
# The exception: from its title to the end of its last paragraph.
awk '/^GCC RUNTIME LIBRARY EXCEPTION$/ { on = 1 }
     on { print }
     on && /^The availability of this Exception/ { last = 1 }
     last && /^$/ { exit }' "$GCC_COPYRIGHT" >"$LIC/GCC-runtime-library-exception-3.1.txt"
grep -q "^Version 3.1, 31 March 2009" "$LIC/GCC-runtime-library-exception-3.1.txt" ||
  { echo "licences: no GCC Runtime Library Exception in $GCC_COPYRIGHT" >&2; exit 1; }

MINGW_COPYRIGHT=/usr/share/doc/mingw-w64-common/copyright
need "$MINGW_COPYRIGHT"
# winpthreads' paragraphs of the machine-readable copyright file, and the
# texts of the licences they name.
awk -v RS= -v ORS='\n\n' '/^Files: mingw-w64-libraries\/winpthreads/ || /^License: (expat|BSD-3-clause)\n/' \
  "$MINGW_COPYRIGHT" >"$LIC/winpthreads.txt"
grep -q "^Files: mingw-w64-libraries/winpthreads/\*" "$LIC/winpthreads.txt" ||
  { echo "licences: no winpthreads paragraph in $MINGW_COPYRIGHT" >&2; exit 1; }

need /usr/share/doc/nlohmann-json3-dev/copyright
cp /usr/share/doc/nlohmann-json3-dev/copyright "$LIC/nlohmann-json-MIT.txt"
# Qt's own copyright file names the licences of the third-party code it
# bundles (zlib, libpng, PCRE2, HarfBuzz, double-conversion ...).
need /usr/share/doc/qt6-base-dev/copyright
cp /usr/share/doc/qt6-base-dev/copyright "$LIC/Qt-copyright.txt"
cp "$ROOT"/scripts/qt_windows/*.patch "$LIC/qt-patches/"
# The symbol font the program ships (a subset of Debian's Symbola).
cp "$ROOT/assets/ZorvSymbols-LICENSE.txt" "$LIC/ZorvSymbols-font.txt"
cp "$ROOT/scripts/qt_windows/cmake_flags" "$LIC/qt-patches/cmake_flags.txt"

QT_VERSION="$(version_of qt6-base-dev-tools)"
GCC_VERSION="$(version_of gcc-mingw-w64-x86-64-posix-runtime)"
GCC_SOURCE="$(source_of gcc-mingw-w64-x86-64-posix-runtime)"
MINGW_VERSION="$(version_of mingw-w64-common)"
JSON_VERSION="$(version_of nlohmann-json3-dev)"
PATCHES="$(cd "$LIC/qt-patches" && ls *.patch | sed 's/^/            licenses\\qt-patches\\/')"
sed -e "s|@VERSION@|$VERSION|g" -e "s|@QT_VERSION@|$QT_VERSION|g" -e "s|@GCC_VERSION@|$GCC_VERSION|g" \
  -e "s|@GCC_SOURCE@|$GCC_SOURCE|g" \
  -e "s|@MINGW_VERSION@|$MINGW_VERSION|g" -e "s|@JSON_VERSION@|$JSON_VERSION|g" \
  "$HERE/THIRD-PARTY.txt.in" | awk -v patches="$PATCHES" '{ if ($0 == "@PATCHES@") print patches; else print }' \
  >"$LIC/THIRD-PARTY.txt"
sed -e "s|@VERSION@|$VERSION|g" "$HERE/README.txt.in" >"$FOLDER/README.txt"
for f in "$LIC"/*.txt "$LIC"/qt-patches/cmake_flags.txt "$FOLDER/README.txt"; do crlf "$f"; done
