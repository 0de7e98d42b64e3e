// Whole-file reads and atomic replacement of the files the program owns.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/result.h"

namespace zorv {

// Writes bytes to path through a temporary file in the same folder
// (path.tmp-NNN), which is flushed to the disk and then renamed over the old
// file, so that neither a reader nor a crash or power loss ever leaves half
// a file. On a failure path is left as it was, the temporary file is gone,
// and the error is the system's reason alone ("No space left on device",
// "Access is denied."): cannot_write_text() names the file with it.
Status save_file_atomically(const std::filesystem::path& path, const std::string& bytes);

// Copies from to to through a temporary file beside to, giving the copy the
// source's modification time and flushing it to the disk, then renames it
// over to. On a failure to is left as it was and the error is the reason
// alone, as above.
Status save_copy_atomically(const std::filesystem::path& from, const std::filesystem::path& to);

// "cannot write <file>: <reason>", for a log line or a message box.
std::string cannot_write_text(const std::filesystem::path& file, const std::string& reason);

// Copies path to the first free name of path + suffix, path + suffix + ".2",
// ... path + suffix + "." + max_copies, never onto an existing file, so an
// earlier copy stays as it was. A link is copied as the link itself, so
// nothing from where it leads is read or copied. Returns the copy's path. Throws
// std::runtime_error when every name is taken or the copy fails.
std::filesystem::path keep_numbered_copy(const std::filesystem::path& path, const std::string& suffix,
                                         int max_copies = 100);

// The size limits of the files the program reads: its settings are a few
// lines, its stores (account types, records, Shortkeys) a few entries per
// account. A larger file is not read at all (it counts as damaged), so that
// no file can hold up the window or fill the memory.
inline constexpr std::size_t kSettingsSizeLimit = std::size_t{1} << 20;  // 1 MiB
inline constexpr std::size_t kStoreSizeLimit = std::size_t{16} << 20;    // 16 MiB

enum class FileRead { Ok, Missing, Unreadable, TooLarge };
// Moves path to the first free name of path + suffix, path + suffix + ".2",
// ... (never over an existing file), as a damaged file is set aside: no byte
// is read or copied, so a file of any size goes at once and a link goes as
// the link itself. Returns the new path; throws std::runtime_error when every
// name is taken or the move fails (path is then left as it was).
std::filesystem::path move_to_numbered_copy(const std::filesystem::path& path, const std::string& suffix,
                                            int max_copies = 100);

// Reads a whole file of at most limit bytes into out (out is left as it was
// otherwise); never reads more than limit + 1 bytes of a larger one.
FileRead read_file_within(const std::filesystem::path& path, std::size_t limit, std::string& out);
// What read_file_within found, for a log line ("it is larger than 1 MiB").
std::string file_read_problem(FileRead r, std::size_t limit);

// Reads a whole file of at most limit bytes into out; false when it cannot
// be opened or read, or is larger.
bool read_file(const std::filesystem::path& path, std::string& out, std::size_t limit = kStoreSizeLimit);

// Whether a file name is one of the temporary names the two writers above
// use: "<name>.tmp-<digits>".
bool is_atomic_temp_name(const std::string& file_name);

// Removes the temporary files that a writer above left behind when the
// program was ended between writing and renaming, in folder and the folders
// two levels below it (links are not followed). Only for folders no other
// program writes into this way, and only while no write of ours is under way
// (at start-up). Returns how many were removed; files that cannot be removed
// are left.
int remove_stale_temp_files(const std::filesystem::path& folder);

}  // namespace zorv
