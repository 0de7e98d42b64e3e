// The colours of the dark look. Widgets, dialogs and windows name them from
// here, never as literals or constants of their own.
#pragma once

namespace zorv::palette {

inline constexpr const char* accent = "#21FFD0";        // neon accent: titles, hover, selection, grip, input rings
inline constexpr const char* accent_hover = "#00FFC8";  // the accent under the pointer (the Menu link)
inline constexpr const char* base = "#0a0f1a";          // the window's, the list's and the removal and rename dialogs' background
inline constexpr const char* account_name = "#00C3FF";  // an account's name in its row

inline constexpr const char* dialog = "#191f28";        // password, creation and confirmation dialogs, themed boxes
inline constexpr const char* prompt_green = "#00FFAA";  // prompts and input rings of the password and creation dialogs
inline constexpr const char* input = "#10141c";         // the inside of an input field or list of a dialog
inline constexpr const char* input_text = "#fff";       // the text of an input field
inline constexpr const char* error_text = "#d8392f";    // an inline error line

inline constexpr const char* addon_base = "#0b1320";    // the Shortkeys and Menu windows' background
inline constexpr const char* addon_card = "#101826";    // a card on it, and the tooltip's background
inline constexpr const char* pale_text = "#E6F6FF";     // text on cards and in themed boxes
inline constexpr const char* muted_text = "#7fb0ff";    // descriptions and hints on cards

}  // namespace zorv::palette
