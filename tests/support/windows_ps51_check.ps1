# Checks scripts against Windows PowerShell 5.1, the PowerShell the program
# targets, with PowerShell's own parser. Run by real PowerShell through
# `winsim powershell`, so the sandbox's stand-ins (whose parameters are those
# of the 5.1 commands) are loaded and commands resolve as the scripts' do.
#
# Input: a JSON file, [{"name": ..., "script": ...}, ...]. Output: one JSON
# line, [{"name": ..., "problems": ["...", ...]}, ...], in the same order.
# A problem is a parse error, syntax newer than 5.1, a command, parameter,
# encoding or variable 5.1 lacks, a parameter the command does not have, a
# command or type that does not resolve.
param([Parameter(Mandatory = $true)][string]$ScriptsFile)

$ErrorActionPreference = 'Stop'

# Commands, parameters, -Encoding values and automatic variables that came
# after Windows PowerShell 5.1.
$NewCommands = @('Join-String', 'Test-Json', 'Get-Error', 'Get-Uptime', 'Remove-Alias', 'Remove-Service',
    'ConvertFrom-Markdown', 'Show-Markdown', 'Get-ExperimentalFeature', 'Enable-ExperimentalFeature')
$NewParameters = @{
    'ConvertFrom-Json'  = @('AsHashtable', 'Depth', 'NoEnumerate', 'DateKind')
    'ConvertTo-Json'    = @('AsArray', 'EscapeHandling', 'EnumsAsStrings')
    'Get-Content'       = @('AsByteStream')
    'Set-Content'       = @('AsByteStream')
    'Add-Content'       = @('AsByteStream')
    'ForEach-Object'    = @('Parallel', 'ThrottleLimit', 'TimeoutSeconds', 'AsJob')
    'Split-Path'        = @('LeafBase', 'Extension')
    'Get-Date'          = @('AsUTC', 'UnixTimeSeconds')
    'Sort-Object'       = @('Top', 'Bottom')
    'Start-Process'     = @('Environment')
    'Select-String'     = @('Raw', 'NoEmphasis')
    'Test-Connection'   = @('TargetName', 'Ping', 'TcpPort')
    'Invoke-WebRequest' = @('SkipCertificateCheck', 'Authentication', 'Form', 'NoProxy', 'SslProtocol')
    'Invoke-RestMethod' = @('SkipCertificateCheck', 'Authentication', 'Form', 'NoProxy', 'SslProtocol', 'StatusCodeVariable')
}
$NewEncodings = @('utf8NoBOM', 'utf8BOM', 'ansi')
$NewVariables = @('IsWindows', 'IsLinux', 'IsMacOS', 'IsCoreCLR', 'PSStyle', 'EnabledExperimentalFeatures',
    'PSNativeCommandArgumentPassing', 'PSNativeCommandUseErrorActionPreference')

function Find-All($ast, [scriptblock]$test) { return @($ast.FindAll($test, $true)) }

# The parameter a -name selects, as PowerShell binds it: an exact name or
# alias, else the one name or alias it is a prefix of. $null when none or
# several fit.
function Resolve-Parameter($command, [string]$name) {
    $candidates = @{}
    foreach ($p in $command.Parameters.Values) {
        foreach ($n in @($p.Name) + @($p.Aliases)) {
            if ($n -eq $name) { return $p.Name }
            if ($n.StartsWith($name, [StringComparison]::OrdinalIgnoreCase)) { $candidates[$p.Name] = $true }
        }
    }
    if ($candidates.Count -eq 1) { return @($candidates.Keys)[0] }
    return $null
}

function Get-CommandProblems($commandAst) {
    $name = $commandAst.GetCommandName()
    if (-not $name) { return }
    if ($NewCommands -contains $name) { "command $name is newer than Windows PowerShell 5.1"; return }
    $command = Get-Command -Name $name -ErrorAction SilentlyContinue | Select-Object -First 1
    if (-not $command) { "command $name does not resolve"; return }
    if ($command -is [System.Management.Automation.AliasInfo]) { $command = $command.ResolvedCommand }
    if ($command -isnot [System.Management.Automation.CmdletInfo] -and
        -not ($command -is [System.Management.Automation.FunctionInfo] -and $command.CmdletBinding)) { return }
    $elements = $commandAst.CommandElements
    for ($i = 1; $i -lt $elements.Count; $i++) {
        $e = $elements[$i]
        if ($e -isnot [System.Management.Automation.Language.CommandParameterAst]) { continue }
        $p = Resolve-Parameter $command $e.ParameterName
        if (-not $p) { "$($command.Name) has no parameter -$($e.ParameterName)"; continue }
        if ($NewParameters[$command.Name] -contains $p) { "$($command.Name) -$p is newer than Windows PowerShell 5.1" }
        if ($p -eq 'Encoding') {
            $value = if ($e.Argument) { $e.Argument } elseif ($i + 1 -lt $elements.Count) { $elements[$i + 1] }
            if ($value -is [System.Management.Automation.Language.StringConstantExpressionAst] -and $NewEncodings -contains $value.Value) {
                "-Encoding $($value.Value) is newer than Windows PowerShell 5.1"
            }
        }
    }
    if ($command.Name -eq 'New-Object' -and $elements.Count -ge 2 -and
        $elements[1] -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
        $typeName = $elements[1].Value
        if (-not ($typeName -as [type])) { "type $typeName does not resolve" }
    }
}

function Get-SyntaxProblems($ast, $tokens) {
    if (Find-All $ast { $args[0] -is [System.Management.Automation.Language.TernaryExpressionAst] }) { 'ternary ?: is newer than Windows PowerShell 5.1' }
    if (Find-All $ast { $args[0] -is [System.Management.Automation.Language.PipelineChainAst] }) { 'pipeline chains && and || are newer than Windows PowerShell 5.1' }
    if (Find-All $ast { $args[0] -is [System.Management.Automation.Language.BinaryExpressionAst] -and $args[0].Operator -eq 'QuestionQuestion' }) { '?? is newer than Windows PowerShell 5.1' }
    if (Find-All $ast { $args[0] -is [System.Management.Automation.Language.AssignmentStatementAst] -and $args[0].Operator -eq 'QuestionQuestionEquals' }) { '??= is newer than Windows PowerShell 5.1' }
    if (Find-All $ast { ($args[0] -is [System.Management.Automation.Language.MemberExpressionAst] -or $args[0] -is [System.Management.Automation.Language.IndexExpressionAst]) -and $args[0].NullConditional }) { '?. and ?[] are newer than Windows PowerShell 5.1' }
    if (Find-All $ast { $args[0] -is [System.Management.Automation.Language.ScriptBlockAst] -and $args[0].CleanBlock }) { 'clean blocks are newer than Windows PowerShell 5.1' }
    if (Find-All $ast { $args[0] -is [System.Management.Automation.Language.PipelineAst] -and $args[0].Background }) { 'a background & is newer than Windows PowerShell 5.1' }
    foreach ($t in $tokens) {
        if ($t.Kind -in 'StringExpandable', 'HereStringExpandable' -and $t.Text -match '`e|`u\{') { "the escape in $($t.Text) is newer than Windows PowerShell 5.1" }
    }
    foreach ($v in (Find-All $ast { $args[0] -is [System.Management.Automation.Language.VariableExpressionAst] })) {
        if ($NewVariables -contains $v.VariablePath.UserPath) { "`$$($v.VariablePath.UserPath) is newer than Windows PowerShell 5.1" }
    }
    foreach ($t in (Find-All $ast { $args[0] -is [System.Management.Automation.Language.TypeExpressionAst] -or $args[0] -is [System.Management.Automation.Language.TypeConstraintAst] })) {
        $n = $t.TypeName.FullName
        if ($n -ne 'ordered' -and -not ($n -as [type])) { "type [$n] does not resolve" }
    }
}

function Get-Problems([string]$script) {
    $tokens = $null
    $errors = $null
    $ast = [System.Management.Automation.Language.Parser]::ParseInput($script, [ref]$tokens, [ref]$errors)
    foreach ($e in $errors) { "parse error at $($e.Extent.StartLineNumber):$($e.Extent.StartColumnNumber): $($e.Message)" }
    if ($errors.Count -gt 0) { return }
    Get-SyntaxProblems $ast $tokens
    foreach ($c in (Find-All $ast { $args[0] -is [System.Management.Automation.Language.CommandAst] })) { Get-CommandProblems $c }
}

$utf8 = [System.Text.UTF8Encoding]::new($false)
$cases = [System.IO.File]::ReadAllText($ScriptsFile, $utf8) | ConvertFrom-Json
$results = foreach ($c in $cases) { [ordered]@{ name = $c.name; problems = @(Get-Problems ([string]$c.script)) } }
[Console]::OutputEncoding = $utf8
[Console]::Out.WriteLine((ConvertTo-Json -InputObject @($results) -Depth 4 -Compress))
