/*
 * Stores one process id per account as a small JSON file and reads it back, with 0 standing for
 * every case in which no usable id is found. Reading, writing and deleting all take their path
 * from sticky_path, and an empty path ends the call before the disk entry is touched. The disk is
 * the only record, so each question reads the file afresh. Reading can also change the folder:
 * read_sticky_pid hands a damaged file to set_aside, which moves it away and tells the listener.
 */
#include "guard/sticky_lock.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/file_io.h"
#include "core/json_read.h"
#include "platform/text.h"
#include "platform/utf8_path.h"
#include "core/app_paths.h"
#include "core/json_form.h"

namespace zorv {

namespace fs = std::filesystem;

namespace {

constexpr Pid kMaxPid = 0xFFFFFFFFLL;
// A lock is a dozen bytes; a file far larger is no lock and is not read.
constexpr std::uintmax_t kMaxLockFileBytes = 64 * 1024;

Pid pid_from_json(const nlohmann::ordered_json& v) {
    // Tested before is_number_integer, which is true for unsigned values too; a huge one read as
    // signed could turn negative.
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        return n <= static_cast<std::uint64_t>(kMaxPid) ? static_cast<Pid>(n) : 0;
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        return n > 0 && n <= kMaxPid ? static_cast<Pid>(n) : 0;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // The range is checked before the cast because converting an out-of-range double is
        // undefined. The upper bound leaves room for a fraction: 4294967295.5 becomes 4294967295,
        // while 4294967296.0 gives 0.
        if (!std::isfinite(d) || d < 1 || d >= static_cast<double>(kMaxPid) + 1) return 0;
        return static_cast<Pid>(d);  // toward zero, as an integer conversion does
    }
    if (v.is_string()) {
        const std::string t = trim(v.get_ref<const std::string&>());
        // Ten digits are the length of 4294967295, so the sum below stays at or under 9999999999
        // and the last check can judge it. Signs and points are refused: "+5" and "12.0" give 0.
        if (t.empty() || t.size() > 10) return 0;
        Pid n = 0;
        for (char c : t) {
            if (c < '0' || c > '9') return 0;
            n = n * 10 + (c - '0');
        }
        return n <= kMaxPid ? n : 0;
    }
    return 0;  // booleans, null, arrays, objects
}

}  // namespace

Pid sticky_pid_from_text(std::string_view text) {
    auto doc = parse_json_bounded(text);
    if (!doc || !doc->is_object()) return 0;
    auto it = doc->find("pid");
    if (it == doc->end()) return 0;
    return pid_from_json(*it);
}

std::string sticky_lock_text(Pid pid) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["pid"] = pid;
    return write_json_line(j, NonAscii::Escape);
}

StickyLocks::StickyLocks(ProcessCensus& census, AppdataDir appdata_dir)
    : census_(census), appdata_dir_(appdata_dir ? std::move(appdata_dir) : AppdataDir(appdata_dir_from_env)) {}

// Runs for reads as well, so merely asking for a lock creates the folder. A failed creation goes
// unreported here and shows up as a missing file or a failed write.
std::string StickyLocks::sticky_dir() {
    fs::path dir = path_from_utf8(appdata_dir_()) / "rl_sticky";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return path_to_utf8(dir);
}

std::string StickyLocks::sticky_path(std::string_view user) {
    const std::string key = norm_user(user);
    const std::string dir = sticky_dir();
    if (!is_plain_file_name(key)) return {};
    return path_to_utf8(path_from_utf8(dir) / path_from_utf8(key + ".json"));
}

void StickyLocks::write_sticky_lock(std::string_view user, Pid pid) {
    const std::string path = sticky_path(user);
    if (path.empty()) return;
    // Best effort: an unwritable folder leaves the account without a lock.
    (void)save_file_atomically(path_from_utf8(path), sticky_lock_text(pid));
}

void StickyLocks::set_damaged_listener(std::function<void(const std::string& line)> listener) {
    std::lock_guard<std::mutex> lk(listener_mu_);
    damaged_listener_ = std::move(listener);
}

void StickyLocks::set_aside(const std::string& path, const std::string& why) {
    std::string line;
    try {
        const fs::path copy = move_to_numbered_copy(path_from_utf8(path), ".damaged");
        line = "[WARN] The RuneLite lock " + path + " was damaged (" + why + "); it is kept as " +
               path_to_utf8(copy) + "\n";
    } catch (const std::exception& e) {
        line = "[ERROR] The RuneLite lock " + path + " is damaged (" + why + ") and could not be set aside: " +
               e.what() + "\n";
    }
    // The listener runs with this non-recursive mutex held, so it must not call
    // set_damaged_listener or read another damaged lock on the same thread.
    std::lock_guard<std::mutex> lk(listener_mu_);
    if (damaged_listener_) damaged_listener_(line);
}

Pid StickyLocks::read_sticky_pid(std::string_view user) {
    const std::string path = sticky_path(user);
    if (path.empty()) return 0;
    const fs::path p = path_from_utf8(path);
    std::error_code ec;
    // Looks at the entry itself, so a link with no target still counts as present and is set
    // aside. An entry whose status cannot be determined gives 0 and stays where it is.
    const fs::file_status st = fs::symlink_status(p, ec);
    if (!fs::exists(st)) return 0;
    // A link is never followed: what it leads to is no lock of ours.
    if (!fs::is_regular_file(st)) {
        set_aside(path, fs::is_symlink(st) ? "it is a link" : "it is not a file");
        return 0;
    }
    std::string text;
    const FileRead r = read_file_within(p, kMaxLockFileBytes, text);
    if (r == FileRead::Missing) return 0;  // removed meanwhile
    std::optional<nlohmann::ordered_json> doc;
    if (r == FileRead::Ok) doc = parse_json_bounded(text);
    if (r != FileRead::Ok || !doc || !doc->is_object()) {
        set_aside(path, r != FileRead::Ok ? file_read_problem(r, kMaxLockFileBytes) : "it is not a JSON object");
        return 0;
    }
    // An object without a usable "pid", such as {"pid": "abc"}, gives 0 but is not treated as
    // damaged; the file stays in place.
    return sticky_pid_from_text(text);
}

bool StickyLocks::is_sticky_locked(std::string_view user) {
    const Pid pid = read_sticky_pid(user);
    return pid != 0 && census_.pid_is_runelite(pid);
}

void StickyLocks::delete_sticky_lock(std::string_view user) {
    const std::string path = sticky_path(user);
    if (path.empty()) return;
    const fs::path p = path_from_utf8(path);
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) fs::remove(p, ec);
}

// With 200 stored, the census {100, 200} gives 200 and {100, 300} gives 0. A lock that does not
// hold is left on disk.
Pid StickyLocks::held_lock_pid(std::string_view user, const std::vector<Pid>& census) {
    const Pid stored = read_sticky_pid(user);
    if (stored == 0) return 0;
    return std::find(census.begin(), census.end(), stored) != census.end() ? stored : 0;
}

void StickyLocks::move_sticky_lock(std::string_view from_user, std::string_view to_user) {
    // Both names would share one file here, and the final delete would remove the lock just
    // written.
    if (norm_user(from_user) == norm_user(to_user)) return;
    const Pid pid = read_sticky_pid(from_user);
    // The new lock is written before the old one goes, so an interruption between them does not
    // lose the id. With nothing to move, to_user's earlier lock is removed so that it cannot pass
    // for the renamed account's.
    if (pid != 0) write_sticky_lock(to_user, pid);
    else delete_sticky_lock(to_user);
    delete_sticky_lock(from_user);
}

}  // namespace zorv
