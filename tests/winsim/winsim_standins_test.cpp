// The stand-ins real PowerShell runs for what PowerShell on Linux lacks: the
// real commands' parameters and types, objects with the real property names,
// errors written as the real commands write them (non-terminating, and
// exceptions under -ErrorAction Stop), and the sandbox machine behind them.
// Each test runs one script that reports what it saw as JSON.
#include "core/ps_command.h"
#include "launch/runelite_launch.h"
#include "winsim_fixture.h"

namespace {

using json = nlohmann::ordered_json;

class WinsimStandIns : public winsim_test::WinsimTest {
protected:
    void SetUp() override {
        WinsimTest::SetUp();
        if (!winsim_test::real_powershell()) GTEST_SKIP() << "needs real PowerShell (installed by scripts/test with the .NET SDK)";
    }
    // Runs script, whose last output is one JSON document.
    json observe(const std::string& script, const std::string& stdin_data = {}) {
        zorv::Command c = zorv::ps_hidden_bypass_command(zorv::ps_utf8_output_prologue() + script);
        if (!stdin_data.empty()) c.stdin_data = stdin_data;
        zorv::CommandResult r = run(c);
        json j = json::parse(r.out, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << r.out << r.err;
        return j;
    }
};

TEST_F(WinsimStandIns, DeclareTheParametersOfTheRealCommands) {
    // The script writes each parameter as name, colon and type, with "!" when it is mandatory in
    // that set, as in "Password:SecureString!". Common parameters, WhatIf and Confirm are left
    // out.
    const json j = observe(R"PS(
$out = [ordered]@{}
foreach ($c in 'Get-LocalUser', 'New-LocalUser', 'Set-LocalUser', 'Rename-LocalUser', 'Remove-LocalUser',
               'Get-LocalGroupMember', 'Add-LocalGroupMember', 'Start-Process', 'Get-CimInstance', 'Set-Clipboard') {
    $sets = [ordered]@{}
    foreach ($s in (Get-Command $c).ParameterSets) {
        $sets[$s.Name] = @($s.Parameters | Where-Object { $_.Name -notin [System.Management.Automation.Cmdlet]::CommonParameters -and
                                                         $_.Name -notin 'WhatIf', 'Confirm' } |
                           ForEach-Object { $_.Name + ':' + $_.ParameterType.Name + $(if ($_.IsMandatory) { '!' } else { '' }) })
    }
    $out[$c] = $sets
}
$out | ConvertTo-Json -Depth 5 -Compress
)PS");
    // Entries are compared as whole strings, so "FullName:String" also proves that the parameter
    // is optional. Because j is const, the command and the set named must both exist: [] on a
    // const object cannot add an absent key.
    auto has = [&](const char* cmd, const char* set, const char* param) {
        const json& s = j[cmd][set];
        return std::find(s.begin(), s.end(), param) != s.end();
    };
    EXPECT_TRUE(has("New-LocalUser", "Password", "Password:SecureString!"));
    EXPECT_TRUE(has("New-LocalUser", "Password", "Name:String!"));
    EXPECT_TRUE(has("New-LocalUser", "Password", "FullName:String"));
    EXPECT_TRUE(has("New-LocalUser", "Password", "PasswordNeverExpires:SwitchParameter"));
    EXPECT_TRUE(has("New-LocalUser", "NoPassword", "NoPassword:SwitchParameter!"));
    // The parameter belongs to the other set only, so a call that gives it together with
    // -NoPassword cannot bind.
    EXPECT_FALSE(has("New-LocalUser", "NoPassword", "PasswordNeverExpires:SwitchParameter"));
    EXPECT_TRUE(has("Get-LocalUser", "Default", "Name:String[]"));
    EXPECT_TRUE(has("Get-LocalUser", "SecurityIdentifier", "SID:ZorvSecurityIdentifier[]"));
    EXPECT_TRUE(has("Set-LocalUser", "Name", "Password:SecureString"));
    // This is a Boolean here but a switch on New-LocalUser, so a script has to pass a value in one
    // case and just the name in the other.
    EXPECT_TRUE(has("Set-LocalUser", "Name", "PasswordNeverExpires:Boolean"));
    EXPECT_TRUE(has("Rename-LocalUser", "Name", "NewName:String!"));
    EXPECT_TRUE(has("Remove-LocalUser", "Default", "Name:String[]!"));
    EXPECT_TRUE(has("Get-LocalGroupMember", "SecurityIdentifier", "SID:ZorvSecurityIdentifier!"));
    EXPECT_TRUE(has("Add-LocalGroupMember", "SecurityIdentifier", "Member:LocalPrincipal[]!"));
    EXPECT_TRUE(has("Start-Process", "Default", "Credential:PSCredential"));
    EXPECT_TRUE(has("Start-Process", "Default", "FilePath:String!"));
    EXPECT_TRUE(has("Start-Process", "Default", "ArgumentList:String[]"));
    EXPECT_TRUE(has("Start-Process", "UseShellExecute", "Verb:String"));
    EXPECT_FALSE(has("Start-Process", "Default", "Environment:Hashtable")) << "PowerShell 7.4's, not 5.1's";
    EXPECT_TRUE(has("Get-CimInstance", "ClassNameComputerSet", "ClassName:String!"));
    EXPECT_TRUE(has("Set-Clipboard", "String", "Value:String[]!"));
}

TEST_F(WinsimStandIns, BindAndFailAsTheRealCommandsDo) {
    // Order matters in this script. The Get-LocalUser call outside any try must run before the
    // preference becomes 'Stop', or it would end the script. After that line, failures reach their
    // catch blocks without -ErrorAction.
    const json j = observe(R"PS(
$out = [ordered]@{}
try { New-LocalUser -Name 'x' -Password 'plain' -ErrorAction Stop; $out.plain = 'bound' } catch { $out.plain = $_.FullyQualifiedErrorId }
try { New-LocalUser -Name ('n' * 21) -NoPassword -ErrorAction Stop; $out.long = 'bound' } catch { $out.long = $_.FullyQualifiedErrorId }
Get-LocalUser -Name 'nobody'
$out.notFoundGoesOn = $?
try { Get-LocalUser -Name 'nobody' -ErrorAction Stop } catch { $out.stop = $_.Exception.GetType().Name + ': ' + $_.Exception.Message }
$ErrorActionPreference = 'Stop'
try { Remove-LocalUser -Name 'nobody' } catch { $out.preference = $_.CategoryInfo.Category.ToString() + ': ' + $_.Exception.Message }
try { New-LocalUser -Name 'SKILLER01' -NoPassword } catch { $out.exists = $_.Exception.GetType().Name + ': ' + $_.Exception.Message }
$sec = ConvertTo-SecureString -String 'wrong' -AsPlainText -Force
$cred = New-Object System.Management.Automation.PSCredential('skiller01', $sec)
try { Start-Process -FilePath 'C:\Windows\System32\cmd.exe' -Credential $cred -Wait } catch { $out.logon = $_.Exception.Message }
$out | ConvertTo-Json -Compress
)PS");
    // The failure comes while the parameters are bound, so the command itself never gets to create
    // the user.
    EXPECT_EQ(j["plain"], "ParameterArgumentTransformationError,New-LocalUser") << "a string is no SecureString";
    // The script asks for a name of 21 letters, one more than is allowed.
    EXPECT_EQ(j["long"], "ParameterArgumentValidationError,New-LocalUser") << "at most 20 characters";
    // $? is read straight after the failed call; that the script got as far as storing it shows
    // that the error did not end it.
    EXPECT_EQ(j["notFoundGoesOn"], false);
    EXPECT_EQ(j["stop"], "UserNotFoundException: User nobody was not found.");
    // This is the same missing user as above, but here the preference variable makes the error
    // terminating instead of the parameter.
    EXPECT_EQ(j["preference"], "ObjectNotFound: User nobody was not found.");
    // The seeded user is skiller01, so the clash shows that names are compared without regard to
    // case. The message repeats the spelling that was asked for.
    EXPECT_EQ(j["exists"], "UserExistsException: User SKILLER01 already exists.");
    // The account exists, so it is the password 'wrong' that is refused; the message does not say
    // which of the two was at fault.
    EXPECT_EQ(j["logon"], "This command cannot be run due to the error: The user name or password is incorrect.");
}

TEST_F(WinsimStandIns, GiveObjectsWithTheRealPropertyNames) {
    const json j = observe(R"PS(
$u = Get-LocalUser -Name 'SKILLER01'
$m = @(Get-LocalGroupMember -SID 'S-1-5-32-544')[0]
$w = @(Get-CimInstance -ClassName Win32_UserAccount -Filter "LocalAccount=True AND Name='Bank Mule'")
$p = @(Get-WmiObject -Class Win32_UserProfile | Where-Object { $_.SID -eq $u.SID.Value })[0]
$reg = Get-ItemProperty -Path ('Registry::HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList\' + $u.SID.Value)
[ordered]@{
    user = @($u.PSObject.Properties.Name)
    name = $u.Name; enabled = $u.Enabled; sidType = $u.SID.GetType().Name; sid = $u.SID.Value
    member = [ordered]@{ name = $m.Name; objectClass = $m.ObjectClass; source = [string]$m.PrincipalSource }
    cim = @($w | ForEach-Object { $_.Name + '|' + $_.Domain + '|' + $_.LocalAccount })
    profile = $p.LocalPath; registry = $reg.ProfileImagePath
    translated = (New-Object System.Security.Principal.SecurityIdentifier('S-1-5-32-545')).Translate([System.Security.Principal.NTAccount]).Value
    drive = (Test-Path -LiteralPath 'C:\Users\skiller01') -and -not (Test-Path -LiteralPath 'C:\Users\nobody')
} | ConvertTo-Json -Compress
)PS");
    // Arrays compare element by element, so the properties must also come in this order.
    EXPECT_EQ(j["user"], (json{"AccountExpires", "Description", "Enabled", "FullName", "PasswordChangeableDate",
                               "PasswordExpires", "UserMayChangePassword", "PasswordRequired", "PasswordLastSet",
                               "LastLogon", "Name", "SID", "PrincipalSource", "ObjectClass"}));
    EXPECT_EQ(j["name"], "skiller01") << "as the machine spells it";
    EXPECT_EQ(j["enabled"], true);
    EXPECT_EQ(j["sidType"], "ZorvSecurityIdentifier");
    EXPECT_EQ(j["member"], (json{{"name", "ZORV-PC\\tester"}, {"objectClass", "User"}, {"source", "Local"}}));
    // The other seeded accounts are absent, which shows that the filter was applied to the name.
    EXPECT_EQ(j["cim"], json::array({"Bank Mule|ZORV-PC|True"}));
    // The profile list and the registry are both looked up by the user's SID and must agree on the
    // folder.
    EXPECT_EQ(j["profile"], "C:\\Users\\skiller01");
    EXPECT_EQ(j["registry"], "C:\\Users\\skiller01");
    EXPECT_EQ(j["translated"], "BUILTIN\\Users");
    // The value is true only if an existing folder is found and a missing one is not, so a
    // Test-Path that gave one answer for everything would fail.
    EXPECT_EQ(j["drive"], true);
}

// Windows PowerShell 5.1's Start-Process keeps only the text of the Windows
// error in its message: the launch scripts find the error from that text.
TEST_F(WinsimStandIns, ARefusedStartsErrorIsFoundFromItsTextAlone) {
    const std::vector<int> codes = {1326, 1058, 1327, 1331, 1330, 1385, 1909, 267, 5};
    std::string list;
    for (int c : codes) list += (list.empty() ? "" : ", ") + std::to_string(c);
    zorv::Command c = zorv::ps_hidden_bypass_command(
        "foreach ($c in @(" + list + ")) { try { throw [System.InvalidOperationException]::new("
        "'This command cannot be run due to the error: ' + "
        "[System.ComponentModel.Win32Exception]::new($c).Message) } catch { " + zorv::win32_error_lines() + " } }");
    zorv::CommandResult r = run(c);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string expected;
    for (int code : codes) expected += "WIN32_ERROR:" + std::to_string(code == 5 ? 0 : code) + "\n";
    EXPECT_EQ(r.out, expected) << "error 5 is none of the known ones";
}

// A start as a user whose logon the machine refuses: the Win32Exception
// under Start-Process's error names the error, its message Windows' text.
TEST_F(WinsimStandIns, ARefusedLogonCarriesItsWindowsError) {
    ASSERT_EQ(winsim({"logon-refusal", "skiller01", "1909"}).exit_code, 0);
    const json j = observe(R"PS(
$sec = ConvertTo-SecureString -String 'demo123' -AsPlainText -Force
$cred = New-Object System.Management.Automation.PSCredential('skiller01', $sec)
try { Start-Process -FilePath 'C:\Windows\System32\cmd.exe' -Credential $cred -Wait } catch {
    [ordered]@{ message = $_.Exception.Message; code = $_.Exception.InnerException.NativeErrorCode } | ConvertTo-Json -Compress
}
)PS");
    EXPECT_EQ(j["message"], "This command cannot be run due to the error: The referenced account is currently "
                            "locked out and may not be logged on to.");
    EXPECT_EQ(j["code"], 1909);
}

TEST_F(WinsimStandIns, ConsoleToolsAreTheSandboxs) {
    // One tool is called by its full Windows path and the other by its bare name, and both must
    // reach the sandbox. The first exit code is saved at once, because the reg call overwrites
    // $LASTEXITCODE.
    const json j = observe(R"PS(
$rows = @(& 'C:\Windows\System32\tasklist.exe' /fo csv /fi 'IMAGENAME eq RuneLite.exe')
$listed = $LASTEXITCODE
& reg query 'HKLM\SOFTWARE\Nowhere' /v x 2>$null
[ordered]@{ rows = $rows; listed = $listed; missing = $LASTEXITCODE } | ConvertTo-Json -Compress
)PS");
    EXPECT_EQ(j["rows"], json::array({"INFO: No tasks are running which match the specified criteria."}));
    // Finding no task still counts as success, so a caller has to read the text to learn that
    // nothing matched.
    EXPECT_EQ(j["listed"], 0);
    EXPECT_EQ(j["missing"], 1);
}

}  // namespace
