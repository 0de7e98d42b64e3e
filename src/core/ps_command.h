// PowerShell command forms and quoting. Every PowerShell Command the program
// runs is built here, never by hand in a caller.
#pragma once

#include <string>
#include <string_view>

#include "platform/command_runner.h"

namespace zorv {

// Doubles every character PowerShell treats as a single quote (the ASCII
// apostrophe and U+2018, U+2019, U+201A, U+201B), so that between single
// quotes the result is a literal whose value is exactly s.
std::string ps_escape_single_quotes(std::string_view s);
// '<escaped s>'
std::string ps_literal(std::string_view s);

// Script prologues. Windows PowerShell reads redirected stdin and writes
// redirected stdout in the console's OEM code page; these make both UTF-8.
// Writes UTF-8 (no BOM) to stdout.
std::string ps_utf8_output_prologue();
// Reads one line of UTF-8 from standard input into $<var> (no "$" in var).
std::string ps_read_stdin_line(std::string_view var);
// Reads a secret from standard input into $<var>: one line of base64 (read
// into $<var>B64) decoded as UTF-8, so that any text, line breaks included,
// arrives unchanged. The caller sends ps_secret_stdin(secret) as the input.
std::string ps_read_stdin_secret(std::string_view var);
std::string ps_secret_stdin(std::string_view secret);

// Every form names PowerShell by its full path (system_tool_path). The
// first three read the output as UTF-8 when the script begins with
// ps_utf8_output_prologue (every script whose output is read does), else in
// the console's OEM code page.
// -NoProfile -NonInteractive -ExecutionPolicy Bypass -WindowStyle Hidden -Command
Command ps_hidden_bypass_command(const std::string& script);
// ps_hidden_bypass_command without -WindowStyle Hidden.
Command ps_bypass_command(const std::string& script);
// -NoProfile -WindowStyle Hidden -Command
Command ps_hidden_command(const std::string& script);
// powershell -NoProfile -Command "<script>" through the command
// interpreter, output handed over as the bytes (OutputDecoding::Bytes), for
// the caller to decode as UTF-8. Always without the profile, whose output
// would land in the JSON the listings read. The script must not hold a
// double quote or a percent sign (the interpreter would act on them).
Command ps_interpreter_command(const std::string& script);

// Marks a command whose output is UTF-8 (the first three forms already are).
Command with_utf8_output(Command c);

}  // namespace zorv
