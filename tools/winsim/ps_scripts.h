// The PowerShell scripts winsim answers. PowerShell is not interpreted: each
// kind of script the program sends is recognised by its fixed text, and the
// values the program put into it are read back from its single-quoted
// literals.
//
// To answer a new script, add a PsScriptKind to a table (see
// account_scripts.cpp): `build` makes the script exactly as the program
// does from `arity` argument values; the literals that change with the
// arguments are the script's values, handed to `handle` in order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "winsim/machine.h"
#include "winsim/tool_result.h"

namespace winsim {

struct PsCall {
    std::string script;                   // as received, prologues taken off
    std::vector<std::string> values;      // the literals that vary, in order
    std::vector<std::string> stdin_lines;  // one per stdin-reading prologue, in order
    std::string stdin_text;               // all of standard input, for a kind that reads_stdin
};

struct PsScriptKind {
    std::string name;
    int arity = 0;
    std::function<std::string(const std::vector<std::string>& args)> build;
    std::function<ToolResult(const PsCall& call, Machine& m)> handle;
    // The fault switch (faults.h) that makes this script fail; none when empty.
    std::string fault = {};
    // The script reads the whole of its standard input itself (no prologue).
    bool reads_stdin = false;
    // The last of the arguments is a list of any length (arity - 1 values
    // and more): each more value adds list_step literals. 0: no list.
    int list_step = 0;
};

// Each area's scripts.
std::vector<PsScriptKind> account_scripts();
std::vector<PsScriptKind> remove_rename_scripts();
std::vector<PsScriptKind> create_scripts();
std::vector<PsScriptKind> desktop_scripts();  // desktop.h
std::vector<PsScriptKind> launch_scripts();

// Every kind winsim knows.
const std::vector<PsScriptKind>& all_ps_script_kinds();

}  // namespace winsim
