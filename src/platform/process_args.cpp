/*
 * Returns a fresh list that leaves out the program name at index 0.
 */
#include "platform/process_args.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/wide_text.h"
#endif

namespace zorv {

std::vector<std::string> process_arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> args;
        for (int i = 1; i < count; ++i) args.push_back(win32::to_utf8(wide[i]));
        LocalFree(wide);
        return args;
    }
#endif
    // Windows also gets here when the split fails. Without the test, an argc of 0 would give a
    // range that ends before it begins.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

}  // namespace zorv
