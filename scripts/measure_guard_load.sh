#!/usr/bin/env bash
# Reports what the guard costs with N guarded accounts: the launcher runs
# under Xvfb on a sandbox of its own in which N accounts each have one
# RuneLite client running (so all N are guarded), and over a period (default
# 60 s) the script counts the processes the launcher starts (every Windows
# tool reaches winsim, through a counting wrapper) and the CPU time of the
# launcher with the children it waited for.
# Usage: scripts/measure_guard_load.sh [seconds] [N...]   (default: 60 5 20 50; needs a build in build/)
set -euo pipefail
source "$(dirname "$0")/common.sh"
SECS="${1:-60}"
shift || true
COUNTS=("${@:-5 20 50}")
read -r -a COUNTS <<<"${COUNTS[*]}"
BIN="$BUILD_DIR/bin"
HZ=$(getconf CLK_TCK)

DISPLAY_NUM=":$((RANDOM % 400 + 100))"
Xvfb "$DISPLAY_NUM" -screen 0 1280x1024x24 >/dev/null 2>&1 &
XVFB=$!
WORK="$(mktemp -d /tmp/zorv-guard-load.XXXXXX)"
APP=""
cleanup() {
  [ -n "$APP" ] && kill "$APP" 2>/dev/null || true
  [ -n "${ZORV_SANDBOX:-}" ] && "$BIN/winsim" reset >/dev/null 2>&1 || true
  kill "$XVFB" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
sleep 1
export DISPLAY="$DISPLAY_NUM"

# Every call of a Windows tool is one line in the log, then winsim runs.
cat >"$WORK/winsim-counting" <<EOF
#!/bin/sh
echo "\$1" >>"$WORK/calls.log"
exec "$BIN/winsim" "\$@"
EOF
chmod +x "$WORK/winsim-counting"

# Adds accounts load01..loadNN to a seeded sandbox (a copy of a demo account
# under a new name and id) and starts one client for each.
add_accounts() {
  python3 - "$ZORV_SANDBOX/machine.json" "$1" <<'EOF'
import json, sys
path, n = sys.argv[1], int(sys.argv[2])
m = json.load(open(path))
base = next(u for u in m["users"] if u["name"] == "skiller01")
prefix = base["sid"].rsplit("-", 1)[0]
for i in range(1, n + 1):
    u = dict(base, name="load%02d" % i, full_name="load%02d" % i)
    u["sid"] = "%s-%d" % (prefix, m["next_rid"])
    m["next_rid"] += 1
    m["users"].append(u)
json.dump(m, open(path + ".tmp", "w"), indent=2)
EOF
  mv "$ZORV_SANDBOX/machine.json.tmp" "$ZORV_SANDBOX/machine.json"
  for i in $(seq -f "%02g" 1 "$1"); do
    "$BIN/winsim" client start --user "load$i" --image RuneLite.exe >/dev/null
  done
}

ticks() { awk '{print $14 + $15, $16 + $17}' "/proc/$1/stat"; }

for n in "${COUNTS[@]}"; do
  export ZORV_SANDBOX="$WORK/sandbox-$n"
  mkdir -p "$ZORV_SANDBOX"
  "$BIN/winsim" state >/dev/null  # seeds the machine
  add_accounts "$n"
  export APPDATA="$("$BIN/winsim" appdata)"
  export ZORV_WINSIM="$WORK/winsim-counting"
  (cd "$BIN" && exec ./zorv_launcher >/dev/null 2>&1) &
  APP=$!
  sleep 8  # start-up, the first listing, adoption of every client
  guarded=$(find "$APPDATA/ZorvLauncher/rl_sticky" -name 'load*.json' | wc -l)
  : >"$WORK/calls.log"
  read -r own_a kids_a < <(ticks "$APP")
  sleep "$SECS"
  read -r own_b kids_b < <(ticks "$APP")
  calls=$(wc -l <"$WORK/calls.log")
  listings=$(grep -c '^tasklist' "$WORK/calls.log" || true)
  kill "$APP" 2>/dev/null || true
  wait "$APP" 2>/dev/null || true
  APP=""
  unset ZORV_WINSIM
  "$BIN/winsim" reset >/dev/null
  awk -v n="$n" -v g="$guarded" -v c="$calls" -v l="$listings" -v s="$SECS" -v hz="$HZ" \
      -v oa="$own_a" -v ob="$own_b" -v ka="$kids_a" -v kb="$kids_b" 'BEGIN {
    own = (ob - oa) / hz / s * 100; kids = (kb - ka) / hz / s * 100
    printf "%2d accounts (%d guarded): %d process starts in %d s (%.1f a minute, %d listings), " \
           "CPU %.2f %% of one core (launcher %.2f %%, its children %.2f %%)\n",
           n, g, c, s, c * 60 / s, l, own + kids, own, kids }'
done
