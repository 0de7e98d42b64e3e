# Start-Process as Windows PowerShell 5.1 declares it. With -Credential the
# machine checks the password and loads the user's profile; what the file is
# (a console tool, an installer stand-in, an installed program) decides what
# starts (launch_programs.h).

function Start-Process {
    [CmdletBinding(DefaultParameterSetName = 'Default')]
    [OutputType([System.Diagnostics.Process])]
    param(
        [Parameter(Mandatory = $true, Position = 0)]
        [Alias('PSPath')]
        [ValidateNotNullOrEmpty()]
        [string]$FilePath,

        [Parameter(Position = 1)]
        [Alias('Args')]
        [ValidateNotNullOrEmpty()]
        [string[]]$ArgumentList,

        [Parameter(ParameterSetName = 'Default')]
        [Alias('RunAs')]
        [ValidateNotNullOrEmpty()]
        [System.Management.Automation.Credential()]
        [pscredential]$Credential,

        [ValidateNotNullOrEmpty()]
        [string]$WorkingDirectory,

        [Parameter(ParameterSetName = 'Default')]
        [Alias('Lup')]
        [switch]$LoadUserProfile,

        [Parameter(ParameterSetName = 'Default')]
        [Alias('nnw')]
        [switch]$NoNewWindow,

        [switch]$PassThru,

        [Parameter(ParameterSetName = 'Default')]
        [Alias('RSE')]
        [ValidateNotNullOrEmpty()]
        [string]$RedirectStandardError,

        [Parameter(ParameterSetName = 'Default')]
        [Alias('RSI')]
        [ValidateNotNullOrEmpty()]
        [string]$RedirectStandardInput,

        [Parameter(ParameterSetName = 'Default')]
        [Alias('RSO')]
        [ValidateNotNullOrEmpty()]
        [string]$RedirectStandardOutput,

        [Parameter(ParameterSetName = 'UseShellExecute')]
        [ValidateNotNullOrEmpty()]
        [string]$Verb,

        [ValidateNotNullOrEmpty()]
        [System.Diagnostics.ProcessWindowStyle]$WindowStyle,

        [switch]$Wait,

        [Parameter(ParameterSetName = 'Default')]
        [switch]$UseNewEnvironment
    )
    $record = ZorvRecord $MyInvocation $PSBoundParameters
    $fail = {
        param($message)
        $PSCmdlet.ThrowTerminatingError([System.Management.Automation.ErrorRecord]::new(
                [System.InvalidOperationException]::new($message), 'InvalidOperationException',
                [System.Management.Automation.ErrorCategory]::InvalidOperation, $null))
    }
    if ($NoNewWindow -and $PSBoundParameters.ContainsKey('WindowStyle')) {
        & $fail 'Parameters "-NoNewWindow" and "-WindowStyle" cannot be specified at the same time.'
    }
    foreach ($p in 'RedirectStandardError', 'RedirectStandardInput', 'RedirectStandardOutput', 'Verb') {
        if ($PSBoundParameters.ContainsKey($p)) { & $fail "Start-Process -$p is not simulated in the sandbox." }
    }
    # Windows PowerShell 5.1 joins the arguments with blanks, quoting none.
    $fields = [ordered]@{
        file              = ZorvWindowsPath $FilePath
        arguments         = if ($ArgumentList) { $ArgumentList -join ' ' } else { '' }
        working_directory = if ($WorkingDirectory) { ZorvWindowsPath $WorkingDirectory } else { '' }
        wait              = $Wait.IsPresent
    }
    if ($Credential) {
        $fields['user'] = $Credential.UserName
        $fields['password'] = $Credential.GetNetworkCredential().Password
    }
    $a = ZorvAskOrThrow $PSCmdlet 'start-process' $fields $record $null
    if ($null -eq $a.pid) { return }
    $process = $null
    try { $process = [System.Diagnostics.Process]::GetProcessById([int]$a.pid) } catch { }
    if ($Wait -and $process) { $process.WaitForExit() }
    if ($PassThru) {
        if ($process) { $process } else { [pscustomobject]@{ Id = [int]$a.pid; HasExited = $true } }
    }
}
