// A sign that the program runs, for its installer and uninstaller: they
// refuse to replace or remove the program's files while it is there.
//
// On Windows it is a named mutex, "Global\ZorvLauncherRunning" (every session
// sees it; "Local\ZorvLauncherRunning" when the global one cannot be made),
// held until the process ends. Elsewhere there is no installer: nothing.
#pragma once

namespace zorv {

inline constexpr const wchar_t* kRunningMarkerName = L"ZorvLauncherRunning";

void announce_program_running();

}  // namespace zorv
