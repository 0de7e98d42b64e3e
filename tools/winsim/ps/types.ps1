# The .NET and PowerShell types of Windows that PowerShell on Linux lacks or
# refuses to use ("Windows Principal functionality is not supported on this
# platform"), as the program's scripts use them. Each is registered under the
# real type's full name, so [System.Security.Principal.SecurityIdentifier],
# New-Object System.Security.Principal.SecurityIdentifier(...) and [ADSI]
# reach them.

# The call back into winsim: one JSON request on its standard input, one JSON
# answer on its standard output (tools/winsim/standin_ops.h).
class ZorvWinsim {
    static [object] Call([string]$op, [System.Collections.IDictionary]$fields, [object]$record) {
        $request = [ordered]@{ op = $op }
        foreach ($k in $fields.get_Keys()) { $request[$k] = $fields[$k] }
        if ($null -ne $record) { $request['call'] = $record }
        $json = ConvertTo-Json -InputObject $request -Depth 12 -Compress
        $utf8 = [System.Text.UTF8Encoding]::new($false)
        $psi = [System.Diagnostics.ProcessStartInfo]::new($env:ZORV_WINSIM_EXE)
        $psi.ArgumentList.Add('ps-standin')
        $psi.UseShellExecute = $false
        $psi.RedirectStandardInput = $true
        $psi.RedirectStandardOutput = $true
        $psi.RedirectStandardError = $true
        $psi.StandardInputEncoding = $utf8
        $psi.StandardOutputEncoding = $utf8
        $psi.StandardErrorEncoding = $utf8
        $p = [System.Diagnostics.Process]::Start($psi)
        $p.StandardInput.Write($json)
        $p.StandardInput.Close()
        $err = $p.StandardError.ReadToEndAsync()
        $out = $p.StandardOutput.ReadToEnd()
        $p.WaitForExit()
        if ($p.ExitCode -ne 0) {
            throw [System.InvalidOperationException]::new("winsim ps-standin ${op}: " + $err.Result)
        }
        return ConvertFrom-Json -InputObject $out -DateKind String
    }

    # Translate() of a SID or an account name: the identity itself, or its
    # other form as winsim finds it (op with field, the answer's field).
    static [object] Translate([object]$identity, [type]$targetType, [type]$otherType, [string]$op, [string]$field,
                              [string]$answer) {
        if ($targetType -eq $identity.GetType()) { return $identity }
        if ($targetType -ne $otherType) {
            [ZorvWinsim]::Fail('Translate', 1, [System.ArgumentException]::new('IdentityReference type not supported.', 'targetType'))
            return $null
        }
        $a = [ZorvWinsim]::Call($op, @{ $field = $identity.Value }, $null)
        if (-not $a.ok) { [ZorvWinsim]::Fail('Translate', 1, [IdentityNotMappedException]::new($a.error.message)); return $null }
        return $otherType::new([string]$a.$answer)
    }

    # Fails as a .NET method does: PowerShell's MethodInvocationException,
    # which ends the statement, not the script (as a throw statement would).
    static [void] Fail([string]$method, [int]$arguments, [System.Exception]$inner) {
        $e = [System.Management.Automation.MethodInvocationException]::new(
            "Exception calling `"$method`" with `"$arguments`" argument(s): `"$($inner.Message)`"", $inner)
        [System.Runtime.ExceptionServices.ExceptionDispatchInfo]::Capture($e).Throw()
    }
}

# ---- exceptions of the local accounts commands -------------------------------

class UserNotFoundException : System.Exception { UserNotFoundException([string]$m) : base($m) {} }
class UserExistsException : System.Exception { UserExistsException([string]$m) : base($m) {} }
class GroupNotFoundException : System.Exception { GroupNotFoundException([string]$m) : base($m) {} }
class PrincipalNotFoundException : System.Exception { PrincipalNotFoundException([string]$m) : base($m) {} }
class MemberExistsException : System.Exception { MemberExistsException([string]$m) : base($m) {} }
class InvalidNameException : System.Exception { InvalidNameException([string]$m) : base($m) {} }
class NameInUseException : System.Exception { NameInUseException([string]$m) : base($m) {} }
class AccessDeniedException : System.Exception { AccessDeniedException([string]$m) : base($m) {} }
class RpcException : System.Exception { RpcException([string]$m) : base($m) {} }
class CimException : System.Exception { CimException([string]$m) : base($m) {} }
class IdentityNotMappedException : System.Exception { IdentityNotMappedException([string]$m) : base($m) {} }

# ---- security identifiers and account names ----------------------------------

class ZorvSecurityIdentifier {
    [string]$Value

    ZorvSecurityIdentifier([string]$sddlForm) {
        if ($null -eq $sddlForm -or $sddlForm -cnotmatch '^[Ss]-1-[0-9]+(-[0-9]+)*$') {
            throw ([System.ArgumentException]::new('Value was invalid.', 'sddlForm'))
        }
        $this.Value = $sddlForm.ToUpperInvariant()
    }

    [object] Translate([type]$targetType) {
        return [ZorvWinsim]::Translate($this, $targetType, [ZorvNTAccount], 'translate-sid', 'sid', 'name')
    }

    [bool] Equals([object]$other) { return $other -is [ZorvSecurityIdentifier] -and $other.Value -eq $this.Value }
    [int] GetHashCode() { return $this.Value.GetHashCode() }
    [string] ToString() { return $this.Value }
}

class ZorvNTAccount {
    [string]$Value

    ZorvNTAccount([string]$name) {
        if ([string]::IsNullOrEmpty($name)) {
            throw ([System.ArgumentException]::new('Value cannot be null or empty.', 'name'))
        }
        $this.Value = $name
    }
    ZorvNTAccount([string]$domainName, [string]$accountName) {
        $this.Value = if ([string]::IsNullOrEmpty($domainName)) { $accountName } else { $domainName + '\' + $accountName }
    }

    [object] Translate([type]$targetType) {
        return [ZorvWinsim]::Translate($this, $targetType, [ZorvSecurityIdentifier], 'translate-name', 'name', 'sid')
    }

    [bool] Equals([object]$other) { return $other -is [ZorvNTAccount] -and $other.Value -eq $this.Value }
    [int] GetHashCode() { return $this.Value.ToLowerInvariant().GetHashCode() }
    [string] ToString() { return $this.Value }
}

# ---- local principals (Microsoft.PowerShell.Commands.*) ----------------------

enum PrincipalSource { Unknown; Local; ActiveDirectory; AzureAD; MicrosoftAccount }

class LocalPrincipal {
    [string]$Name
    [ZorvSecurityIdentifier]$SID
    [PrincipalSource]$PrincipalSource
    [string]$ObjectClass

    LocalPrincipal() {}
    LocalPrincipal([string]$name) { $this.Name = $name }
    [string] ToString() { if ($this.Name) { return $this.Name }; return [string]$this.SID }
}

class LocalUser : LocalPrincipal {
    [Nullable[datetime]]$AccountExpires
    [string]$Description
    [bool]$Enabled
    [string]$FullName
    [Nullable[datetime]]$PasswordChangeableDate
    [Nullable[datetime]]$PasswordExpires
    [bool]$UserMayChangePassword
    [bool]$PasswordRequired
    [Nullable[datetime]]$PasswordLastSet
    [Nullable[datetime]]$LastLogon

    LocalUser() {}
    LocalUser([string]$name) : base($name) {}
}

class LocalGroup : LocalPrincipal {
    [string]$Description
    LocalGroup() {}
    LocalGroup([string]$name) : base($name) {}
}

# ---- the WinNT provider ([ADSI]) ---------------------------------------------

# One member of a group as the provider hands it over; the program reads
# its ADsPath through reflection (InvokeMember), as it does a COM object.
class ZorvAdsObject {
    [string]$ADsPath
    [string]$Name
    ZorvAdsObject([string]$path) {
        $this.ADsPath = $path
        $this.Name = $path.Substring($path.LastIndexOf('/') + 1)
    }
}

class ZorvDirectoryEntry {
    [string]$Path
    [string]$Name
    [string]$SchemaClassName
    hidden [string]$computer

    ZorvDirectoryEntry([string]$path) {
        $this.Path = $path
        if ($path -notmatch '^WinNT://([^/,]+)/([^/,]+)(,([A-Za-z]+))?$') { return }
        $this.computer = $Matches[1]
        $this.Name = $Matches[2]
        $this.SchemaClassName = if ($Matches[4]) { $Matches[4] } else { 'group' }
    }

    [object[]] Invoke([string]$methodName) { return $this.Invoke($methodName, @()) }
    [object[]] Invoke([string]$methodName, [object[]]$arguments) {
        if ($methodName -ne 'Members' -or $this.SchemaClassName -ne 'group' -or -not $this.Name) {
            [ZorvWinsim]::Fail('Invoke', 1 + $arguments.Count, [System.NotSupportedException]::new(
                    "The sandbox's WinNT provider answers only Members of a group, not $methodName of $($this.Path)."))
            return $null
        }
        $a = [ZorvWinsim]::Call('winnt-members', @{ computer = $this.computer; group = $this.Name }, $null)
        if (-not $a.ok) {
            [ZorvWinsim]::Fail('Invoke', 1 + $arguments.Count, [System.Runtime.InteropServices.COMException]::new($a.error.message))
        }
        $members = [System.Collections.Generic.List[object]]::new()
        foreach ($p in $a.paths) { $members.Add([ZorvAdsObject]::new([string]$p)) }
        return $members.ToArray()
    }
}

& {
    $accelerators = [psobject].Assembly.GetType('System.Management.Automation.TypeAccelerators')
    $types = [ordered]@{
        'System.Security.Principal.SecurityIdentifier'         = [ZorvSecurityIdentifier]
        'System.Security.Principal.NTAccount'                  = [ZorvNTAccount]
        'System.Security.Principal.IdentityNotMappedException' = [IdentityNotMappedException]
        'Microsoft.PowerShell.Commands.LocalPrincipal'         = [LocalPrincipal]
        'Microsoft.PowerShell.Commands.LocalUser'              = [LocalUser]
        'Microsoft.PowerShell.Commands.LocalGroup'             = [LocalGroup]
        'Microsoft.PowerShell.Commands.PrincipalSource'        = [PrincipalSource]
        'Microsoft.PowerShell.Commands.UserNotFoundException'  = [UserNotFoundException]
        'System.DirectoryServices.DirectoryEntry'              = [ZorvDirectoryEntry]
        'ADSI'                                                 = [ZorvDirectoryEntry]
        # The classes by their own names, for the stand-ins in the other files.
        'LocalPrincipal' = [LocalPrincipal]; 'LocalUser' = [LocalUser]; 'LocalGroup' = [LocalGroup]
        'ZorvWinsim' = [ZorvWinsim]; 'ZorvSecurityIdentifier' = [ZorvSecurityIdentifier]
    }
    foreach ($name in $types.Keys) {
        $null = $accelerators::Remove($name)
        $accelerators::Add($name, $types[$name])
    }
}
