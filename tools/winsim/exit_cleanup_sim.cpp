#include "winsim/exit_cleanup_sim.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "guard/census.h"
#include "guard/exit_cleanup.h"
#include "guard/sticky_lock.h"
#include "platform/file_io.h"
#include "platform/utf8_path.h"
#include "platform/win_paths.h"
#include "core/app_paths.h"
#include "winsim/machine_store.h"
#include "winsim/process_tools.h"

namespace winsim {

namespace fs = std::filesystem;

namespace {

// The decimal number right after marker, when there is one.
std::optional<int> number_after(const std::string& s, const std::string& marker) {
    size_t at = s.find(marker);
    if (at == std::string::npos) return std::nullopt;
    size_t i = at + marker.size(), j = i;
    if (j < s.size() && s[j] == '-') ++j;
    size_t digits_from = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9' && j - digits_from < 9) ++j;
    if (j == digits_from) return std::nullopt;
    return std::stoi(s.substr(i, j - i));
}

}  // namespace

// The sticky folder of the program that started the script: its
// environment is the program's, so this is the program's APPDATA_DIR.
std::string exit_cleanup_sticky_folder() {
    return zorv::path_to_utf8(zorv::path_from_utf8(zorv::appdata_dir_from_env()) / "rl_sticky");
}

namespace {

// The packaged script beside this program (the launcher's build puts both
// into one folder); empty when it cannot be read.
const std::string& packaged_cleanup_body() {
    static const std::string body = [] {
        auto r = zorv::read_exit_cleanup_body(zorv::package_dirs_from_process(zorv::appdata_dir_from_env()));
        return r ? *r : std::string();
    }();
    return body;
}

}  // namespace

std::optional<CleanupParams> recognise_exit_cleanup(const std::string& script) {
    auto seconds = number_after(script, "$seconds=");
    auto interval = number_after(script, "$interval_ms=");
    if (!seconds || !interval) return std::nullopt;
    // The tools' paths are those of the program's Windows folder (its
    // %SystemRoot%: "C:\\windows" under Wine), whatever this one's is.
    static const std::string kBefore = "$tasklist='", kAfter = "\\System32\\tasklist.exe'";
    const size_t from = script.find(kBefore);
    const size_t to = from == std::string::npos ? from : script.find(kAfter, from);
    if (to == std::string::npos) return std::nullopt;
    const std::string windows = zorv::sound_windows_folder(script.substr(from + kBefore.size(), to - from - kBefore.size()));
    const std::string& body = packaged_cleanup_body();
    if (windows.empty() || body.empty() || zorv::exit_cleanup_script_in(windows, body, *seconds, *interval) != script)
        return std::nullopt;
    return CleanupParams{*seconds, *interval};
}

int exit_cleanup_poll(const std::string& sticky_dir) {
    std::string listing;
    {
        MachineSession session;
        listing = runelite_verbose_listing(session.machine());
    }
    int ended = 0;
    for (const auto& [owner, pids] : zorv::runelite_pids_by_owner(listing)) {
        if (pids.size() < 2 || !zorv::is_plain_file_name(owner)) continue;
        const fs::path lock = zorv::path_from_utf8(sticky_dir) / zorv::path_from_utf8(owner + ".json");
        std::error_code ec;
        if (!fs::is_regular_file(lock, ec)) continue;
        std::string text;
        zorv::Pid keep = 0;
        if (fs::file_size(lock, ec) <= 64 * 1024 && !ec && zorv::read_file(lock, text))
            keep = zorv::sticky_pid_from_text(text);
        if (std::find(pids.begin(), pids.end(), keep) == pids.end()) keep = *std::max_element(pids.begin(), pids.end());
        for (zorv::Pid pid : pids) {
            if (pid == keep) continue;
            MachineSession session;
            if (run_taskkill({"/PID", std::to_string(pid), "/F"}, session.machine()).exit_code == 0) ++ended;
            session.commit();
        }
    }
    return ended;
}

std::optional<ToolResult> run_exit_cleanup(const std::string& script) {
    auto params = recognise_exit_cleanup(script);
    if (!params) return std::nullopt;
    using Clock = std::chrono::system_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(params->seconds);
    // The environment does not change while the script runs; the files are
    // read afresh on every poll.
    const std::string sticky_dir = exit_cleanup_sticky_folder();
    while (Clock::now() < deadline) {
        try {
            exit_cleanup_poll(sticky_dir);
        } catch (...) {
            // The script swallows every error of a poll.
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(params->interval_ms, 0)));
    }
    return ToolResult{};
}

}  // namespace winsim
