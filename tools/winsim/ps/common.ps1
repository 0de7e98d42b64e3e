# Helpers of the stand-ins: the record of a call, errors written as the real
# commands write them, and the sandbox's Windows paths.

# What a stand-in was called with, for powershell_calls.jsonl: every bound
# parameter's value as it arrived; a SecureString only by its type.
function ZorvRecordValue($value) {
    if ($null -eq $value) { return $null }
    if ($value -is [System.Security.SecureString]) { return [ordered]@{ type = 'SecureString' } }
    if ($value -is [pscredential]) {
        return [ordered]@{ type = 'PSCredential'; UserName = $value.UserName; Password = [ordered]@{ type = $value.Password.GetType().Name } }
    }
    if ($value -is [System.Management.Automation.SwitchParameter]) { return $value.IsPresent }
    if ($value -is [LocalPrincipal]) { return [ordered]@{ type = $value.GetType().Name; Name = $value.Name; SID = [string]$value.SID } }
    if ($value -is [ZorvSecurityIdentifier]) { return $value.Value }
    if ($value -is [array]) { return , @($value | ForEach-Object { ZorvRecordValue $_ }) }
    if ($value -is [enum]) { return [string]$value }
    if ($value -is [string] -or $value -is [bool] -or $value -is [int] -or $value -is [long]) { return $value }
    return [string]$value
}

function ZorvRecord($invocation, $bound) {
    $parameters = [ordered]@{}
    foreach ($k in $bound.get_Keys()) { $parameters[$k] = ZorvRecordValue $bound[$k] }
    return [ordered]@{ command = $invocation.MyCommand.Name; parameters = $parameters }
}

$global:ZorvExceptionTypes = @{
    UserNotFoundException      = [UserNotFoundException]
    UserExistsException        = [UserExistsException]
    GroupNotFoundException     = [GroupNotFoundException]
    PrincipalNotFoundException = [PrincipalNotFoundException]
    MemberExistsException      = [MemberExistsException]
    InvalidNameException       = [InvalidNameException]
    NameInUseException         = [NameInUseException]
    AccessDeniedException      = [AccessDeniedException]
    RpcException               = [RpcException]
    CimException               = [CimException]
    IdentityNotMappedException = [IdentityNotMappedException]
    COMException               = [System.Runtime.InteropServices.COMException]
    InvalidOperationException  = [System.InvalidOperationException]
}

# An ErrorRecord from winsim's error answer ({message, exception, category, id}).
function ZorvErrorRecord($err, $target) {
    $type = $global:ZorvExceptionTypes[[string]$err.exception]
    if (-not $type) { $type = [System.InvalidOperationException] }
    $category = [System.Management.Automation.ErrorCategory]::NotSpecified
    $null = [Enum]::TryParse([System.Management.Automation.ErrorCategory], [string]$err.category, [ref]$category)
    $exception = $type::new([string]$err.message)
    if ($err.native_error) {
        $exception = $type::new([string]$err.message, [System.ComponentModel.Win32Exception]::new([int]$err.native_error))
    }
    return [System.Management.Automation.ErrorRecord]::new($exception, [string]$err.id, $category, $target)
}

# Asks winsim; a failure is written as the command's non-terminating error
# (which -ErrorAction Stop turns into an exception) and gives $null.
function ZorvAsk($cmdlet, [string]$op, [System.Collections.IDictionary]$fields, $record, $target) {
    $a = [ZorvWinsim]::Call($op, $fields, $record)
    if ($a.ok) { return $a }
    $cmdlet.WriteError((ZorvErrorRecord $a.error $target))
    return $null
}

# The same, for a command whose failure ends it (a terminating error).
function ZorvAskOrThrow($cmdlet, [string]$op, [System.Collections.IDictionary]$fields, $record, $target) {
    $a = [ZorvWinsim]::Call($op, $fields, $record)
    if (-not $a.ok) { $cmdlet.ThrowTerminatingError((ZorvErrorRecord $a.error $target)) }
    return $a
}

function ZorvPlainText([System.Security.SecureString]$secure) {
    return [System.Net.NetworkCredential]::new('', $secure).Password
}

# A Windows path as the program wrote it: PowerShell on Linux turns the
# backslashes of "C:\Users\x" into slashes (Split-Path, Join-Path).
function ZorvWindowsPath([string]$path) {
    if ($path -match '^[A-Za-z]:[\\/]') { return $path.Replace('/', '\') }
    return $path
}
