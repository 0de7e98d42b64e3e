// Off Windows the clipboard belongs to the UI toolkit: an X11 selection is
// served by the program that owns it, which is the UI's job.
#include "platform/clipboard.h"

namespace zorv {

std::unique_ptr<ClipboardAccess> make_native_clipboard() { return nullptr; }

}  // namespace zorv
