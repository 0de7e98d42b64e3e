# Sourced by scripts/run and scripts/test: the PowerShell that runs the
# program's scripts in the sandbox. With the .NET SDK present, PowerShell
# (the version in tools/winsim/powershell_version) is installed once as a
# .NET tool into a cache outside the checkout, and ZORV_PWSH names it for
# winsim. Without the SDK, ZORV_PWSH is empty: winsim recognises the scripts
# instead of running them, and this says so.

PWSH_VERSION="$(tr -d ' \r\n' < "$ROOT/tools/winsim/powershell_version")"
PWSH_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/zorv/pwsh-$PWSH_VERSION"

# The tool ships its assemblies as IL only, so every start compiles
# PowerShell's own code anew, about half of its start-up time. This compiles
# the assemblies every start loads ahead of time (ReadyToRun) with the
# crossgen2 package of the installed .NET runtime, which a restore fetches.
# Only a speed-up: on any failure the IL stays.
precompile_powershell() {
  local tool_dir="$1" runtime rid work cg framework a
  local -a done_dlls=()
  runtime="$(dotnet --list-runtimes | awk '$1 == "Microsoft.NETCore.App" {print $2}' | sort -V | tail -n 1)"
  case "$(uname -m)" in x86_64) rid=linux-x64 ;; aarch64) rid=linux-arm64 ;; *) return 1 ;; esac
  [ -n "$runtime" ] || return 1
  framework="$(dirname "$(readlink -f "$(command -v dotnet)")")/shared/Microsoft.NETCore.App/$runtime"
  [ -d "$framework" ] || return 1
  work="$(mktemp -d)"
  printf '%s\n' '<Project Sdk="Microsoft.NET.Sdk">' \
    "  <PropertyGroup><TargetFramework>net${runtime%%.*}.0</TargetFramework></PropertyGroup>" \
    "  <ItemGroup><PackageDownload Include=\"Microsoft.NETCore.App.Crossgen2.$rid\" Version=\"[$runtime]\" /></ItemGroup>" \
    '</Project>' >"$work/crossgen.csproj"
  if ! dotnet restore "$work/crossgen.csproj" --packages "$work/packages" >"$work/restore.log" 2>&1; then
    rm -rf "$work"
    return 1
  fi
  cg="$(find "$work/packages" -path '*/tools/crossgen2' -type f | head -n 1)"
  [ -n "$cg" ] || { rm -rf "$work"; return 1; }
  for a in System.Management.Automation Microsoft.PowerShell.Commands.Utility Microsoft.PowerShell.Commands.Management \
           Microsoft.PowerShell.ConsoleHost Microsoft.PowerShell.Security pwsh Newtonsoft.Json; do
    [ -f "$tool_dir/$a.dll" ] || continue
    if ! "$cg" "$tool_dir/$a.dll" -o "$work/$a.dll" -r "$framework/*.dll" -r "$tool_dir/*.dll" \
        --targetos linux --targetarch "${rid#linux-}" -O >"$work/$a.log" 2>&1; then
      rm -rf "$work"
      return 1
    fi
    done_dlls+=("$a")
  done
  for a in "${done_dlls[@]}"; do mv -f "$work/$a.dll" "$tool_dir/$a.dll"; done
  rm -rf "$work"
}

# Sets ZORV_PWSH and ZORV_POWERSHELL_EXPECTED ("7.6.9, real" or
# "recognised"); fails when the SDK is there but PowerShell cannot be had.
ensure_powershell() {
  if ! command -v dotnet >/dev/null 2>&1; then
    echo "PowerShell: recognised (no .NET SDK on this machine: the sandbox recognises the program's scripts instead of running them)"
    export ZORV_PWSH="" ZORV_POWERSHELL_EXPECTED="recognised"
    return 0
  fi
  export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
  if [ ! -x "$PWSH_DIR/pwsh" ]; then
    echo "Installing PowerShell $PWSH_VERSION as a .NET tool into $PWSH_DIR"
    mkdir -p "$(dirname "$PWSH_DIR")"
    local tmp tool_dir
    tmp="$(mktemp -d "$PWSH_DIR.part.XXXXXX")"
    if ! dotnet tool install PowerShell --version "$PWSH_VERSION" --tool-path "$tmp" >"$tmp.log" 2>&1; then
      cat "$tmp.log" >&2
      rm -rf "$tmp" "$tmp.log"
      echo "PowerShell $PWSH_VERSION could not be installed, though the .NET SDK is here." >&2
      return 1
    fi
    rm -f "$tmp.log"
    tool_dir="$(dirname "$(find "$tmp/.store" -name pwsh.dll -path '*/unix/*' | head -n 1)")"
    if precompile_powershell "$tool_dir"; then
      echo "PowerShell's assemblies are compiled ahead of time (ReadyToRun)."
    else
      echo "PowerShell's assemblies could not be compiled ahead of time: it starts more slowly." >&2
    fi
    # The tool's launcher finds its files relative to itself: the folder moves whole.
    mv -T "$tmp" "$PWSH_DIR" 2>/dev/null || rm -rf "$tmp"  # another run may have won the race
  fi
  export ZORV_PWSH="$PWSH_DIR/pwsh" ZORV_POWERSHELL_EXPECTED="$PWSH_VERSION, real"
}
