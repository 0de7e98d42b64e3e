// Windows command-line forming. Pure string functions that compile on every
// host, so the quoting rules are tested off Windows too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv {

// Quotes one argument so that CommandLineToArgvW (and the Microsoft C runtime)
// reads it back unchanged: left as is when it is non-empty and holds no blank,
// tab, line break or double quote; otherwise wrapped in double quotes, each
// double quote escaped as \" and the backslashes before a double quote (or
// before the closing quote) doubled. Bytes are UTF-8 and pass untouched.
std::string quote_windows_arg(std::string_view arg);

// "<program> <quoted args...>" for CreateProcessW. The program name follows
// the first-token rule (quoted when it holds a blank, no escapes). Returns
// nullopt and sets *error when the command cannot be written as one line
// (a double quote in the program name, a NUL byte anywhere).
std::optional<std::string> windows_command_line(std::string_view program, const std::vector<std::string>& args,
                                                std::string* error = nullptr);

// The command line run through the command interpreter:
//   cmd.exe /d /s /c "<program> <args...>"
// /s makes cmd.exe strip exactly the outer pair of quotes; every argument that
// is not a plain word is quoted, so the interpreter's special characters
// (& | < > ^ ( ) !) stay inside quotes as literal text. A double quote, a
// percent sign (expanded even inside quotes), a line break or a NUL byte
// cannot be carried safely: the result is nullopt and *error says why.
std::optional<std::string> interpreter_command_line(std::string_view program, const std::vector<std::string>& args,
                                                    std::string* error = nullptr);

// A console tool run with its console switched to UTF-8 first, so that its
// redirected output holds every character (an Arabic account name on an
// English Windows is not in the OEM code page):
//   cmd.exe /d /s /c "<chcp> 65001 >nul & <program> <args...>"
// The same arguments are refused as by interpreter_command_line.
std::optional<std::string> utf8_console_command_line(std::string_view chcp, std::string_view program,
                                                     const std::vector<std::string>& args,
                                                     std::string* error = nullptr);

}  // namespace zorv
