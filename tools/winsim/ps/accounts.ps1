# The local accounts commands of Windows PowerShell 5.1
# (Microsoft.PowerShell.LocalAccounts), with their parameter names, sets,
# types and mandatory flags. They act on the sandbox machine through winsim,
# whose rules (names, existence, groups) are those of the recognised scripts.

function ZorvLocalUser($u) {
    $x = [LocalUser]::new([string]$u.Name)
    $x.SID = [ZorvSecurityIdentifier]::new([string]$u.SID)
    $x.FullName = [string]$u.FullName
    $x.Description = [string]$u.Description
    $x.Enabled = [bool]$u.Enabled
    $x.PasswordRequired = [bool]$u.PasswordRequired
    $x.UserMayChangePassword = $true
    $x.PrincipalSource = [PrincipalSource]::Local
    $x.ObjectClass = 'User'
    return $x
}

# The user a -Name, -SID or -InputObject names, as winsim's request fields.
function ZorvUserRef($set, $name, $sid, $inputObject) {
    switch ($set) {
        'SecurityIdentifier' { return @{ sid = $sid.Value } }
        'InputObject' {
            if ($inputObject.SID) { return @{ sid = $inputObject.SID.Value } }
            return @{ name = $inputObject.Name }
        }
        default { return @{ name = $name } }
    }
}

function ZorvRefText($ref) { if ($ref.sid) { return $ref.sid }; return $ref.name }

function Get-LocalUser {
    [CmdletBinding(DefaultParameterSetName = 'Default')]
    [OutputType('Microsoft.PowerShell.Commands.LocalUser')]
    param(
        [Parameter(ParameterSetName = 'Default', Position = 0, ValueFromPipeline = $true, ValueFromPipelineByPropertyName = $true)]
        [ValidateNotNull()]
        [string[]]$Name,

        [Parameter(ParameterSetName = 'SecurityIdentifier', Position = 0, ValueFromPipeline = $true, ValueFromPipelineByPropertyName = $true)]
        [ValidateNotNull()]
        [System.Security.Principal.SecurityIdentifier[]]$SID
    )
    process {
        $record = ZorvRecord $MyInvocation $PSBoundParameters
        if ($PSCmdlet.ParameterSetName -eq 'SecurityIdentifier') {
            foreach ($s in $SID) {
                $a = ZorvAsk $PSCmdlet 'get-user' @{ sid = $s.Value } $record $s.Value
                if ($a) { ZorvLocalUser $a.user }
            }
            return
        }
        if ($null -eq $Name) {
            $a = ZorvAsk $PSCmdlet 'list-users' @{} $record $null
            if ($a) { foreach ($u in $a.users) { ZorvLocalUser $u } }
            return
        }
        foreach ($n in $Name) {
            if ([WildcardPattern]::ContainsWildcardCharacters($n)) {
                $pattern = [WildcardPattern]::new($n, [System.Management.Automation.WildcardOptions]::IgnoreCase)
                $a = ZorvAsk $PSCmdlet 'list-users' @{} $record $n
                if ($a) { foreach ($u in $a.users) { if ($pattern.IsMatch([string]$u.Name)) { ZorvLocalUser $u } } }
                continue
            }
            $a = ZorvAsk $PSCmdlet 'get-user' @{ name = $n } $record $n
            if ($a) { ZorvLocalUser $a.user }
        }
    }
}

function New-LocalUser {
    [CmdletBinding(SupportsShouldProcess = $true, DefaultParameterSetName = 'Password')]
    [OutputType('Microsoft.PowerShell.Commands.LocalUser')]
    param(
        [Parameter(Mandatory = $true, Position = 0, ValueFromPipeline = $true, ValueFromPipelineByPropertyName = $true)]
        [ValidateNotNullOrEmpty()]
        [ValidateLength(1, 20)]
        [string]$Name,

        [Parameter(Mandatory = $true, ParameterSetName = 'Password', ValueFromPipelineByPropertyName = $true)]
        [ValidateNotNull()]
        [System.Security.SecureString]$Password,

        [Parameter(Mandatory = $true, ParameterSetName = 'NoPassword', ValueFromPipelineByPropertyName = $true)]
        [switch]$NoPassword,

        [Parameter(ValueFromPipelineByPropertyName = $true)]
        [datetime]$AccountExpires,

        [Parameter(ValueFromPipelineByPropertyName = $true)]
        [switch]$AccountNeverExpires,

        [Parameter(ValueFromPipelineByPropertyName = $true)]
        [ValidateNotNull()]
        [ValidateLength(0, 48)]
        [string]$Description,

        [Parameter(ValueFromPipelineByPropertyName = $true)]
        [switch]$Disabled,

        [Parameter(ValueFromPipelineByPropertyName = $true)]
        [ValidateNotNull()]
        [string]$FullName,

        [Parameter(ParameterSetName = 'Password', ValueFromPipelineByPropertyName = $true)]
        [switch]$PasswordNeverExpires,

        [Parameter(ValueFromPipelineByPropertyName = $true)]
        [switch]$UserMayNotChangePassword
    )
    process {
        $record = ZorvRecord $MyInvocation $PSBoundParameters
        if (-not $PSCmdlet.ShouldProcess($Name, 'New-LocalUser')) { return }
        $fields = [ordered]@{ name = $Name; full_name = $FullName; description = $Description; disabled = $Disabled.IsPresent }
        if ($PSCmdlet.ParameterSetName -eq 'Password') { $fields['password'] = ZorvPlainText $Password }
        $a = ZorvAsk $PSCmdlet 'new-user' $fields $record $Name
        if ($a) { ZorvLocalUser $a.user }
    }
}

# Set-LocalUser and Rename-LocalUser name their one user in the same three
# ways (-InputObject, -Name, -SID: a parameter set each, at position 0) and
# begin alike: the record, the user's request fields in $ref, ShouldProcess.
# Both are declared from this one text; <PARAMETERS> and <ACT> are each
# command's own.
$ZorvOneUserCommand = @'
[CmdletBinding(SupportsShouldProcess = $true, DefaultParameterSetName = 'Name')]
param(
    [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'InputObject', ValueFromPipeline = $true)]
    [ValidateNotNull()]
    [Microsoft.PowerShell.Commands.LocalUser]$InputObject,

    [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'Name', ValueFromPipeline = $true, ValueFromPipelineByPropertyName = $true)]
    [ValidateNotNull()]
    [string]$Name,

    [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'SecurityIdentifier', ValueFromPipeline = $true)]
    [ValidateNotNull()]
    [System.Security.Principal.SecurityIdentifier]$SID,

<PARAMETERS>
)
process {
    $record = ZorvRecord $MyInvocation $PSBoundParameters
    $ref = ZorvUserRef $PSCmdlet.ParameterSetName $Name $SID $InputObject
    if (-not $PSCmdlet.ShouldProcess((ZorvRefText $ref), $MyInvocation.MyCommand.Name)) { return }
<ACT>
}
'@

function ZorvDeclareOneUserCommand([string]$command, [string]$parameters, [scriptblock]$act) {
    $text = $ZorvOneUserCommand.Replace('<PARAMETERS>', $parameters).Replace('<ACT>', $act.ToString())
    Set-Item -Path "function:global:$command" -Value ([scriptblock]::Create($text))
}

ZorvDeclareOneUserCommand 'Set-LocalUser' @'
    [datetime]$AccountExpires,
    [switch]$AccountNeverExpires,
    [ValidateNotNull()] [ValidateLength(0, 48)] [string]$Description,
    [ValidateNotNull()] [string]$FullName,
    [ValidateNotNull()] [System.Security.SecureString]$Password,
    [bool]$PasswordNeverExpires,
    [bool]$UserMayChangePassword
'@ {
    $fields = [ordered]@{} + $ref
    if ($PSBoundParameters.ContainsKey('FullName')) { $fields['full_name'] = $FullName }
    if ($PSBoundParameters.ContainsKey('Description')) { $fields['description'] = $Description }
    if ($PSBoundParameters.ContainsKey('Password')) { $fields['password'] = ZorvPlainText $Password }
    $null = ZorvAsk $PSCmdlet 'set-user' $fields $record (ZorvRefText $ref)
}

ZorvDeclareOneUserCommand 'Rename-LocalUser' @'
    [Parameter(Mandatory = $true, Position = 1)]
    [ValidateNotNullOrEmpty()]
    [string]$NewName
'@ {
    $null = ZorvAsk $PSCmdlet 'rename-user' ([ordered]@{ new_name = $NewName } + $ref) $record (ZorvRefText $ref)
}

function Remove-LocalUser {
    [CmdletBinding(SupportsShouldProcess = $true, DefaultParameterSetName = 'Default')]
    param(
        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'InputObject', ValueFromPipeline = $true)]
        [ValidateNotNull()]
        [Microsoft.PowerShell.Commands.LocalUser[]]$InputObject,

        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'Default', ValueFromPipeline = $true, ValueFromPipelineByPropertyName = $true)]
        [ValidateNotNull()]
        [string[]]$Name,

        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'SecurityIdentifier', ValueFromPipeline = $true)]
        [ValidateNotNull()]
        [System.Security.Principal.SecurityIdentifier[]]$SID
    )
    process {
        $record = ZorvRecord $MyInvocation $PSBoundParameters
        $refs = switch ($PSCmdlet.ParameterSetName) {
            'InputObject' { foreach ($u in $InputObject) { ZorvUserRef 'InputObject' $null $null $u } }
            'SecurityIdentifier' { foreach ($s in $SID) { @{ sid = $s.Value } } }
            default { foreach ($n in $Name) { @{ name = $n } } }
        }
        foreach ($ref in $refs) {
            if (-not $PSCmdlet.ShouldProcess((ZorvRefText $ref), 'Remove-LocalUser')) { continue }
            $null = ZorvAsk $PSCmdlet 'remove-user' $ref $record (ZorvRefText $ref)
        }
    }
}

# The group a -Group, -Name or -SID names, as winsim's request fields.
function ZorvGroupRef($set, $group, $name, $sid) {
    switch ($set) {
        'Group' { if ($group.SID) { return @{ sid = $group.SID.Value } }; return @{ name = $group.Name } }
        'SecurityIdentifier' { return @{ sid = $sid.Value } }
        default { return @{ name = $name } }
    }
}

function Get-LocalGroupMember {
    [CmdletBinding(DefaultParameterSetName = 'Default')]
    [OutputType('Microsoft.PowerShell.Commands.LocalPrincipal')]
    param(
        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'Group', ValueFromPipeline = $true)]
        [ValidateNotNull()]
        [Microsoft.PowerShell.Commands.LocalGroup]$Group,

        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'Default')]
        [ValidateNotNullOrEmpty()]
        [string]$Name,

        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'SecurityIdentifier')]
        [ValidateNotNull()]
        [System.Security.Principal.SecurityIdentifier]$SID,

        [Parameter(Position = 1)]
        [ValidateNotNullOrEmpty()]
        [string]$Member
    )
    process {
        $record = ZorvRecord $MyInvocation $PSBoundParameters
        $ref = ZorvGroupRef $PSCmdlet.ParameterSetName $Group $Name $SID
        $a = ZorvAsk $PSCmdlet 'group-members' $ref $record (ZorvRefText $ref)
        if (-not $a) { return }
        $pattern = if ($Member) { [WildcardPattern]::new($Member, [System.Management.Automation.WildcardOptions]::IgnoreCase) }
        foreach ($m in $a.members) {
            $name = [string]$m.Name
            if ($pattern -and -not ($pattern.IsMatch($name) -or $pattern.IsMatch($name.Substring($name.IndexOf('\') + 1)))) { continue }
            $p = [LocalPrincipal]::new($name)
            $p.SID = [ZorvSecurityIdentifier]::new([string]$m.SID)
            $p.ObjectClass = [string]$m.ObjectClass
            $p.PrincipalSource = [PrincipalSource]([string]$m.PrincipalSource)
            $p
        }
    }
}

function Add-LocalGroupMember {
    [CmdletBinding(SupportsShouldProcess = $true, DefaultParameterSetName = 'Default')]
    param(
        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'Group')]
        [ValidateNotNull()]
        [Microsoft.PowerShell.Commands.LocalGroup]$Group,

        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'Default')]
        [ValidateNotNullOrEmpty()]
        [string]$Name,

        [Parameter(Mandatory = $true, Position = 0, ParameterSetName = 'SecurityIdentifier')]
        [ValidateNotNull()]
        [System.Security.Principal.SecurityIdentifier]$SID,

        [Parameter(Mandatory = $true, Position = 1, ValueFromPipeline = $true)]
        [ValidateNotNullOrEmpty()]
        [Microsoft.PowerShell.Commands.LocalPrincipal[]]$Member
    )
    process {
        $record = ZorvRecord $MyInvocation $PSBoundParameters
        $ref = ZorvGroupRef $PSCmdlet.ParameterSetName $Group $Name $SID
        foreach ($m in $Member) {
            $who = if ($m.SID) { $m.SID.Value } else { $m.Name }
            if (-not $PSCmdlet.ShouldProcess((ZorvRefText $ref), "Add-LocalGroupMember $who")) { continue }
            $null = ZorvAsk $PSCmdlet 'add-group-member' @{ group = $ref; member = $who } $record $who
        }
    }
}
