#include "launch/provisioning.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/file_io.h"
#include "platform/no_follow_folder.h"
#include "core/json_read.h"
#include "platform/text.h"
#include "platform/utf8_path.h"
#include "launch/profile_lockdown.h"
#include "platform/win_paths.h"
#include "core/background.h"
#include "core/ps_command.h"
#include "core/system_tools.h"

namespace zorv {

namespace fs = std::filesystem;

namespace {

using ojson = nlohmann::ordered_json;

// A value that counts as "nothing" where a profile id is looked for: absent,
// null, false, zero, or an empty text, list or object.
bool is_empty_value(const ojson* v) {
    if (!v || v->is_null()) return true;
    if (v->is_boolean()) return !v->get<bool>();
    if (v->is_number_integer()) return v->get<std::int64_t>() == 0;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>() == 0;
    if (v->is_number_float()) return v->get<double>() == 0.0;
    if (v->is_string()) return v->get_ref<const std::string&>().empty();
    return v->empty();  // array, object
}

// Narrower than is_empty_value: false counts as zero, but an absent value or an empty text does
// not.
bool is_zero(const ojson* v) {
    if (!v) return false;
    if (v->is_boolean()) return !v->get<bool>();
    if (v->is_number()) return v->get<double>() == 0.0;
    return false;
}

// The pointer refers into obj, so obj must stay alive and unchanged while it is used.
const ojson* member(const ojson& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// Digits without leading zeros; "-0" is "0".
std::string normalise_decimal(bool negative, std::string digits) {
    // "007" becomes "7"; "000" has no other digit and becomes "0".
    size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? "0" : digits.substr(nz);
    return (negative && digits != "0" ? "-" : "") + digits;
}

// A text that reads as a whole number: blanks around it, an optional sign,
// digits with single underscores between them.
std::optional<std::string> whole_number_text(const std::string& raw) {
    std::string s = trim(raw);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::string digits;
    bool last_digit = false;
    // " +1_000 " gives "1000". "_1", "1_" and "1__0" are refused, because an underscore needs a
    // digit directly before and after it.
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            digits += s[i];
            last_digit = true;
        } else if (s[i] == '_' && last_digit && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9') {
            last_digit = false;
        } else {
            return std::nullopt;
        }
    }
    if (digits.empty()) return std::nullopt;
    return normalise_decimal(negative, digits);
}

// The id as a decimal integer: a number loses its fraction, a text must read
// as a whole number.
Result<std::string> id_to_decimal(const ojson& id) {
    if (id.is_boolean()) return std::string(id.get<bool>() ? "1" : "0");
    if (id.is_number_integer()) return std::to_string(id.get<std::int64_t>());
    if (id.is_number_unsigned()) return std::to_string(id.get<std::uint64_t>());
    if (id.is_number_float()) {
        double t = std::trunc(id.get<double>());
        if (t == 0.0) return std::string("0");
        char buf[400];
        auto res = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::fixed, 0);
        if (res.ec != std::errc()) return fail("the profile id " + id.dump() + " is out of range");
        return std::string(buf, res.ptr);
    }
    if (id.is_string()) {
        if (auto d = whole_number_text(id.get_ref<const std::string&>())) return *d;
        return fail("the profile id " + id.dump() + " is not a whole number");
    }
    return fail("the profile id " + id.dump() + " is not a number");
}

constexpr const char* kUsersFolder = "C:\\Users";
constexpr const char* kProfilesIndexName = "profiles.json";

}  // namespace

// ---- profiles.json -----------------------------------------------------------

namespace {

// The entry RuneLite uses: the active one that is not "$rsprofile", else the
// one named "default" with a non-zero id. Null for none.
Result<const ojson*> active_entry_id(const ojson& profiles) {
    for (const ojson& e : profiles) {
        if (!e.is_object()) return fail("an entry of profiles.json is not an object");
        const ojson* active = member(e, "active");
        const ojson* name = member(e, "name");
        bool is_rs = name && name->is_string() && name->get_ref<const std::string&>() == "$rsprofile";
        if (active && active->is_boolean() && active->get<bool>() && !is_rs) {
            const ojson* id = member(e, "id");
            if (!is_empty_value(id)) return id;
            break;
        }
    }
    for (const ojson& e : profiles) {
        if (!e.is_object()) return fail("an entry of profiles.json is not an object");
        const ojson* name = member(e, "name");
        const ojson* candidate = member(e, "id");
        if (name && name->is_string() && name->get_ref<const std::string&>() == "default" && candidate &&
            !candidate->is_null() && !is_zero(candidate))
            return candidate;
    }
    return static_cast<const ojson*>(nullptr);
}

}  // namespace

Result<std::optional<std::string>> active_profile_id(const std::optional<std::string>& text) {
    ojson doc = ojson::object();
    if (text && !trim(*text).empty()) {
        auto parsed = parse_json_bounded(*text);
        if (!parsed) return fail("profiles.json is not valid JSON");
        doc = std::move(*parsed);
    }
    if (is_empty_value(&doc)) doc = ojson::object();
    if (!doc.is_object()) return fail("profiles.json does not hold a JSON object");

    const ojson* profiles = member(doc, "profiles");
    if (is_empty_value(profiles)) return std::optional<std::string>();
    if (!profiles->is_array()) return fail("the \"profiles\" of profiles.json are not a list");
    Result<const ojson*> id = active_entry_id(*profiles);
    if (!id) return id.error_value();
    if (!*id) return std::optional<std::string>();
    Result<std::string> decimal = id_to_decimal(**id);
    if (!decimal) return decimal.error_value();
    return std::optional<std::string>(std::move(*decimal));
}

// active_profile_id reads the same id back from this text: the first entry is passed over and the
// second is active, so 1700000000000 returns as "1700000000000". An id of 0 would not survive that
// round trip.
std::string new_profiles_document(std::int64_t id) {
    return "{\"profiles\": [{\"id\": -1, \"name\": \"$rsprofile\", \"sync\": false, \"active\": false, \"rev\": -1, "
           "\"defaultForRsProfiles\": []}, {\"id\": " +
           std::to_string(id) +
           ", \"name\": \"default\", \"sync\": false, \"active\": true, \"rev\": -1, \"defaultForRsProfiles\": []}]}";
}

// ---- the three steps -----------------------------------------------------------

std::string warm_profile_script(const std::string& username) {
    // The password comes in through standard input and is not part of the script text. -Wait holds
    // the script until cmd.exe has exited, so the lock-down that follows does not overtake it.
    return ps_read_stdin_secret("pw") +
           "$ErrorActionPreference = 'SilentlyContinue'; "
           "$sec = ConvertTo-SecureString -String $pw -AsPlainText -Force; "
           "$cred = New-Object System.Management.Automation.PSCredential(" + ps_literal(username) + ", $sec); "
           "Start-Process -FilePath " + ps_literal(system_tool_path("cmd.exe")) +
           " -ArgumentList '/c exit' -Credential $cred -WindowStyle Hidden -Wait";
}

void warm_profile_then_hide(const ProvisionEnv& env, const std::string& username, const std::string& password) {
    Command c = ps_hidden_bypass_command(warm_profile_script(username));
    c.stdin_data = ps_secret_stdin(password);
    c.capture = false;
    c.timeout_s = kWarmUpTimeoutS;
    env.runner.run(c);  // its outcome shows in the steps after it
    if (!env.auto_hide_profile_folder) return;
    if (env.hide_profile_folder) env.hide_profile_folder(username);
    else hide_profile_folder(env.runner, username);
}

std::string default_properties_source_path(const PackageDirs& dirs) {
    if (dirs.exe_dir.empty()) return {};
    fs::path p = path_from_utf8(dirs.exe_dir) / kDefaultPropertiesName;
    std::error_code ec;
    return fs::is_regular_file(p, ec) ? path_to_utf8(p) : std::string();
}

namespace {

// The log line of a settings profile that could not be put in place; a link
// found under the profile stops the set-up, in words that say so.
bool profile_failed(const ProvisionEnv& env, const std::string& username, const std::string& error) {
    if (is_link_refusal(error)) env.ui.log("[ERROR] " + error + "; the set-up of '" + username + "' stopped\n");
    else env.ui.log("[ERROR] Apply default profile failed: " + error + "\n");
    return false;
}

// profiles.json's text, none when the folder holds none.
Result<std::optional<std::string>> read_index(NoFollowFolder& dir) {
    Result<bool> there = dir.holds(kProfilesIndexName);
    if (!there) return there.error_value();
    if (!*there) return std::optional<std::string>();
    Result<std::string> text = dir.read(kProfilesIndexName, kStoreSizeLimit);
    if (!text) return text.error_value();
    return std::optional<std::string>(std::move(*text));
}

// The id of the profile RuneLite will use; a new index is written (the old
// one kept beside it) when the old one names none.
Result<std::string> profile_id_in(const ProvisionEnv& env, NoFollowFolder& dir) {
    Result<std::optional<std::string>> old_text = read_index(dir);
    if (!old_text) return old_text.error_value();
    Result<std::optional<std::string>> pid = active_profile_id(*old_text);
    if (!pid) return pid.error_value();
    if (*pid) return std::move(**pid);
    const std::int64_t id = env.now_ms ? env.now_ms()
                                       : std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count();
    // The replaced index may still list the user's own profiles: keep it
    // beside the new one, as the first free one of profiles.json.bak, .bak.2,
    // ... (an earlier copy may hold them).
    if (*old_text)
        if (Result<std::string> kept = dir.keep_numbered_copy(kProfilesIndexName, ".bak"); !kept)
            return kept.error_value();
    if (Status s = dir.write(kProfilesIndexName, new_profiles_document(id)); !s) return s.error_value();
    return std::to_string(id);
}

}  // namespace

bool install_default_profile_for_user(const ProvisionEnv& env, const std::string& username) {
    const std::string src = default_properties_source_path(env.dirs);
    if (src.empty()) {
        env.ui.log("[WARN] default.properties not found in package.\n");
        return false;
    }
    // The folders below C:\Users belong to the account's user: none of them,
    // and no file in the last, is followed if it is a link.
    const fs::path users = path_from_utf8(host_path(kUsersFolder));
    std::error_code ec;
    fs::create_directories(users, ec);  // always there on Windows
    Result<std::unique_ptr<NoFollowFolder>> opened =
        NoFollowFolder::open(users, kUsersFolder, {username, ".runelite", "profiles2"}, true);
    if (!opened) return profile_failed(env, username, opened.error());
    NoFollowFolder& dir = **opened;
    // The second copy below is the one RuneLite reads first: a failure of
    // this one is passed over, unless it found a link.
    if (Status s = dir.copy_in(path_from_utf8(src), kDefaultPropertiesName); !s && is_link_refusal(s.error()))
        return profile_failed(env, username, s.error());
    Result<std::string> pid = profile_id_in(env, dir);
    if (!pid) return profile_failed(env, username, pid.error());
    if (Status s = dir.copy_in(path_from_utf8(src), "default-" + *pid + ".properties"); !s)
        return profile_failed(env, username, s.error());
    env.ui.log("[OK] Plugins OK for " + username + "\n");
    return true;
}

bool post_create_user_setup(const ProvisionEnv& env, const std::string& username, const std::string& password) {
    warm_profile_then_hide(env, username, password);
    const bool installed = ensure_runelite_installed(InstallEnv{env.runner, env.ui, env.dirs}, username, password);
    const bool profile = install_default_profile_for_user(env, username);
    return installed && profile;
}

// The closure holds its own copies of env and both texts, because the caller may return before the
// worker runs. The result of the steps is dropped, so the user learns of it through the log and
// the failure box.
bool start_post_create_user_setup(const ProvisionEnv& env, const std::string& username, const std::string& password) {
    return run_bg([env, username, password] { post_create_user_setup(env, username, password); });
}

// ---- the real profile folder ----------------------------------------------------

std::string user_home_dir_script(const std::string& username) {
    // Finds the account's SID with Get-LocalUser, or through Win32_UserAccount when that gives
    // none, and uses it as the key name under ProfileList, where ProfileImagePath holds the
    // folder. Errors are silenced, so an unknown account prints nothing and user_home_dir falls
    // back.
    return ps_utf8_output_prologue() +
           "$ErrorActionPreference = 'SilentlyContinue'; $n = " + ps_literal(username) + "; $sid = $null; "
           "$u = Get-LocalUser -Name $n; if ($u) { $sid = $u.SID.Value }; "
           "if (-not $sid) { $w = Get-CimInstance -ClassName Win32_UserAccount -Filter 'LocalAccount=True' | "
           "Where-Object { $_.Name -eq $n } | Select-Object -First 1; if ($w) { $sid = $w.SID } }; "
           "if ($sid) { $p = (Get-ItemProperty -Path ('Registry::HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\"
           "Windows NT\\CurrentVersion\\ProfileList\\' + $sid)).ProfileImagePath; if ($p) { Write-Output $p } }";
}

std::string user_home_dir(CommandRunner& runner, const std::string& username) {
    const std::string u = trim(username);
    if (u.empty()) return {};
    const std::string fallback = profile_folder_of(u);
    Command c = with_utf8_output(ps_bypass_command(user_home_dir_script(u)));
    c.timeout_s = kHomeDirLookupTimeoutS;
    CommandResult r = runner.run(c);
    if (!r.ok()) return fallback;
    std::string p = trim(r.out);
    while (!p.empty() && p.front() == '"') p.erase(0, 1);
    while (!p.empty() && p.back() == '"') p.pop_back();
    std::error_code ec;
    if (!p.empty() && fs::is_directory(path_from_utf8(host_path(p)), ec)) return p;
    return fallback;
}

}  // namespace zorv
