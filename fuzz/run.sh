#!/usr/bin/env bash
# Runs every fuzz program built by fuzz/build.sh for the given number of
# seconds each (default 60), starting from the seed files in fuzz/seeds/NAME.
# Findings (crash-*, leak-*, timeout-*) land in fuzz/build/findings/NAME.
# Usage: fuzz/run.sh [seconds] [name ...]
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
OUT="${FUZZ_BUILD_DIR:-$HERE/build}"
SECONDS_EACH="${1:-60}"
shift || true
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for p in "$OUT"/*_fuzz; do names+=("$(basename "$p")"); done
fi
status=0
for name in "${names[@]}"; do
  prog="$OUT/$name"
  [ -x "$prog" ] || { echo "$name: not built (run fuzz/build.sh)" >&2; status=1; continue; }
  corpus="$OUT/corpus/$name"
  findings="$OUT/findings/$name"
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d "$HERE/seeds/$name" ] && seeds+=("$HERE/seeds/$name")
  log="$OUT/$name.log"
  "$prog" -max_total_time="$SECONDS_EACH" -max_len=300000 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" "${seeds[@]}" >"$log" 2>&1
  rc=$?
  execs="$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')"
  found="$(find "$findings" -type f | wc -l)"
  echo "$name: exit $rc, ${execs:-?} executions in ${SECONDS_EACH}s, $found finding(s) in $findings"
  [ "$rc" -eq 0 ] || status=1
done
exit $status
