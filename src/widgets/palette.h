// The colours of the dark look that more than one window uses. Widgets and
// windows name them from here, never as literals of their own.
#pragma once

namespace zorv::palette {

inline constexpr const char* accent = "#21FFD0";        // neon accent: titles, hover, selection, grip
inline constexpr const char* accent_hover = "#00FFC8";  // the accent under the pointer (the Menu link)
inline constexpr const char* base = "#0a0f1a";          // the window's, the list's and the dark dialogs' background
inline constexpr const char* account_name = "#00C3FF";  // an account's name in its row

}  // namespace zorv::palette
