// The program's command-line arguments as UTF-8 text.
#pragma once

#include <string>
#include <vector>

namespace zorv {

// The arguments after the program name. On Windows they are read from the
// process's UTF-16 command line (argv holds them in the ANSI code page, which
// loses every character outside it); elsewhere argv is taken as it is.
std::vector<std::string> process_arguments(int argc, char** argv);

}  // namespace zorv
