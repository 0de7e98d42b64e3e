#!/usr/bin/env bash
# Builds Qt for Windows (x86_64, MinGW-w64, posix threads) from Debian's own
# source package of qtbase, once, into a cache outside the checkout, and
# prints the cache folder (the Qt install prefix) on standard output.
#
# The cache is keyed by the source version (that of the host's Qt tools,
# which the cross build uses), the patches in scripts/qt_windows/, the CMake
# options in scripts/qt_windows/cmake_flags, the toolchain file and the
# compiler version: a later run, or a fresh clone on the same machine, with
# the same key reuses it. It lives in $ZORV_QT_WIN_CACHE, by default
# /var/cache/zorv as root, else ${XDG_CACHE_HOME:-~/.cache}/zorv.
#
# Needs a deb-src entry for the Debian archive; when apt has none, one that
# mirrors the Debian entries of the system's sources is added as a new file
# under /etc/apt/sources.list.d/ (nothing else there changes).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
HERE="$ROOT/scripts/qt_windows"
JOBS="${JOBS:-$(nproc)}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

log() { echo "qt for windows: $*" >&2; }

if [ -n "${ZORV_QT_WIN_CACHE:-}" ]; then
  CACHE_BASE="$ZORV_QT_WIN_CACHE"
elif [ "$(id -u)" -eq 0 ]; then
  CACHE_BASE=/var/cache/zorv
else
  CACHE_BASE="${XDG_CACHE_HOME:-$HOME/.cache}/zorv"
fi

# The source must be the version of the host's Qt tools (moc, rcc, uic).
VERSION="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)"
UPSTREAM="${VERSION%%+*}"
UPSTREAM="${UPSTREAM%%-*}"
KEY="$( {
  echo "$VERSION"
  cat "$HERE"/*.patch "$HERE/cmake_flags" "$ROOT/cmake/mingw-w64.cmake"
  x86_64-w64-mingw32-g++-posix -dumpfullversion
} | sha256sum | cut -c1-12)"
PREFIX="$CACHE_BASE/qt6-win-$UPSTREAM-$KEY"

if [ -f "$PREFIX/.complete" ]; then
  echo "$PREFIX"
  exit 0
fi

mkdir -p "$CACHE_BASE"
# One build at a time per cache; a second caller waits and then reuses it.
exec 9>"$CACHE_BASE/.qt6-win.lock"
flock 9
if [ -f "$PREFIX/.complete" ]; then
  echo "$PREFIX"
  exit 0
fi

# deb_src_entries: the system's Debian "deb" entries, as "deb-src" entries.
deb_src_entries() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in */zorv-deb-src.sources) continue ;; esac
    # deb822 stanzas: keep those of the Debian archive whose types include deb.
    awk -v RS= -v ORS='\n\n' '
      /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ && /(^|\n)URIs:[^\n]*debian/ {
        out = ""
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) {
          if (lines[i] ~ /^#/) continue
          if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
          out = out lines[i] "\n"
        }
        printf "%s\n", out
      }' "$f"
  done
}
deb_src_list_lines() {
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" && /debian/ { $1 = "deb-src"; print }' || true
}

ensure_source_entry() {
  if apt-cache showsrc qt6-base 2>/dev/null | grep -q "^Version: $VERSION\$"; then return; fi
  local tmp entries lines
  tmp="$(mktemp)"
  entries="$(deb_src_entries)"
  lines="$(deb_src_list_lines)"
  if [ -n "$entries" ]; then
    printf '%s\n' "$entries" >"$tmp"
    $SUDO install -m 644 "$tmp" /etc/apt/sources.list.d/zorv-deb-src.sources
  elif [ -n "$lines" ]; then
    printf '%s\n' "$lines" >"$tmp"
    $SUDO install -m 644 "$tmp" /etc/apt/sources.list.d/zorv-deb-src.list
  else
    rm -f "$tmp"
    log "no Debian entry in the apt sources to mirror as deb-src" ; exit 1
  fi
  rm -f "$tmp"
  log "added a deb-src entry; apt-get update"
  $SUDO apt-get update >/dev/null
  apt-cache showsrc qt6-base 2>/dev/null | grep -q "^Version: $VERSION\$" ||
    { log "the archive has no source of qt6-base $VERSION"; exit 1; }
}

ensure_source_entry
WORK="$(mktemp -d "$CACHE_BASE/.qt6-win-build.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
log "building qtbase $VERSION into $PREFIX (-j$JOBS; about 55 CPU minutes)"
cd "$WORK"
# apt's download user cannot write here; the source is fetched as this user.
apt-get source -qq "qt6-base=$VERSION" >/dev/null 2>"$WORK/source.log" ||
  { cat "$WORK/source.log" >&2; exit 1; }
SRC="$(find "$WORK" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -n 1)"
for p in "$HERE"/*.patch; do
  patch -d "$SRC" -p1 --quiet <"$p"
done

mapfile -t FLAGS < <(grep -v '^#' "$HERE/cmake_flags" | grep -v '^$')
STAGE="$PREFIX.partial"
rm -rf "$STAGE"
TIMEFORMAT='%R %U %S'
exec 3>&2
{ time {
  cmake -S "$SRC" -B "$WORK/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_STAGING_PREFIX="$STAGE" \
    "${FLAGS[@]}" >"$WORK/configure.log" 2>&1 ||
    { cp "$WORK/configure.log" "$CACHE_BASE/qt6-win-failed-configure.log"
      tail -n 40 "$WORK/configure.log" >&3; exit 1; }
  cmake --build "$WORK/build" -j "$JOBS" >"$WORK/build.log" 2>&1 ||
    { cp "$WORK/build.log" "$CACHE_BASE/qt6-win-failed-build.log"
      grep -A 12 -m 3 '^FAILED: ' "$WORK/build.log" >&3
      log "the whole log: $CACHE_BASE/qt6-win-failed-build.log"; exit 1; }
  cmake --install "$WORK/build" >"$WORK/install.log" 2>&1 ||
    { tail -n 40 "$WORK/install.log" >&3; exit 1; }
} ; } 2>"$WORK/time"
read -r real user sys <"$WORK/time"
cpu_min=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.1f", (u + s) / 60 }')
real_min=$(awk -v r="$real" 'BEGIN { printf "%.1f", r / 60 }')
{
  echo "source: qt6-base $VERSION"
  echo "jobs: $JOBS on $(nproc) cores"
  echo "wall minutes: $real_min"
  echo "cpu minutes: $cpu_min"
} >"$STAGE/zorv-build-info.txt"
touch "$STAGE/.complete"
rm -rf "$PREFIX"
mv "$STAGE" "$PREFIX"
log "done in $real_min min wall, $cpu_min CPU min ($(du -sh "$PREFIX" | cut -f1))"
echo "$PREFIX"
