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
        if (!std::isfinite(d) || d < 1 || d >= static_cast<double>(kMaxPid) + 1) return 0;
        return static_cast<Pid>(d);  // toward zero, as an integer conversion does
    }
    if (v.is_string()) {
        const std::string t = trim(v.get_ref<const std::string&>());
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
    try {
        write_file_atomically(path_from_utf8(path), sticky_lock_text(pid));
    } catch (const FileWriteError&) {
        // Best effort: an unwritable folder leaves the account without a lock.
    }
}

Pid StickyLocks::read_sticky_pid(std::string_view user) {
    const std::string path = sticky_path(user);
    if (path.empty()) return 0;
    const fs::path p = path_from_utf8(path);
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return 0;
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec || size > kMaxLockFileBytes) return 0;
    std::string text;
    if (!read_file(p, text)) return 0;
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

Pid StickyLocks::held_lock_pid(std::string_view user, const std::vector<Pid>& census) {
    const Pid stored = read_sticky_pid(user);
    if (stored == 0) return 0;
    return std::find(census.begin(), census.end(), stored) != census.end() ? stored : 0;
}

void StickyLocks::move_sticky_lock(std::string_view from_user, std::string_view to_user) {
    if (norm_user(from_user) == norm_user(to_user)) return;
    const Pid pid = read_sticky_pid(from_user);
    if (pid != 0) write_sticky_lock(to_user, pid);
    else delete_sticky_lock(to_user);
    delete_sticky_lock(from_user);
}

}  // namespace zorv
