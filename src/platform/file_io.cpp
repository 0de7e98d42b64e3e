#include "platform/file_io.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/file_sync.h"
#include "platform/utf8_path.h"

namespace zorv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempMark = ".tmp-";

// Stays in the target's folder, so the rename does not cross volumes. "a.json" becomes something
// like "a.json.tmp-123"; is_atomic_temp_name relies on the ending being digits only.
fs::path temp_path_for(const fs::path& path) {
    std::random_device rd;
    fs::path tmp = path;
    tmp += std::string(kTempMark) + std::to_string(rd());
    return tmp;
}

void remove_quietly(const fs::path& p) {
    std::error_code ignored;
    fs::remove(p, ignored);
}

// Renames tmp over path, or removes tmp and returns the reason.
Status replace_or_remove(const fs::path& tmp, const fs::path& path) {
    const std::string why = file_sync::replace_file(tmp, path);
    if (why.empty()) return {};
    remove_quietly(tmp);
    return fail(why);
}

}  // namespace

std::string cannot_write_text(const fs::path& file, const std::string& reason) {
    return "cannot write " + path_to_utf8(file) + ": " + reason;
}

Status save_file_atomically(const fs::path& path, const std::string& bytes) {
    const fs::path tmp = temp_path_for(path);
    const std::string why = file_sync::write_new_file(tmp, bytes);
    if (!why.empty()) {
        remove_quietly(tmp);
        return fail(why);
    }
    return replace_or_remove(tmp, path);
}

Status save_copy_atomically(const fs::path& from, const fs::path& to) {
    const fs::path tmp = temp_path_for(to);
    std::error_code ec;
    auto refuse = [&](const std::string& why) {
        remove_quietly(tmp);
        return Status{fail(why)};
    };
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) return refuse("cannot copy " + path_to_utf8(from) + ": " + ec.message());
    fs::file_time_type when = fs::last_write_time(from, ec);
    if (!ec) fs::last_write_time(tmp, when, ec);
    if (ec) return refuse("cannot give it the time of " + path_to_utf8(from) + ": " + ec.message());
    if (std::string why = file_sync::flush_file(tmp); !why.empty()) return refuse(why);
    return replace_or_remove(tmp, to);
}

FileRead read_file_within(const fs::path& path, std::size_t limit, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(path, ec)) ? FileRead::Unreadable : FileRead::Missing;
    }
    std::string text;
    char buf[64 * 1024];
    while (f) {
        f.read(buf, sizeof buf);
        text.append(buf, static_cast<std::size_t>(f.gcount()));
        if (text.size() > limit) return FileRead::TooLarge;
    }
    if (f.bad()) return FileRead::Unreadable;
    out = std::move(text);
    return FileRead::Ok;
}

std::string file_read_problem(FileRead r, std::size_t limit) {
    switch (r) {
        case FileRead::Ok: return {};
        case FileRead::Missing: return "it is missing";
        case FileRead::Unreadable: return "it cannot be read";
        case FileRead::TooLarge:
            if (limit % (std::size_t{1} << 20) == 0) return "it is larger than " + std::to_string(limit >> 20) + " MiB";
            return "it is larger than " + std::to_string(limit) + " bytes";
    }
    return {};
}

bool read_file(const fs::path& path, std::string& out, std::size_t limit) {
    return read_file_within(path, limit, out) == FileRead::Ok;
}

bool is_atomic_temp_name(const std::string& file_name) {
    // The last mark decides, and a name must stand before it: "a.tmp-12" passes, while ".tmp-12",
    // "a.tmp-" and "a.tmp-1x" do not.
    const size_t at = file_name.rfind(kTempMark);
    if (at == std::string::npos || at == 0) return false;
    const size_t digits = at + kTempMark.size();
    if (digits == file_name.size()) return false;
    for (size_t i = digits; i < file_name.size(); ++i)
        if (file_name[i] < '0' || file_name[i] > '9') return false;
    return true;
}

int remove_stale_temp_files(const fs::path& folder) {
    constexpr int kDepth = 2;  // folder/a/b/
    int removed = 0;
    std::error_code ec;
    // A folder that cannot be opened sets ec, so the loop does not run and the result is 0.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& e = *it;
        // Kept apart from ec, which ends the loop: trouble with one entry must not stop the sweep.
        std::error_code status_ec;
        // Looks at the link itself, so symbolic links are neither followed nor deleted.
        const fs::file_status st = e.symlink_status(status_ec);
        if (status_ec) continue;
        if (fs::is_directory(st)) {
            // Entries directly in folder have depth 0, so folder/a/b/c has depth 2 and is not
            // entered.
            if (it.depth() >= kDepth) it.disable_recursion_pending();
            continue;
        }
        if (!fs::is_regular_file(st) || !is_atomic_temp_name(path_to_utf8(e.path().filename()))) continue;
        std::error_code rm;
        if (fs::remove(e.path(), rm)) ++removed;
    }
    return removed;
}

namespace {

// NAME<suffix> for the first copy, NAME<suffix>.<n> for the others.
fs::path numbered_copy_name(const fs::path& path, const std::string& suffix, int n) {
    fs::path copy = path;
    copy += suffix;
    if (n > 1) copy += "." + std::to_string(n);
    return copy;
}

}  // namespace

fs::path move_to_numbered_copy(const fs::path& path, const std::string& suffix, int max_copies) {
    for (int n = 1; n <= max_copies; ++n) {
        const fs::path copy = numbered_copy_name(path, suffix, n);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(copy, ec))) continue;
        // A second name for the file (refused when one appeared meanwhile),
        // then the first one goes: the file is never under neither name.
        fs::create_hard_link(path, copy, ec);
        if (ec == std::errc::file_exists) continue;
        if (ec) {
            // A folder that holds no hard links (FAT): renamed, after the
            // check above.
            fs::rename(path, copy, ec);
            if (ec) throw std::runtime_error("cannot move " + path_to_utf8(path) + " to " + path_to_utf8(copy) + ": " +
                                             ec.message());
            return copy;
        }
        fs::remove(path, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(copy, ignored);
            throw std::runtime_error("cannot move " + path_to_utf8(path) + " aside: " + ec.message());
        }
        return copy;
    }
    throw std::runtime_error("too many kept copies of " + path_to_utf8(path));
}

std::filesystem::path keep_numbered_copy(const std::filesystem::path& path, const std::string& suffix,
                                         int max_copies) {
    for (int n = 1; n <= max_copies; ++n) {
        const fs::path copy = numbered_copy_name(path, suffix, n);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(copy, ec))) continue;
        // A link is kept as the link itself: nothing is read through it.
        if (fs::is_symlink(fs::symlink_status(path, ec))) {
            fs::copy_symlink(path, copy, ec);
            if (ec) throw std::runtime_error("cannot copy the link " + path_to_utf8(path) + ": " + ec.message());
            return copy;
        }
        // copy_options::none refuses an existing target, should one appear
        // between the check and the copy.
        if (!fs::copy_file(path, copy, fs::copy_options::none, ec) || ec)
            throw std::runtime_error("cannot copy " + path_to_utf8(path) + " to " + path_to_utf8(copy) + ": " + ec.message());
        return copy;
    }
    throw std::runtime_error("too many kept copies of " + path_to_utf8(path));
}

}  // namespace zorv
