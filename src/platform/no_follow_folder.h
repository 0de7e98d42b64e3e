// A folder reached from a trusted folder without following any link below
// it, and the files in it read, written and copied without following links.
// The elevated set-up writes into folders that the account's own user owns
// (C:\Users\<account>\.runelite\...): a link planted there would make it
// write, or read and hand over, files elsewhere with the administrator's
// rights. A link found (a symbolic link, a junction or any reparse point)
// stops the step with "<path> is a link" and nothing is written through it.
//
// POSIX: each folder is opened relative to the one above it with O_NOFOLLOW
// and every file is opened with openat(..., O_NOFOLLOW). Windows: each folder
// is opened with FILE_FLAG_OPEN_REPARSE_POINT, checked for
// FILE_ATTRIBUTE_REPARSE_POINT and held without FILE_SHARE_DELETE, so that it
// cannot be renamed or swapped for a link while the folder is in use.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zorv {

inline constexpr std::string_view kIsALink = " is a link";
// Whether an error of this folder's calls is a link that was found.
inline bool is_link_refusal(const std::string& error) { return error.ends_with(kIsALink); }

class NoFollowFolder {
public:
    // base is trusted (it is followed as it is); every name of below is a
    // folder under it, opened without following a link and made when missing
    // and make is true. shown_base names base in the errors (its Windows
    // form); the names below are added to it with backslashes.
    static Result<std::unique_ptr<NoFollowFolder>> open(const std::filesystem::path& base, std::string shown_base,
                                                        const std::vector<std::string>& below, bool make);
    virtual ~NoFollowFolder() = default;

    // The folder as the errors name it.
    const std::string& shown() const { return shown_; }
    // Whether the folder holds name; a link there is an error.
    virtual Result<bool> holds(const std::string& name) = 0;
    // The whole file of at most limit bytes; a link is an error.
    virtual Result<std::string> read(const std::string& name, std::size_t limit) = 0;
    // Replaces name with bytes through a temporary file in the folder; a
    // link at name is an error and stays as it is.
    virtual Status write(const std::string& name, const std::string& bytes) = 0;
    // Replaces name with a copy of source (a file of ours, not in this
    // folder), with its modification time.
    virtual Status copy_in(const std::filesystem::path& source, const std::string& name) = 0;
    // Copies name to the first free one of name + suffix, + suffix + ".2",
    // ... in the folder (never over an existing one). Returns the copy's name.
    virtual Result<std::string> keep_numbered_copy(const std::string& name, const std::string& suffix) = 0;

protected:
    explicit NoFollowFolder(std::string shown) : shown_(std::move(shown)) {}
    std::string shown_of(const std::string& name) const { return shown_ + "\\" + name; }

private:
    std::string shown_;
};

}  // namespace zorv
