// Every script the program can send parses as Windows PowerShell 5.1 reads
// it and uses nothing 5.1 lacks, as PowerShell's own parser sees it
// (tests/support/windows_ps51_check.ps1, run by real PowerShell with the
// sandbox's stand-ins, whose commands have 5.1's parameters).
#include <fstream>

#include "support/program_scripts.h"
#include "winsim_fixture.h"

namespace {

using json = nlohmann::ordered_json;
using winsim_test::WinsimTest;

// Puts named scripts through the PowerShell checker and maps each name to the problems reported
// for it. The scripts travel as a JSON file in the sandbox folder, the checker runs through
// winsim's powershell, and its standard output comes back as a JSON array. One test feeds it the
// program's own scripts and expects no problems; the other tests the checker itself, with scripts
// it must complain about and scripts it must accept.
class WindowsPs51Check : public WinsimTest {
protected:
    // A skip raised in SetUp also keeps the test body from running, so check() is not reached
    // without real PowerShell.
    void SetUp() override {
        WinsimTest::SetUp();
        if (!winsim_test::real_powershell()) GTEST_SKIP() << "needs real PowerShell (installed by scripts/test with the .NET SDK)";
    }

    // name -> the problems the check found.
    std::map<std::string, std::vector<std::string>> check(const std::vector<std::pair<std::string, std::string>>& scripts) {
        json input = json::array();
        for (const auto& [name, script] : scripts) input.push_back({{"name", name}, {"script", script}});
        const std::string file = dir() + "/scripts.json";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the child process reads it.
        std::ofstream(file, std::ios::binary) << input.dump();
        const std::string checker = std::string(ZORV_SOURCE_DIR) + "/tests/support/windows_ps51_check.ps1";
        // Both paths become part of script text, hence ps_literal. The leading & is needed because
        // a quoted path alone is just a string to PowerShell, not a command to run.
        zorv::CommandResult r = winsim({"powershell", "-NoProfile", "-NonInteractive", "-Command",
                                        "& " + zorv::ps_literal(checker) + " " + zorv::ps_literal(file)});
        // The ASSERT macros return without a value and can't be used in a function that returns a
        // map, so a failure is recorded here and the work goes on.
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::map<std::string, std::vector<std::string>> out;
        // With exceptions off, output that is not JSON gives a discarded value, which fails the
        // array test below and yields an empty map.
        json results = json::parse(r.out, nullptr, false);
        EXPECT_TRUE(results.is_array()) << r.out << r.err;
        if (!results.is_array()) return out;
        for (const json& x : results) out[x["name"]] = x["problems"].get<std::vector<std::string>>();
        // Callers loop over what came back, so a script without a result would go unnoticed there.
        // This count catches it, as well as two scripts sharing one name.
        EXPECT_EQ(out.size(), scripts.size()) << "every script has its result";
        return out;
    }
};

TEST_F(WindowsPs51Check, EveryProgramScriptParsesAndUsesOnlyWhat51Has) {
    std::vector<std::pair<std::string, std::string>> scripts;
    for (const zorv::test::ProgramScript& s : zorv::test::program_scripts()) {
        const std::string text = zorv::test::script_of(s.command);
        ASSERT_FALSE(text.empty()) << s.kind;
        scripts.emplace_back(s.kind, text);
    }
    for (const auto& [name, problems] : check(scripts)) EXPECT_TRUE(problems.empty()) << name << ": " << json(problems).dump();
}

// The check finds each thing 5.1 lacks or gets wrong, and lets 5.1's own be.
TEST_F(WindowsPs51Check, FindsWhatWindowsPowerShell51WouldRefuse) {
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"parse error", "if ($a) { 'x'"},
        {"ternary ?:", "$a = $true ? 1 : 2"},
        {"?\?", "$a = $null ?\? 1"},
        {"?\?=", "$a ?\?= 1"},
        {"?.", "${a}?.Length"},
        {"&& ||", "Get-Date && Get-Date"},
        {"clean block", "function f { process { } clean { } }"},
        {"background &", "Get-Date &"},
        {"`e escape", "\"`e[0m\""},
        {"-Parallel", "1..2 | ForEach-Object -Parallel { $_ }"},
        {"Join-String", "1, 2 | Join-String -Separator ','"},
        {"Test-Json", "Test-Json -Json '{}'"},
        {"-AsHashtable", "'{}' | ConvertFrom-Json -AsHashtable"},
        {"ConvertFrom-Json -Depth", "'{}' | ConvertFrom-Json -Depth 3"},
        {"-AsByteStream", "Get-Content -Path x -AsByteStream"},
        {"utf8NoBOM", "Set-Content -Path x -Value y -Encoding utf8NoBOM"},
        {"$IsWindows", "if ($IsWindows) { 1 }"},
        {"a misspelt stand-in parameter", "Set-LocalUser -Name 'a' -Fullname2 'a'"},
        {"a misspelt cmdlet parameter", "Get-ChildItem -Pathh x"},
        {"an unknown command", "Get-LocalUsr"},
        {"an unknown type", "[System.Text.UTF8Encodng]::new($false)"},
        {"an unknown New-Object type", "New-Object System.Text.UTF8Encodng $false"},
    };
    // These guard against a checker that complains too readily, for example about -N as a short
    // form of -Name.
    const std::vector<std::pair<std::string, std::string>> good = {
        {"5.1 pipeline", "1..2 | ForEach-Object -Process { $_ } | Where-Object { $_ -gt 1 }"},
        {"5.1 encoding and JSON", "'{}' | ConvertFrom-Json; Set-Content -Path x -Value y -Encoding UTF8"},
        {"parameter prefixes and aliases", "Get-LocalUser -N 'a'; Start-Process -FilePath x -Args 'y' -RunAs $c"},
        {"stand-in types", "[ADSI]'WinNT://x/y,group'; [System.Security.Principal.NTAccount]'x'"},
    };
    std::vector<std::pair<std::string, std::string>> all = bad;
    all.insert(all.end(), good.begin(), good.end());
    std::map<std::string, std::vector<std::string>> found = check(all);
    // Looking up a missing name adds an empty list, which fails here but would pass in the loop
    // for the good scripts. The count in check() covers that case.
    for (const auto& [name, script] : bad) EXPECT_FALSE(found[name].empty()) << name << " is not found in: " << script;
    for (const auto& [name, script] : good) EXPECT_TRUE(found[name].empty()) << name << ": " << json(found[name]).dump();
}

}  // namespace
