# The administrator's desktop: the clipboard, and System.Windows.Forms for
# SendKeys (types.ps1). Both reach winsim's desktop (desktop.h).

function Set-Clipboard {
    [CmdletBinding(DefaultParameterSetName = 'String', SupportsShouldProcess = $true)]
    param(
        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'String', ValueFromPipeline = $true, ValueFromPipelineByPropertyName = $true)]
        [AllowNull()]
        [AllowEmptyCollection()]
        [AllowEmptyString()]
        [string[]]$Value,

        [Parameter(Mandatory = $true, ParameterSetName = 'Path', ValueFromPipelineByPropertyName = $true)]
        [ValidateNotNullOrEmpty()]
        [string[]]$Path,

        [Parameter(Mandatory = $true, ParameterSetName = 'LiteralPath', ValueFromPipelineByPropertyName = $true)]
        [Alias('PSPath')]
        [ValidateNotNullOrEmpty()]
        [string[]]$LiteralPath,

        [switch]$Append,
        [switch]$AsHtml
    )
    begin { $values = [System.Collections.Generic.List[string]]::new(); $record = ZorvRecord $MyInvocation $PSBoundParameters }
    process { foreach ($v in $Value) { $values.Add($v) } }
    end {
        if ($PSCmdlet.ParameterSetName -ne 'String' -or $Append -or $AsHtml) {
            $PSCmdlet.ThrowTerminatingError([System.Management.Automation.ErrorRecord]::new(
                    [System.NotSupportedException]::new('The sandbox clipboard takes text only (no -Path, -LiteralPath, -Append or -AsHtml).'),
                    'NotSupported', [System.Management.Automation.ErrorCategory]::NotImplemented, $null))
        }
        if (-not $PSCmdlet.ShouldProcess('clipboard', 'Set-Clipboard')) { return }
        # Windows PowerShell 5.1 puts the values on the clipboard one a line.
        $null = ZorvAsk $PSCmdlet 'clipboard' @{ text = $values -join "`r`n" } $record $null
    }
}

function Add-Type {
    [CmdletBinding(DefaultParameterSetName = 'FromSource')]
    param(
        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'FromSource')]
        [string]$TypeDefinition,

        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'FromMember')]
        [string]$Name,

        [Parameter(Mandatory = $true, Position = 1, ParameterSetName = 'FromMember')]
        [string[]]$MemberDefinition,

        [Parameter(ParameterSetName = 'FromMember')]
        [Alias('NS')]
        [AllowNull()]
        [string]$Namespace,

        [Parameter(ParameterSetName = 'FromMember')]
        [Alias('Using')]
        [string[]]$UsingNamespace,

        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'FromPath')]
        [string[]]$Path,

        [Parameter(Mandatory = $true, ParameterSetName = 'FromLiteralPath')]
        [Alias('PSPath')]
        [string[]]$LiteralPath,

        [Parameter(Mandatory = $true, ParameterSetName = 'FromAssemblyName')]
        [Alias('AN')]
        [string[]]$AssemblyName,

        [Parameter(ParameterSetName = 'FromSource')]
        [Parameter(ParameterSetName = 'FromMember')]
        [string]$Language,

        [Parameter(ParameterSetName = 'FromSource')]
        [Parameter(ParameterSetName = 'FromMember')]
        [Parameter(ParameterSetName = 'FromPath')]
        [Parameter(ParameterSetName = 'FromLiteralPath')]
        [Alias('RA')]
        [string[]]$ReferencedAssemblies,

        [Alias('OA')]
        [string]$OutputAssembly,

        [Alias('OT')]
        [string]$OutputType,

        [switch]$PassThru,
        [switch]$IgnoreWarnings
    )
    $rest = @{} + $PSBoundParameters
    if ($PSCmdlet.ParameterSetName -eq 'FromAssemblyName') {
        # System.Windows.Forms is the sandbox's (types.ps1): nothing to load.
        $others = @($AssemblyName | Where-Object { $_ -notmatch '^System\.Windows\.Forms(,|$)' })
        if ($others.Count -eq 0) { return }
        $rest['AssemblyName'] = $others
    }
    Microsoft.PowerShell.Utility\Add-Type @rest
}
