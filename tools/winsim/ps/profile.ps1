# The sandbox's stand-ins for what PowerShell on Linux lacks, loaded by real
# PowerShell as its profile before the program's script runs (winsim points
# XDG_CONFIG_HOME at the folder above this one: tools/winsim/real_powershell.h).
# They keep the real commands' parameter names, sets, types and mandatory
# flags, and act on the sandbox machine through `winsim ps-standin`.

# The script's own children see the caller's XDG_CONFIG_HOME again.
if ($env:ZORV_CALLER_HAS_XDG_CONFIG_HOME -eq '1') { $env:XDG_CONFIG_HOME = $env:ZORV_CALLER_XDG_CONFIG_HOME }
else { Remove-Item -Path Env:XDG_CONFIG_HOME -ErrorAction SilentlyContinue }
Remove-Item -Path Env:ZORV_CALLER_XDG_CONFIG_HOME, Env:ZORV_CALLER_HAS_XDG_CONFIG_HOME -ErrorAction SilentlyContinue

# Errors look as Windows PowerShell 5.1 writes them, without colours, and
# native commands get their arguments as 5.1 passes them.
$PSStyle.OutputRendering = 'PlainText'
$ErrorView = 'NormalView'
$PSNativeCommandArgumentPassing = 'Legacy'

. "$PSScriptRoot/types.ps1"
. "$PSScriptRoot/common.ps1"
. "$PSScriptRoot/accounts.ps1"
. "$PSScriptRoot/system.ps1"
. "$PSScriptRoot/processes.ps1"
. "$PSScriptRoot/desktop.ps1"
# `winsim fault set constrained-language`: the script runs in Constrained
# Language Mode, as on a PC whose policy holds PowerShell there (the
# stand-ins above were defined before and keep running in full).
if ($env:ZORV_WINSIM_LANGUAGE_MODE) { $ExecutionContext.SessionState.LanguageMode = $env:ZORV_WINSIM_LANGUAGE_MODE }
