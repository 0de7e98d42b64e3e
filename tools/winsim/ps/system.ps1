# The rest of the system the scripts reach: CIM/WMI classes of accounts and
# profiles, the registry provider, the drive C: and the console tools.

# ---- CIM and WMI -------------------------------------------------------------

# A WQL condition list as the scripts write it: Prop=Value joined by AND,
# the value True, False, a number or a quoted string.
function ZorvWqlConditions([string]$filter) {
    $conditions = @()
    if ([string]::IsNullOrWhiteSpace($filter)) { return , $conditions }
    foreach ($part in ($filter -split '\s+AND\s+')) {
        if ($part -notmatch "^\s*(\w+)\s*=\s*(?:'((?:[^']|'')*)'|`"([^`"]*)`"|(\w+))\s*$") { return $null }
        $value = if ($null -ne $Matches[2]) { $Matches[2].Replace("''", "'") } elseif ($null -ne $Matches[3]) { $Matches[3] } else { $Matches[4] }
        $conditions += , @($Matches[1], $value)
    }
    return , $conditions
}

function ZorvWqlMatches($instance, $conditions) {
    foreach ($c in $conditions) {
        $have = $instance.($c[0])
        if ($null -eq $have -or [string]$have -ne [string]$c[1]) { return $false }
    }
    return $true
}

# Instances of a class, filtered; the error as CIM writes it when the class
# or the filter is not one the sandbox answers.
function ZorvCimQuery($cmdlet, [string]$className, [string]$filter, $record, [string]$typePrefix) {
    $conditions = ZorvWqlConditions $filter
    if ($null -eq $conditions) {
        $cmdlet.WriteError((ZorvErrorRecord @{ message = 'Invalid query '; exception = 'CimException'; category = 'InvalidArgument'; id = 'HRESULT 0x80041017' } $filter))
        return
    }
    $a = ZorvAsk $cmdlet 'cim-instances' @{ class = $className } $record $className
    if (-not $a) { return }
    foreach ($i in $a.instances) {
        if (-not (ZorvWqlMatches $i $conditions)) { continue }
        $i.PSObject.TypeNames.Insert(0, $typePrefix + $className)
        $i
    }
}

function ZorvWqlSelect([string]$query) {
    if ($query -notmatch '^\s*SELECT\s+\*\s+FROM\s+(\w+)(?:\s+WHERE\s+(.+?))?\s*$') { return $null }
    return @($Matches[1], $Matches[2])
}

function Get-CimInstance {
    [CmdletBinding(DefaultParameterSetName = 'ClassNameComputerSet')]
    [OutputType('Microsoft.Management.Infrastructure.CimInstance')]
    param(
        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'ClassNameComputerSet')]
        [string]$ClassName,

        [Parameter(Mandatory = $true, ParameterSetName = 'QueryComputerSet')]
        [string]$Query,

        [Parameter(ParameterSetName = 'QueryComputerSet')]
        [string]$QueryDialect,

        [Parameter(ParameterSetName = 'ClassNameComputerSet')]
        [string]$Filter,

        [Parameter(ParameterSetName = 'ClassNameComputerSet')]
        [Alias('SelectProperties')]
        [string[]]$Property,

        [string]$Namespace,

        [Alias('CN', 'ServerName')]
        [string[]]$ComputerName,

        [Alias('OT')]
        [uint32]$OperationTimeoutSec,

        [Parameter(ParameterSetName = 'ClassNameComputerSet')]
        [switch]$KeyOnly,

        [switch]$Shallow
    )
    $record = ZorvRecord $MyInvocation $PSBoundParameters
    if ($PSCmdlet.ParameterSetName -eq 'QueryComputerSet') {
        $parts = ZorvWqlSelect $Query
        if (-not $parts) { $parts = @('', 'not a query') }
        ZorvCimQuery $PSCmdlet $parts[0] $parts[1] $record 'Microsoft.Management.Infrastructure.CimInstance#root/cimv2/'
        return
    }
    ZorvCimQuery $PSCmdlet $ClassName $Filter $record 'Microsoft.Management.Infrastructure.CimInstance#root/cimv2/'
}

function Get-WmiObject {
    [CmdletBinding(DefaultParameterSetName = 'query')]
    param(
        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'query')]
        [Alias('ClassName')]
        [string]$Class,

        [Parameter(Position = 1, ParameterSetName = 'query')]
        [string[]]$Property,

        [Parameter(ParameterSetName = 'query')]
        [string]$Filter,

        [Parameter(Mandatory = $true, ParameterSetName = 'WQLQuery')]
        [string]$Query,

        [Alias('NS')]
        [string]$Namespace,

        [Alias('Cn')]
        [string[]]$ComputerName
    )
    $record = ZorvRecord $MyInvocation $PSBoundParameters
    if ($PSCmdlet.ParameterSetName -eq 'WQLQuery') {
        $parts = ZorvWqlSelect $Query
        if (-not $parts) { $parts = @('', 'not a query') }
        ZorvCimQuery $PSCmdlet $parts[0] $parts[1] $record 'System.Management.ManagementObject#root\cimv2\'
        return
    }
    ZorvCimQuery $PSCmdlet $Class $Filter $record 'System.Management.ManagementObject#root\cimv2\'
}

# ---- the registry provider ---------------------------------------------------

# "Registry::HKEY_LOCAL_MACHINE\..." and "HKLM:\..." as the key's full name;
# $null for a path of another provider.
function ZorvRegistryKey([string]$path) {
    if ($path -match '^(?:Microsoft\.PowerShell\.Core\\)?Registry::(.+)$') { return $Matches[1].TrimEnd('\') }
    if ($path -match '^HKLM:\\?(.*)$') { return ('HKEY_LOCAL_MACHINE\' + $Matches[1]).TrimEnd('\') }
    if ($path -match '^HKCU:\\?(.*)$') { return ('HKEY_CURRENT_USER\' + $Matches[1]).TrimEnd('\') }
    return $null
}

function ZorvRegistryItem($cmdlet, [string]$key, [string[]]$names, $record) {
    $a = ZorvAsk $cmdlet 'registry-key' @{ key = $key } $record $key
    if (-not $a) { return }
    if (-not $a.exists) {
        $cmdlet.WriteError([System.Management.Automation.ErrorRecord]::new(
                [System.Management.Automation.ItemNotFoundException]::new("Cannot find path '$key' because it does not exist."),
                'PathNotFound', [System.Management.Automation.ErrorCategory]::ObjectNotFound, $key))
        return
    }
    $item = [ordered]@{}
    foreach ($p in $a.values.PSObject.Properties) {
        if ($names -and -not ($names | Where-Object { $p.Name -like $_ })) { continue }
        $item[$p.Name] = $p.Value.data
    }
    foreach ($n in $names) {
        if ([WildcardPattern]::ContainsWildcardCharacters($n) -or $item.Contains($n)) { continue }
        $cmdlet.WriteError([System.Management.Automation.ErrorRecord]::new(
                [System.Management.Automation.PSArgumentException]::new("Property $n does not exist at path $key."),
                'System.Management.Automation.PSArgumentException', [System.Management.Automation.ErrorCategory]::InvalidArgument, $n))
    }
    if ($item.Count -eq 0) { return }
    $item['PSPath'] = 'Microsoft.PowerShell.Core\Registry::' + $key
    $item['PSParentPath'] = 'Microsoft.PowerShell.Core\Registry::' + $key.Substring(0, [Math]::Max(0, $key.LastIndexOf('\')))
    $item['PSChildName'] = $key.Substring($key.LastIndexOf('\') + 1)
    $item['PSProvider'] = 'Microsoft.PowerShell.Core\Registry'
    [pscustomobject]$item
}

function Get-ItemProperty {
    [CmdletBinding(DefaultParameterSetName = 'Path')]
    param(
        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'Path', ValueFromPipelineByPropertyName = $true)]
        [string[]]$Path,

        [Parameter(Mandatory = $true, ParameterSetName = 'LiteralPath', ValueFromPipelineByPropertyName = $true)]
        [Alias('PSPath')]
        [string[]]$LiteralPath,

        [Parameter(Position = 1)]
        [Alias('PSProperty')]
        [string[]]$Name,

        [string]$Filter,
        [string[]]$Include,
        [string[]]$Exclude,

        [Parameter(ValueFromPipelineByPropertyName = $true)]
        [System.Management.Automation.Credential()]
        [pscredential]$Credential
    )
    process {
        $paths = if ($PSCmdlet.ParameterSetName -eq 'Path') { $Path } else { $LiteralPath }
        $others = @($paths | Where-Object { -not (ZorvRegistryKey $_) })
        if ($others.Count -gt 0) {
            $rest = @{} + $PSBoundParameters
            $rest[$(if ($PSCmdlet.ParameterSetName -eq 'Path') { 'Path' } else { 'LiteralPath' })] = $others
            Microsoft.PowerShell.Management\Get-ItemProperty @rest
        }
        foreach ($p in $paths) {
            $key = ZorvRegistryKey $p
            if ($key) { ZorvRegistryItem $PSCmdlet $key $Name (ZorvRecord $MyInvocation $PSBoundParameters) }
        }
    }
}

# ---- the drive C: and the console tools --------------------------------------

$null = New-PSDrive -Name C -PSProvider FileSystem -Root $env:ZORV_WINSIM_DRIVE_C -Scope Global

# A console tool the script starts: winsim's, with the script's arguments
# passed as Windows PowerShell 5.1 passes them ($PSNativeCommandArgumentPassing
# is Legacy in the profile).
function ZorvConsoleTool([string]$tool, [object[]]$arguments) {
    & $env:ZORV_WINSIM_EXE $tool @arguments
}

& {
    foreach ($tool in 'tasklist', 'taskkill', 'reg', 'icacls', 'attrib', 'cmd', 'net', 'runas', 'explorer', 'powershell') {
        $folder = switch ($tool) { 'powershell' { 'System32\WindowsPowerShell\v1.0\' } 'explorer' { '' } default { 'System32\' } }
        $function = "ZorvTool_$tool"
        Set-Item -Path "function:global:$function" -Value ([scriptblock]::Create("ZorvConsoleTool '$tool' `$args"))
        foreach ($name in $tool, "$tool.exe", "$env:SystemRoot\$folder$tool.exe") {
            Set-Alias -Name $name -Value $function -Scope Global -Force
        }
    }
}
