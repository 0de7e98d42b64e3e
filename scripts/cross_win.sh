#!/usr/bin/env bash
# Cross-compiles the Qt-free libraries (with the Win32 backends) using MinGW-w64.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${ZORV_WIN_BUILD_DIR:-$ROOT/build-win}"
# Only the nlohmann headers from the host, not the whole of /usr/include.
mkdir -p "$OUT/hdr"
ln -sfn /usr/include/nlohmann "$OUT/hdr/nlohmann"
cmake -S "$ROOT" -B "$OUT" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
  -DZORV_CORE_ONLY=ON -DZORV_NLOHMANN_INCLUDE="$OUT/hdr" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$OUT" -j "${JOBS:-$(nproc)}" --target zorv_qt_free zorv_win_checks zorv_tool_bridge zorv_stand_in_client
echo "MinGW-w64 cross-compile of the Qt-free libraries, the Windows checks, the tool bridge and the stand-in client: OK"
