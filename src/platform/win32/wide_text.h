// UTF-8 <-> UTF-16 at the Win32 seam, and Windows error texts. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zorv::win32 {

// Invalid UTF-8 becomes U+FFFD; never fails.
std::wstring to_utf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD; never fails.
std::string to_utf8(std::wstring_view utf16);
// Bytes in the system's ANSI code page (CP_ACP) as UTF-8.
std::string ansi_to_utf8(std::string_view bytes);
// Bytes in the OEM code page (CP_OEMCP), that of a new console, as UTF-8.
std::string oem_to_utf8(std::string_view bytes);
// FormatMessageW text of a GetLastError() code, without the trailing line
// break, as UTF-8 ("error 1234" when the system has no text for it).
std::string error_text(DWORD code);

}  // namespace zorv::win32
