# Sourced by scripts/run and scripts/test: the PowerShell that runs the
# program's scripts in the sandbox. With the .NET SDK present, PowerShell
# (the version in tools/winsim/powershell_version) is installed once as a
# .NET tool into a cache outside the checkout, and ZORV_PWSH names it for
# winsim. Without the SDK, ZORV_PWSH is empty: winsim recognises the scripts
# instead of running them, and this says so.

PWSH_VERSION="$(tr -d ' \r\n' < "$ROOT/tools/winsim/powershell_version")"
PWSH_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/zorv/pwsh-$PWSH_VERSION"

# Sets ZORV_PWSH and ZORV_POWERSHELL_EXPECTED ("7.6.9, real" or
# "recognised"); fails when the SDK is there but PowerShell cannot be had.
ensure_powershell() {
  if ! command -v dotnet >/dev/null 2>&1; then
    echo "PowerShell: recognised (no .NET SDK on this machine: the sandbox recognises the program's scripts instead of running them)"
    export ZORV_PWSH="" ZORV_POWERSHELL_EXPECTED="recognised"
    return 0
  fi
  if [ ! -x "$PWSH_DIR/pwsh" ]; then
    echo "Installing PowerShell $PWSH_VERSION as a .NET tool into $PWSH_DIR"
    mkdir -p "$(dirname "$PWSH_DIR")"
    local tmp
    tmp="$(mktemp -d "$PWSH_DIR.part.XXXXXX")"
    if ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 \
        dotnet tool install PowerShell --version "$PWSH_VERSION" --tool-path "$tmp" >"$tmp.log" 2>&1; then
      cat "$tmp.log" >&2
      rm -rf "$tmp" "$tmp.log"
      echo "PowerShell $PWSH_VERSION could not be installed, though the .NET SDK is here." >&2
      return 1
    fi
    rm -f "$tmp.log"
    # The tool's launcher finds its files relative to itself: the folder moves whole.
    mv -T "$tmp" "$PWSH_DIR" 2>/dev/null || rm -rf "$tmp"  # another run may have won the race
  fi
  export ZORV_PWSH="$PWSH_DIR/pwsh" ZORV_POWERSHELL_EXPECTED="$PWSH_VERSION, real"
}
