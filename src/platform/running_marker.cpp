#include "platform/running_marker.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

namespace zorv {

void announce_program_running() {
#ifdef _WIN32
    // The handle is never closed: the mutex goes with the process.
    for (const wchar_t* scope : {L"Global\\", L"Local\\"}) {
        const std::wstring name = std::wstring(scope) + kRunningMarkerName;
        if (CreateMutexW(nullptr, FALSE, name.c_str()) != nullptr) return;
    }
#endif
}

}  // namespace zorv
