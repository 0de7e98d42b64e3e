/*
 * Forms command lines for two readers with different rules. windows_command_line quotes for the
 * started program's argument parser alone, while interpreter_inner also has to get past cmd.exe,
 * so it quotes more and refuses more. Both stop at the first unacceptable part, returning nullopt
 * with the reason in *error. The two cmd.exe forms wrap what interpreter_inner returns in one more
 * pair of quotes.
 */
#include "platform/windows_cmdline.h"

namespace zorv {

namespace {

bool needs_quotes(std::string_view s) {
    // An empty argument needs quotes, since without them it would vanish from the line and shift
    // the later ones.
    return s.empty() || s.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

std::string quote_always(std::string_view arg) {
    std::string out;
    out.reserve(arg.size() + 2);
    out += '"';
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // n backslashes before a quote: 2n + 1 backslashes, then the quote.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            // Before any other character backslashes are literal, so the held ones are written as
            // they were.
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Backslashes before the closing quote are doubled so it stays a quote.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

bool is_plain_word(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.' || c == '/' || c == ':' || c == '\\';
        if (!ok) return false;
    }
    return true;
}

// Adds quotes without escaping; callers must have dealt with inner quotes themselves.
std::string in_quotes(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    out += s;
    out += '"';
    return out;
}

void set_error(std::string* error, std::string text) {
    // A null error pointer is allowed; the caller then learns only that the call failed.
    if (error) *error = std::move(text);
}

// The first token of a command line: quotes group, backslashes are literal.
std::optional<std::string> program_token(std::string_view program, std::string* error) {
    if (program.empty()) {
        set_error(error, "no program given");
        return std::nullopt;
    }
    // The first token has no escape for a quote, so such a name cannot be expressed.
    if (program.find('"') != std::string_view::npos) {
        set_error(error, "a program name may not hold a double quote");
        return std::nullopt;
    }
    if (program.find_first_of(" \t") != std::string_view::npos) return in_quotes(program);
    return std::string(program);
}

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

}  // namespace

std::string quote_windows_arg(std::string_view arg) {
    if (!needs_quotes(arg)) return std::string(arg);
    return quote_always(arg);
}

std::optional<std::string> windows_command_line(std::string_view program, const std::vector<std::string>& args,
                                                std::string* error) {
    if (has_nul(program)) {
        set_error(error, "the program name holds a NUL byte");
        return std::nullopt;
    }
    auto line = program_token(program, error);
    if (!line) return std::nullopt;
    for (const std::string& a : args) {
        if (has_nul(a)) {
            set_error(error, "an argument holds a NUL byte");
            return std::nullopt;
        }
        *line += ' ';
        *line += quote_windows_arg(a);
    }
    return line;
}

namespace {

// "<program> <args...>" as the interpreter reads it: every part that is not
// a plain word in quotes, so no interpreter character in it acts.
std::optional<std::string> interpreter_inner(std::string_view program, const std::vector<std::string>& args,
                                             std::string* error) {
    // The explicit length 5 keeps the NUL in the set; without it the view would end before that
    // byte.
    constexpr std::string_view kUnsafe("\"%\r\n\0", 5);
    auto check = [&](std::string_view s) {
        if (s.find_first_of(kUnsafe) == std::string_view::npos) return true;
        set_error(error, "a double quote, percent sign, line break or NUL byte cannot pass through the "
                         "command interpreter");
        return false;
    };
    if (!check(program)) return std::nullopt;
    // Called only for its refusal of an empty program; the token itself is dropped, as the quoting
    // below is stricter.
    if (!program_token(program, error)) return std::nullopt;
    std::string inner = is_plain_word(program) ? std::string(program) : in_quotes(program);
    for (const std::string& a : args) {
        if (!check(a)) return std::nullopt;
        inner += ' ';
        // quote_windows_arg would not do here: a&b holds no blank and would stay bare, letting
        // cmd.exe split the line at the ampersand.
        inner += is_plain_word(a) ? a : quote_always(a);
    }
    return inner;
}

}  // namespace

std::optional<std::string> interpreter_command_line(std::string_view program, const std::vector<std::string>& args,
                                                    std::string* error) {
    auto inner = interpreter_inner(program, args, error);
    if (!inner) return std::nullopt;
    return "cmd.exe /d /s /c " + in_quotes(*inner);
}

std::optional<std::string> utf8_console_command_line(std::string_view chcp, std::string_view program,
                                                     const std::vector<std::string>& args, std::string* error) {
    auto set_cp = interpreter_inner(chcp, {"65001"}, error);
    if (!set_cp) return std::nullopt;
    auto inner = interpreter_inner(program, args, error);
    if (!inner) return std::nullopt;
    // The redirection and the ampersand are added outside the quoted parts so that they act as
    // operators; a single & runs the program whatever the first command returned.
    return "cmd.exe /d /s /c " + in_quotes(*set_cp + " >nul & " + *inner);
}

}  // namespace zorv
