// The Shortkeys configuration file, addons/shortkeys.json in the
// application-data folder: its stored form, the older item-list form it still
// accepts, and reading and writing it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/json_form.h"
#include "core/result.h"

namespace zorv {

inline constexpr int kMaxExpansions = 50;
inline constexpr int kMaxKeptCopies = 100;  // shortkeys.json.bad, .bad.2, ... .bad.100

// The folder path as a filesystem path (UTF-8 text on every host).
std::filesystem::path u8_path(const std::string& utf8);

// False, null, 0, "", [] and {} are false; everything else is true.
bool truthy(const ojson& v);

// The text of a stored value: a string as it is, a false-like value as "",
// a whole number as its digits, anything else as its compact JSON.
std::string value_text(const ojson& v);

// addons/shortkeys.json; creates the addons folder first (the error says
// which folder could not be made).
Result<std::filesystem::path> cfg_path(const std::string& appdata_dir);

// A fresh default configuration: profile "default" with "//" -> "rodero".
ojson default_old_schema();

// Brings any parsed value into the stored form; every key it does not know
// ("off_in" among them) is kept as it is, after the known ones. An error
// when `active` or an item's `trigger` is true-like but not a string.
Result<ojson> normalize_to_old_schema(const ojson& d);

// What loading found. `unusable` is set when a file exists but could not be
// used (unreadable, not UTF-8, not JSON, nested deeper than the JSON reader
// allows, not an object, or rejected by the normalisation); `data` is then the
// default configuration. `item_list` is set when the file was in the
// item-list form, which the first save replaces by the profile form.
struct LoadResult {
    ojson data;
    bool unusable = false;
    bool item_list = false;
};
// An error only when the addons folder cannot be made (cfg_path).
Result<LoadResult> load_shortkeys_checked(const std::string& appdata_dir);

// The configuration of the file, or the default when there is no usable one.
// Never writes.
Result<ojson> load_shortkeys(const std::string& appdata_dir);

// Normalises data and replaces the file with its written form (atomically).
// The error is the reason alone ("No space left on device"): the file is
// always cfg_path's.
Status save_shortkeys(const std::string& appdata_dir, const ojson& data);

// The written form of a configuration: two-space indentation, UTF-8 kept,
// no final line break.
std::string written_form(const ojson& normalised);

// Copies shortkeys.json beside itself as shortkeys.json<suffix>, or, when
// that name is taken, shortkeys.json<suffix>.2, .3, ...; an existing copy is
// never overwritten. Returns the copy's path; the error is the system's
// reason.
Result<std::filesystem::path> keep_copy(const std::string& appdata_dir, const std::string& suffix);

// An unusable file, before the default is written over it: shortkeys.json.bad.
Result<std::filesystem::path> keep_bad_copy(const std::string& appdata_dir);

// An item-list file, before its first rewrite in the profile form (which keeps
// at most 50 items and drops disabled ones): shortkeys.json.itemlist.bak.
Result<std::filesystem::path> keep_item_list_copy(const std::string& appdata_dir);

// The programs the engine stays off in: the text entries of the optional
// list "off_in" (program file names such as "notepad.exe"), white space cut
// off, empty ones skipped.
std::vector<std::string> off_in_programs(const ojson& data);

// The (trigger, replacement) pairs of a stored profile: every element that is
// an array of at least two values; others are skipped.
std::vector<std::pair<std::string, std::string>> profile_pairs(const ojson& data, const std::string& profile);

}  // namespace zorv
