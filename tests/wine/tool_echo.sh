#!/bin/bash
# Stands in for winsim in the routing checks (win_checks --routing): prints
# what it was given, each item in hex on a line of its own (the tool's name,
# every argument, then the whole standard input), and a line on standard
# error. "TOOL --exit N" exits with N, "TOOL --sleep S" sleeps first. With
# ZORV_ROUTING_LOG set, the same record is also appended to that file.
hex() { od -An -v -tx1 | tr -d ' \n'; }
record() {
  printf 'tool %s\n' "$(printf '%s' "$1" | hex)"
  shift
  local a
  for a in "$@"; do printf 'arg %s\n' "$(printf '%s' "$a" | hex)"; done
}
[ "${2:-}" = "--sleep" ] && sleep "$3"
out="$(record "$@")"
printf '%s\n' "$out"
printf 'stdin %s\n' "$(hex)"
printf 'stderr of %s\n' "$1" >&2
[ -n "${ZORV_ROUTING_LOG:-}" ] && printf '%s\n' "$out" >>"$ZORV_ROUTING_LOG"
[ "${2:-}" = "--exit" ] && exit "$3"
exit 0
