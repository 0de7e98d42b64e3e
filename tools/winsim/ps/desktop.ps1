# The administrator's desktop: the clipboard, recorded by winsim's desktop
# (desktop.h).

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
