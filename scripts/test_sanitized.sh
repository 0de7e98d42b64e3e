#!/usr/bin/env bash
# Builds the host test suite with sanitizers and runs the whole of it, the
# helper programs it starts (winsim, the launcher) built the same way:
#
#   scripts/test_sanitized.sh asan   # AddressSanitizer, LeakSanitizer, UBSan (build-asan/)
#   scripts/test_sanitized.sh tsan   # ThreadSanitizer (build-tsan/)
#
# Arguments after the kind go to ctest (e.g. -R Guard). Every report of every
# process, tests and their children alike, is written to a log file of its
# own; the run fails when ctest fails or when any report was written, and
# prints them. Suppressions (third-party libraries only) live in
# scripts/sanitizers/.
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$ROOT/scripts/powershell.sh"

KIND="${1:-}"
case "$KIND" in
  asan) FLAGS='-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined' ;;
  tsan) FLAGS='-fsanitize=thread -fno-omit-frame-pointer' ;;
  *) echo "usage: $0 asan|tsan [ctest arguments...]" >&2; exit 2 ;;
esac
shift
BUILD_DIR="${ZORV_BUILD_DIR:-$ROOT/build-$KIND}"
SUPP="$ROOT/scripts/sanitizers"

"$ROOT/scripts/deps.sh"
ensure_powershell
configure_and_build -DZORV_BUILD_TESTS=ON -DZORV_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$FLAGS"

export ZORV_SANDBOX="$(mktemp -d /tmp/zorv-$KIND-sandbox.XXXXXX)"
REPORTS="$(mktemp -d /tmp/zorv-$KIND-reports.XXXXXX)"
trap 'rm -rf "$ZORV_SANDBOX"' EXIT
# log_path: each process writes its reports to REPORTS/<kind>.<pid>, so a
# report of a child whose output a test swallows is still seen.
if [ "$KIND" = asan ]; then
  export ASAN_OPTIONS="log_path=$REPORTS/asan:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1"
  export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="log_path=$REPORTS/ubsan:print_stacktrace=1:halt_on_error=1"
else
  # die_after_fork=0: the runner forks a child that only calls exec.
  export TSAN_OPTIONS="log_path=$REPORTS/tsan:die_after_fork=0:halt_on_error=0:second_deadlock_stack=1:suppressions=$SUPP/tsan.supp"
fi

status=0
(cd "$BUILD_DIR" && ctest --output-on-failure --no-tests=error -j "${CTEST_JOBS:-6}" --timeout 600 "$@") || status=1
shopt -s nullglob
reports=("$REPORTS"/*)
if [ "${#reports[@]}" -gt 0 ]; then
  for r in "${reports[@]}"; do
    echo "==== $r"
    cat "$r"
  done
  echo "$KIND: ${#reports[@]} process(es) wrote a report (kept in $REPORTS)" >&2
  status=1
else
  rm -rf "$REPORTS"
  echo "$KIND: no reports"
fi
exit "$status"
