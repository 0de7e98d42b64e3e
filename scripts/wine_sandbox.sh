#!/usr/bin/env bash
# A Wine prefix whose Windows is the sandbox's (tools/winsim), for running the
# Windows build of the launcher against the same simulated machine as the
# Linux build:
#
#   scripts/wine_sandbox.sh make PREFIX       make (or remake) the prefix
#   scripts/wine_sandbox.sh run PREFIX PROGRAM [ARGS...]
#                                             run a Windows program in it
#   scripts/wine_sandbox.sh winsim PREFIX [ARGS...]
#                                             run winsim as the prefix's
#                                             tools run it (client start ...)
#
# The sandbox is $ZORV_SANDBOX (by default the Linux build's own, as in the
# README). In the prefix:
# - drive C: is the sandbox's simulated drive ($ZORV_SANDBOX/C): Wine's own
#   files are put there by wineboot, beside the sandbox's users and
#   programs, so the files the Windows program reads and writes itself are
#   the ones winsim sees. The Windows user is the sandbox's administrator
#   (both are the Linux login name), so %APPDATA% is the administrator's
#   roaming folder, as it is for the Linux build.
# - the console tools the program starts by their system paths (powershell,
#   tasklist, taskkill, reg, icacls, attrib, explorer) are a small Windows
#   program (tools/wine/tool_bridge.cpp, cross-built by scripts/cross_win.sh)
#   that hands the arguments, standard input, output and exit status to
#   winsim; Wine's cmd.exe stays.
# - the stand-in game clients that winsim starts for this prefix are Windows
#   windows under Wine (tools/wine/stand_in_client.cpp), listed with their
#   Windows process ids, so the Windows program finds and types into them as
#   it does into RuneLite on Windows.
#
# Options of make (before PREFIX): --winsim PATH (default build/bin/winsim),
# --bridge EXE (default build-win/zorv_tool_bridge.exe), --client EXE (the
# stand-in client, default zorv_stand_in_client.exe beside the bridge),
# --tool-target PATH (the program the tools lead to instead of winsim, called
# as winsim is: for the checks of the routing itself).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/scripts/wine_common.sh"

# The tools the program starts by their system paths.
TOOLS="tasklist taskkill reg icacls attrib powershell explorer"
TOOLS_EXE="$(for t in $TOOLS; do printf '%s.exe ' "$t"; done)"
TOOLS_EXE="${TOOLS_EXE% }"

die() { echo "wine sandbox: $*" >&2; exit 1; }


sandbox_dir() {
  local s="${ZORV_SANDBOX:-}"
  if [ -z "$s" ]; then
    if [ -n "${XDG_DATA_HOME:-}" ]; then s="$XDG_DATA_HOME/zorv-sandbox"; else s="${HOME:-/tmp}/.local/share/zorv-sandbox"; fi
  fi
  mkdir -p "$s"
  (cd "$s" && pwd)
}

# The environment of every Wine process of the prefix.
wine_env() {
  export WINEPREFIX="$1" WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}"
  # No Mono or Gecko installer prompts, no menu entries in the home folder,
  # and the bridge at a tool's path rather than Wine's built-in tool of that
  # name (which Wine prefers in the system folder). Wine's own programs of
  # those names elsewhere (its desktop's system32\explorer.exe) stay built-in.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;${TOOLS_EXE// /,}=n,b"
  export ZORV_SANDBOX="$SANDBOX"
  # Arguments and file names pass between Wine and Linux in the locale's
  # character set: it must be UTF-8.
  case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
    *.UTF-8 | *.utf8 | *.UTF8 | *.utf-8) ;;
    *) export LANG=C.UTF-8 LC_ALL=C.UTF-8 ;;
  esac
  # Local servers (a test webhook) are reached directly.
  unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
}

# The Linux side of the tools (see tool_bridge.cpp): runs winsim on the job
# folder's arguments and input and leaves the outputs and, last, the status.
# APPDATA is handed over as the Linux build hands it (a host path).
write_linux_side() {
  local file="$1" winsim="$2"
  {
    echo '#!/bin/bash'
    echo '# The Linux side of the console tools of this Wine prefix (scripts/wine_sandbox.sh).'
    printf 'winsim=%q\n' "$winsim"
    printf 'export ZORV_SANDBOX=%q\n' "$SANDBOX"
    cat <<'EOF'
job=$1
case "${APPDATA:-}" in
  [Cc]:\\*) rest=${APPDATA:2}; APPDATA="$ZORV_SANDBOX/C${rest//\\//}" ;;
esac
mapfile -d '' -t args <"$job/args"
rc=0
"$winsim" "${args[@]}" <"$job/in" >"$job/out" 2>"$job/err" || rc=$?
printf '%d\n' "$rc" >"$job/rc.tmp"
mv -f "$job/rc.tmp" "$job/rc"
EOF
  } >"$file"
  chmod 755 "$file"
}

# winsim as this prefix's tools run it: its stand-in clients are the
# prefix's Windows ones (tools/winsim/wine_client.h).
write_winsim_side() {
  local file="$1" winsim="$2"
  {
    echo '#!/bin/bash'
    echo '# winsim for the Wine prefix of this sandbox (scripts/wine_sandbox.sh).'
    printf 'export ZORV_SANDBOX=%q\n' "$SANDBOX"
    printf 'export ZORV_WINSIM_WINE_CLIENT=%q\n' "$SANDBOX/C/Windows/zorv/stand_in_client"
    printf 'exec %q "$@"\n' "$winsim"
  } >"$file"
  chmod 755 "$file"
}

# The stand-in client's starter: its arguments to the Windows program, under
# Wine in this prefix, in the environment of the prefix's programs.
write_client_side() {
  local file="$1" wine="$2" v
  {
    echo '#!/bin/bash'
    echo '# The stand-in game client of this Wine prefix (scripts/wine_sandbox.sh).'
    for v in WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES ZORV_SANDBOX; do printf 'export %s=%q\n' "$v" "${!v}"; done
    printf 'exec %q %q "$@"\n' "$wine" 'C:\windows\zorv\zorv_stand_in_client.exe'
  } >"$file"
  chmod 755 "$file"
}

# The administrator of a new sandbox is named after the login name, which is
# also Wine's user name; an older sandbox must have it too.
check_admin() {
  local login admin
  login="$(id -un)"
  admin="$(USER="$login" ZORV_SANDBOX="$SANDBOX" "$1" admin)" || die "winsim admin failed"
  [ "$admin" = "$login" ] ||
    die "the sandbox's administrator is '$admin', Wine's user is '$login': use a fresh ZORV_SANDBOX"
}

# boot_prefix PREFIX: a new prefix whose drive C: is the sandbox's.
boot_prefix() {
  local prefix="$1" c="$SANDBOX/C"
  # One folder each for the Windows folder and the users, whichever case a
  # Windows path or a host path spells them in.
  mkdir -p "$c/Windows" "$c/Users"
  [ -e "$c/windows" ] || ln -s Windows "$c/windows"
  [ -e "$c/users" ] || ln -s Users "$c/users"
  wine_env "$prefix"
  "$WINESERVER" -k >/dev/null 2>&1 || true
  if [ -e "$prefix" ] && [ -n "$(ls -A "$prefix" 2>/dev/null)" ] && [ ! -d "$prefix/dosdevices" ]; then
    die "$prefix is a folder of something else, not a Wine prefix"
  fi
  rm -rf "$prefix"
  mkdir -p "$prefix/dosdevices"
  ln -s "$c" "$prefix/dosdevices/c:"
  ln -s / "$prefix/dosdevices/z:"
  timeout 300 "$WINE" wineboot -i >/dev/null 2>&1 || die "wineboot failed"
  "$WINESERVER" -w >/dev/null 2>&1 || true
}

# install_tools BRIDGE CLIENT WINSIM TARGET: the bridge at the tools' paths,
# its Linux side leading to TARGET, and the stand-in client.
install_tools() {
  local c="$SANDBOX/C" sys="$SANDBOX/C/Windows/system32" t
  [ -d "$sys" ] || sys="$c/Windows/System32"
  for t in tasklist taskkill reg icacls attrib; do install -m 755 "$1" "$sys/$t.exe"; done
  install -m 755 "$1" "$sys/WindowsPowerShell/v1.0/powershell.exe"
  install -m 755 "$1" "$c/Windows/explorer.exe"
  mkdir -p "$c/Windows/zorv"
  write_winsim_side "$c/Windows/zorv/winsim" "$3"
  write_linux_side "$c/Windows/zorv/tool_bridge" "$4"
  install -m 755 "$2" "$c/Windows/zorv/zorv_stand_in_client.exe"
  write_client_side "$c/Windows/zorv/stand_in_client" "$WINE"
}

# An absolute path for an existing file.
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }

make_prefix() {
  local winsim="$ROOT/build/bin/winsim" bridge="$ROOT/build-win/zorv_tool_bridge.exe" client="" target=""
  while [ $# -gt 1 ]; do
    case "$1" in
      --winsim) winsim="$2"; shift 2 ;;
      --tool-target) target="$2"; shift 2 ;;
      --bridge) bridge="$2"; shift 2 ;;
      --client) client="$2"; shift 2 ;;
      *) die "unknown option $1" ;;
    esac
  done
  [ $# -eq 1 ] || die "usage: wine_sandbox.sh make [--winsim PATH] [--tool-target PATH] [--bridge EXE] [--client EXE] PREFIX"
  [ -n "$client" ] || client="$(dirname "$bridge")/zorv_stand_in_client.exe"
  [ -x "$winsim" ] || die "$winsim is missing (build the Linux build first)"
  [ -f "$bridge" ] || die "$bridge is missing (run scripts/cross_win.sh)"
  [ -f "$client" ] || die "$client is missing (run scripts/cross_win.sh)"
  [ -z "$target" ] || [ -x "$target" ] || die "$target is missing or not executable"
  winsim="$(absolute "$winsim")"
  if [ -n "$target" ]; then target="$(absolute "$target")"; else target="$SANDBOX/C/Windows/zorv/winsim"; fi
  find_wine "wine sandbox"
  check_admin "$winsim"
  boot_prefix "$1"
  install_tools "$bridge" "$client" "$winsim" "$target"
  echo "wine sandbox: $1 (drive C: is $SANDBOX/C)"
}

[ $# -ge 2 ] || die "usage: wine_sandbox.sh make [OPTIONS] PREFIX | run PREFIX PROGRAM [ARGS...] | winsim PREFIX [ARGS...]"
SANDBOX="$(sandbox_dir)"
case "$1" in
  make) shift; make_prefix "$@" ;;
  run)
    [ $# -ge 3 ] || die "usage: wine_sandbox.sh run PREFIX PROGRAM [ARGS...]"
    prefix="$(cd "$2" && pwd)"
    [ "$(readlink "$prefix/dosdevices/c:")" = "$SANDBOX/C" ] ||
      die "$prefix is not a prefix of the sandbox $SANDBOX (make it with: wine_sandbox.sh make $2)"
    shift 2
    wine_env "$prefix"
    find_wine "wine sandbox"
    exec "$WINE" "$@"
    ;;
  winsim)
    prefix="$(cd "$2" && pwd)"
    [ -x "$SANDBOX/C/Windows/zorv/winsim" ] && [ "$(readlink "$prefix/dosdevices/c:")" = "$SANDBOX/C" ] ||
      die "$prefix is not a prefix of the sandbox $SANDBOX (make it with: wine_sandbox.sh make $2)"
    shift 2
    exec "$SANDBOX/C/Windows/zorv/winsim" "$@"
    ;;
  *) die "unknown command $1" ;;
esac
