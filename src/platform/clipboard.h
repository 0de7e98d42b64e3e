// The desktop's clipboard, as text.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace zorv {

class ClipboardAccess {
public:
    virtual ~ClipboardAccess() = default;
    // Replaces the clipboard's whole content with UTF-8 text. Any thread.
    // False, with the reason in *error when given, when it could not be set.
    virtual bool set_text(const std::string& utf8, std::string* error = nullptr) = 0;
    // The clipboard's text, or absent when it holds none or cannot be read.
    virtual std::optional<std::string> text() = 0;
};

// The platform's own clipboard where the program reaches it without the UI
// toolkit (the Win32 clipboard on Windows); nullptr elsewhere, where the UI
// layer provides one.
std::unique_ptr<ClipboardAccess> make_native_clipboard();

}  // namespace zorv
