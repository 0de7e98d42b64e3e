/*
 * Parses a PowerShell command line down to its -Command script, then hands that to a real
 * PowerShell or answers it by recognition. Recognition takes the known prologues off the front,
 * offers the rest to the exit-cleanup simulation, then splits it into a shape and its
 * single-quoted literals and compares these with a pattern per script kind. The patterns come from
 * each kind's own build function, so they follow the scripts when those change. On a match the
 * stdin lines are read first, then the kind's handler works on the machine inside one session.
 */
#include "winsim/powershell.h"

#include <stdlib.h>

#include <array>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

#include "platform/text.h"
#include "platform/base64.h"
#include "core/ps_command.h"
#include "winsim/exit_cleanup_sim.h"
#include "winsim/faults.h"
#include "winsim/machine_store.h"
#include "winsim/ps_literals.h"
#include "winsim/ps_scripts.h"
#include "winsim/real_powershell.h"

namespace winsim {

namespace {

// ---- command line ----------------------------------------------------------

struct Switch {
    std::string_view name;
    // False for -command as well: parse_command_line handles it before testing this flag and gives
    // it all the remaining arguments.
    bool takes_value;
};
// switch_named returns entry 3 for -ep, so -executionpolicy must keep that index.
constexpr std::array<Switch, 6> kSwitches = {{
    {"-noprofile", false},
    {"-noninteractive", false},
    {"-nologo", false},
    {"-executionpolicy", true},
    {"-windowstyle", true},
    {"-command", false},
}};

// The switch an argument names: its full name or an unambiguous prefix of it
// ("-ep" is PowerShell's alias for -ExecutionPolicy).
std::optional<Switch> switch_named(const std::string& arg) {
    std::string a = zorv::to_lower(arg);
    if (a == "-ep") return kSwitches[3];
    std::optional<Switch> found;
    // "-no" begins three names and is refused, "-non" begins only -noninteractive, and "-c" is
    // enough for -command.
    for (const Switch& s : kSwitches) {
        if (a.size() < 2 || !s.name.starts_with(a)) continue;
        if (found) return std::nullopt;  // ambiguous
        found = s;
    }
    return found;
}

struct CommandLine {
    PowerShellLine line;
    std::string error;
};

// Succeeds only through -Command, which ends the parse; each other way out returns an empty line
// with error set.
CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    for (size_t i = 0; i < args.size(); ++i) {
        std::optional<Switch> s = switch_named(args[i]);
        if (!s) return {{}, "winsim: powershell: unknown switch or argument '" + args[i] + "'\n"};
        if (s->name == "-command") {
            if (i + 1 >= args.size()) return {{}, "winsim: powershell: -Command without a script\n"};
            // PowerShell joins everything after -Command into one script.
            std::string script = args[i + 1];
            for (size_t k = i + 2; k < args.size(); ++k) script += " " + args[k];
            if (script == "-") return {{}, "winsim: powershell: a script on standard input is not simulated\n"};
            cl.line.script = std::move(script);
            return cl;
        }
        if (s->name == "-noninteractive") cl.line.non_interactive = true;
        // The increment moves i onto the value, so args[i] below is the value, not the switch.
        // After a trailing switch i equals args.size(), and args[i - 1] names the switch in the
        // message.
        if (s->takes_value && ++i >= args.size())
            return {{}, "winsim: powershell: " + args[i - 1] + " without a value\n"};
        if (s->name == "-executionpolicy") cl.line.execution_policy = args[i];
        if (s->name == "-windowstyle") {
            std::string v = zorv::to_lower(args[i]);
            if (v != "hidden" && v != "normal" && v != "minimized" && v != "maximized")
                return {{}, "winsim: powershell: -WindowStyle '" + args[i] + "' is not a window style\n"};
        }
    }
    return {{}, "winsim: powershell: no -Command given (only -Command scripts are simulated)\n"};
}

// ---- prologues -------------------------------------------------------------

bool is_ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Takes the stdin-line reader off the front of s; its variable's name into var.
bool strip_stdin_reader(std::string& s, std::string& var) {
    // A control character takes the place of the variable name, so the text before its first
    // appearance is the reader's fixed beginning.
    const std::string sample = zorv::ps_read_stdin_line("\x01");
    const std::string head = sample.substr(0, sample.find('\x01'));
    if (!s.starts_with(head)) return false;
    size_t end = head.size();
    while (end < s.size() && is_ident_char(s[end])) ++end;
    std::string name = s.substr(head.size(), end - head.size());
    if (name.empty()) return false;
    // The reader is rebuilt with the name just found and compared whole; s stays untouched unless
    // all of it matches.
    const std::string full = zorv::ps_read_stdin_line(name);
    if (!s.starts_with(full)) return false;
    s.erase(0, full.size());
    var = std::move(name);
    return true;
}

// A secret reader is a line reader into $<v>B64 followed by the statement
// that decodes it into $<v>; takes that statement off s.
bool strip_secret_decoder(std::string& s, const std::string& line_var) {
    // "pwB64" gives the base "pw"; a bare "B64" would leave no name.
    if (line_var.size() <= 3 || !line_var.ends_with("B64")) return false;
    const std::string base = line_var.substr(0, line_var.size() - 3);
    const std::string full = zorv::ps_read_stdin_secret(base);
    // The secret reader must begin with the line reader already taken off s; cutting that length
    // leaves just the decoding statement.
    const std::string decoder = full.substr(zorv::ps_read_stdin_line(line_var).size());
    if (!s.starts_with(decoder)) return false;
    s.erase(0, decoder.size());
    return true;
}

struct Stripped {
    std::string body;
    std::vector<bool> stdin_readers;  // per line read from stdin: whether it is a base64 secret
};

Stripped strip_prologues(std::string s) {
    const std::string utf8_out = zorv::ps_utf8_output_prologue();
    Stripped r;
    // Prologues may come in any number and order, so each removal starts another pass.
    for (bool again = true; again;) {
        again = false;
        std::string var;
        if (s.starts_with(utf8_out)) {
            s.erase(0, utf8_out.size());
            again = true;
        } else if (strip_stdin_reader(s, var)) {
            // Must run right after the reader is removed, while s begins with the possible
            // decoder. The order of these entries is the order in which stdin lines are read
            // later.
            r.stdin_readers.push_back(strip_secret_decoder(s, var));
            again = true;
        }
    }
    r.body = std::move(s);
    return r;
}

// ---- recognition -----------------------------------------------------------

// A kind's fixed text: the shape of its scripts and, per literal, either the
// fixed value it always has or nullopt where an argument goes.
struct Pattern {
    std::string shape;
    std::vector<std::optional<std::string>> literals;
};

// Builds the script from two sets of marker arguments: a literal equal in both is fixed text, one
// that differs holds an argument. An argument written outside single quotes makes the shapes
// differ, and the kind then has no pattern.
std::optional<Pattern> pattern_of(const PsScriptKind& kind, int arity) {
    std::vector<std::string> a, b;
    for (int i = 0; i < arity; ++i) {
        a.push_back("\x02winsim-a" + std::to_string(i));
        b.push_back("\x02winsim-b" + std::to_string(i));
    }
    auto sa = scan_ps_literals(strip_prologues(kind.build(a)).body);
    auto sb = scan_ps_literals(strip_prologues(kind.build(b)).body);
    if (!sa || !sb || sa->shape != sb->shape || sa->literals.size() != sb->literals.size()) return std::nullopt;
    Pattern p{sa->shape, {}};
    for (size_t i = 0; i < sa->literals.size(); ++i) {
        if (sa->literals[i] == sb->literals[i]) p.literals.emplace_back(sa->literals[i]);
        else p.literals.emplace_back(std::nullopt);
    }
    return p;
}

// The values at the pattern's argument places when the scan fits it.
std::optional<std::vector<std::string>> fit(const Pattern& p, const PsScan& scan) {
    if (scan.shape != p.shape || scan.literals.size() != p.literals.size()) return std::nullopt;
    std::vector<std::string> values;
    for (size_t i = 0; i < p.literals.size(); ++i) {
        // The whole literal is taken, with any fixed text around the argument; an argument written
        // into two literals gives two values.
        if (!p.literals[i]) values.push_back(scan.literals[i]);
        else if (*p.literals[i] != scan.literals[i]) return std::nullopt;
    }
    return values;
}

// A kind's pattern for a script of literal_count literals. A kind with a
// list (a positive list_step) has one pattern per list length: each more
// value of the list adds list_step literals to the script.
struct KnownKind {
    const PsScriptKind* kind;
    std::optional<Pattern> pattern;  // at the kind's own arity
    // Filled on demand by fitting, which is const, hence mutable. A failed build stays as nullopt
    // and is not repeated.
    mutable std::map<int, std::optional<Pattern>> by_arity;

    const Pattern* fitting(size_t literal_count) const {
        if (!pattern) return nullptr;
        if (kind->list_step <= 0) return &*pattern;
        // Signed, because a script can have fewer literals than the base pattern. With arity 2, a
        // base of 3 literals and list_step 2, 7 literals are 4 extra and give arity 4; 6 are 3
        // extra and cannot fit; 1 is -2 extra and gives arity 1, below the minimum.
        const long extra = static_cast<long>(literal_count) - static_cast<long>(pattern->literals.size());
        if (extra % kind->list_step != 0) return nullptr;
        const long arity = kind->arity + extra / kind->list_step;
        if (arity < kind->arity) return nullptr;
        auto [it, fresh] = by_arity.try_emplace(static_cast<int>(arity));
        if (fresh) it->second = pattern_of(*kind, static_cast<int>(arity));
        // Map entries do not move when others are added, so the pointer stays valid.
        return it->second ? &*it->second : nullptr;
    }
};

const std::vector<KnownKind>& known_kinds() {
    static const std::vector<KnownKind> known = [] {
        std::vector<KnownKind> out;
        // Keeps a pointer to k, so the vector behind all_ps_script_kinds must not change
        // afterwards.
        for (const PsScriptKind& k : all_ps_script_kinds()) out.push_back({&k, pattern_of(k, k.arity), {}});
        return out;
    }();
    return known;
}

// The first n characters of UTF-8 text.
std::string first_chars(const std::string& s, size_t n) {
    size_t i = 0;
    for (size_t count = 0; i < s.size() && count < n; ++count) {
        // Takes one byte and the continuation bytes (10xxxxxx) after it, so the cut never splits a
        // character: with n = 1, C3 A9 is kept whole.
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

}  // namespace

ToolResult run_powershell(const std::vector<std::string>& args, std::istream& stdin_stream) {
    CommandLine cl = parse_command_line(args);
    if (!cl.error.empty()) return ToolResult::failure(cl.error);
    {
        // Held for the fault checks only and released before a script is run or answered.
        SandboxLock lock;
        if (fault_on("powershell-silent")) return {0, {}, {}};
        // Set before the exec below, so that a real PowerShell inherits it.
        if (fault_on("constrained-language")) ::setenv("ZORV_WINSIM_LANGUAGE_MODE", "ConstrainedLanguage", 1);
    }
    // Returns only when PowerShell could not be started, since a successful exec replaces this
    // process.
    if (std::optional<std::string> pwsh = real_powershell_path()) return exec_real_powershell(*pwsh, cl.line);
    return recognise_and_answer(cl.line.script, stdin_stream);
}

ToolResult recognise_and_answer(const std::string& script, std::istream& stdin_stream) {
    Stripped stripped = strip_prologues(script);
    if (auto r = run_exit_cleanup(stripped.body)) return *r;
    auto scan = scan_ps_literals(stripped.body);
    if (scan) {
        // The first kind that fits answers, so table order decides between kinds with the same
        // fixed text.
        for (const KnownKind& k : known_kinds()) {
            const Pattern* pattern = k.fitting(scan->literals.size());
            if (!pattern) continue;
            auto values = fit(*pattern, *scan);
            if (!values) continue;
            PsCall call{stripped.body, std::move(*values), {}, {}};
            for (bool secret : stripped.stdin_readers) {
                std::string line;
                // Input that has ended counts as an empty line.
                if (!std::getline(stdin_stream, line)) line.clear();
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (secret) {
                    // FromBase64String throws on anything else; the script then fails.
                    std::optional<std::string> decoded = zorv::base64_decode(line);
                    // Returns before the session is opened, so a bad secret leaves the machine
                    // unchanged.
                    if (!decoded)
                        return ToolResult::failure(
                            "Exception calling \"FromBase64String\" with \"1\" argument(s): \"The input is not a "
                            "valid Base-64 string as it contains a non-base 64 character, more than two padding "
                            "characters, or an illegal character among the padding characters.\"\r\n");
                    line = std::move(*decoded);
                }
                call.stdin_lines.push_back(std::move(line));
            }
            // Takes what the line readers above left over, so it has to come after them.
            if (k.kind->reads_stdin)
                call.stdin_text.assign(std::istreambuf_iterator<char>(stdin_stream), std::istreambuf_iterator<char>());
            MachineSession session;
            // An active fault returns before the commit. A handler's changes are committed even
            // when its result is a failure.
            if (!k.kind->fault.empty())
                if (std::optional<ToolResult> f = active_fault(k.kind->fault)) return *f;
            ToolResult r = k.kind->handle(call, session.machine());
            session.commit();
            return r;
        }
    }
    // Also reached when the scan fails, as on an unclosed quote.
    return ToolResult::failure("winsim: unrecognised PowerShell script: " + first_chars(stripped.body, 200) + "\n");
}

}  // namespace winsim
