# Shared by scripts/run and scripts/test.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${ZORV_BUILD_DIR:-$ROOT/build}"
# One compile job per core, but no more than the free memory holds (about
# 1.5 GB per Qt-heavy translation unit), so a busy machine does not run out.
default_jobs() {
  local cores mem_kb by_mem
  cores=$(nproc)
  mem_kb=$(awk '/MemAvailable/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
  by_mem=$(( mem_kb / 1500000 ))
  [ "$by_mem" -lt 1 ] && by_mem=1
  [ "$mem_kb" -eq 0 ] && by_mem=$cores
  echo $(( cores < by_mem ? cores : by_mem ))
}
JOBS="${JOBS:-$(default_jobs)}"

configure_and_build() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS" ${TARGETS:+--target $TARGETS}
}
