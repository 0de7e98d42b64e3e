#include "core/ps_command.h"

#include <stdexcept>

#include "platform/base64.h"
#include "core/system_tools.h"

namespace zorv {

namespace {

// UTF-8 encodings of the typographic single quotes PowerShell's tokenizer
// treats exactly like the apostrophe.
constexpr std::string_view kQuoteVariants[] = {
    "\xE2\x80\x98",  // U+2018 left single quotation mark
    "\xE2\x80\x99",  // U+2019 right single quotation mark
    "\xE2\x80\x9A",  // U+201A single low-9 quotation mark
    "\xE2\x80\x9B",  // U+201B single high-reversed-9 quotation mark
};

// The flags must come before -Command, since PowerShell takes everything after it as script text.
Command ps_base(std::initializer_list<const char*> flags, const std::string& script) {
    Command c;
    c.program = system_tool_path("powershell.exe");
    for (const char* f : flags) c.args.emplace_back(f);
    c.args.emplace_back("-Command");
    c.args.push_back(script);
    c.no_window = true;
    return c;
}

// Forms 1 to 3. PowerShell writes redirected output in [Console]::
// OutputEncoding: UTF-8 after the prologue, else the console's OEM code page.
Command ps_console_form(std::initializer_list<const char*> flags, const std::string& script) {
    Command c = ps_base(flags, script);
    c.decoding = script.starts_with(ps_utf8_output_prologue()) ? OutputDecoding::Utf8
                                                                : OutputDecoding::ConsoleCodePage;
    return c;
}

}  // namespace

// A quote is doubled with itself, so it's becomes it''s and a U+2019 becomes two U+2019. Matching
// bytes is enough in UTF-8: a lead byte such as E2 cannot occur inside another character.
std::string ps_escape_single_quotes(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '\'') {
            out += "''";
            ++i;
            continue;
        }
        bool matched = false;
        for (std::string_view q : kQuoteVariants) {
            // Near the end substr returns fewer bytes than asked for, so a cut-off sequence does
            // not match and is copied as it is.
            if (s.substr(i, q.size()) == q) {
                out += q;
                out += q;
                i += q.size();
                matched = true;
                break;
            }
        }
        if (!matched) out += s[i++];
    }
    return out;
}

std::string ps_literal(std::string_view s) {
    std::string out(1, '\'');
    out += ps_escape_single_quotes(s);
    out += '\'';
    return out;
}

std::string ps_utf8_output_prologue() {
    return "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false; ";
}

std::string ps_read_stdin_line(std::string_view var) {
    std::string v(var);
    // ReadLine gives $null when the input has already ended; the script turns that into '' so that
    // later statements find a string.
    return "$__zin = New-Object System.IO.StreamReader([Console]::OpenStandardInput(), "
           "(New-Object System.Text.UTF8Encoding $false)); $" +
           v + " = $__zin.ReadLine(); if ($null -eq $" + v + ") { $" + v + " = '' }; ";
}

std::string ps_read_stdin_secret(std::string_view var) {
    // For var "pw" the raw line lands in $pwB64 and the decoded text in $pw.
    const std::string v(var);
    return ps_read_stdin_line(v + "B64") + "$" + v +
           " = [System.Text.Encoding]::UTF8.GetString([System.Convert]::FromBase64String($" + v + "B64)); ";
}

// The line break completes the line that ReadLine in the script is waiting for.
std::string ps_secret_stdin(std::string_view secret) { return base64_encode(secret) + "\n"; }

Command ps_hidden_bypass_command(const std::string& script) {
    return ps_console_form({"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden"},
                   script);
}

Command ps_bypass_command(const std::string& script) {
    return ps_console_form({"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass"}, script);
}

Command ps_hidden_command(const std::string& script) { return ps_console_form({"-NoProfile", "-WindowStyle", "Hidden"}, script); }

Command ps_interpreter_command(const std::string& script) {
    if (script.find('"') != std::string::npos || script.find('%') != std::string::npos)
        throw std::invalid_argument("a script run through the command interpreter may not hold \" or %");
    Command c = ps_base({"-NoProfile"}, script);
    c.via_interpreter = true;
    c.decoding = OutputDecoding::Bytes;
    return c;
}

Command with_utf8_output(Command c) {
    c.decoding = OutputDecoding::Utf8;
    return c;
}

}  // namespace zorv
