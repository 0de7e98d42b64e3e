#!/usr/bin/env bash
# Builds one libFuzzer program per reader of outside input into fuzz/build
# (clang with -fsanitize=fuzzer,address,undefined). Not part of scripts/test;
# run them with fuzz/run.sh.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/.." && pwd)"
OUT="${FUZZ_BUILD_DIR:-$HERE/build}"
CXX="${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++ || true)}"
if [ -z "$CXX" ]; then
  echo "clang++ is needed (Debian: apt-get install clang-14 libclang-rt-14-dev)" >&2
  exit 2
fi
mkdir -p "$OUT/obj"
FLAGS=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -I"$ROOT/src")

# The Qt-free libraries (every ZORV_<FOLDER>_SOURCES file of
# src/*/sources.cmake but the Win32 backends; the *_QT_SOURCES lists are Qt's),
# compiled once into an archive: each program links only the parts it uses.
mapfile -t CORE < <(cd "$ROOT/src" && awk '
  /^ *(set|list)\((APPEND )?ZORV_[A-Z]+_SOURCES/ && !/_QT_SOURCES/ { logic = 1; next }
  /\)/ { logic = 0 }
  logic && /\.cpp/ { print FILENAME "|" $1 }
' */sources.cmake | sed 's|/sources.cmake||' | awk -F'|' '{ print $1 "/" $2 }' | grep -v '/win32/')
objs=()
for src in "${CORE[@]}"; do
  obj="$OUT/obj/$(echo "$src" | tr / _).o"
  if [ ! -f "$obj" ] || [ "$ROOT/src/$src" -nt "$obj" ]; then
    echo "compile $src"
    "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer-no-link -c "$ROOT/src/$src" -o "$obj"
  fi
  objs+=("$obj")
done
rm -f "$OUT/libcore.a"
ar rcs "$OUT/libcore.a" "${objs[@]}"

for target in "$HERE"/*_fuzz.cpp; do
  name="$(basename "$target" .cpp)"
  echo "link $name"
  "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer "$target" "$OUT/libcore.a" -o "$OUT/$name"
done
echo "Fuzz programs are in $OUT"
