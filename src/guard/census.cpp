#include "guard/census.h"

#include <algorithm>
#include <unordered_map>

#include "core/csv_reader.h"
#include "platform/text.h"
#include "core/system_tools.h"

namespace zorv {

namespace {

constexpr double kCensusTimeoutS = 8.0;
constexpr double kPidCheckTimeoutS = 4.0;
// The CSV listing of tasklist /v has nine columns, with the image name at index 0, the PID at 1
// and the user name at 6.
constexpr size_t kStandardColumnCount = 9;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The white space trim() removes, as far as ASCII goes.
bool is_ascii_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F); }

std::string_view trim_ascii(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_ascii_blank(s[b])) ++b;
    while (e > b && is_ascii_blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// trim() without a copy for ASCII text (the usual case).
std::string trimmed(std::string_view s) { return is_ascii(s) ? std::string(trim_ascii(s)) : trim(s); }

// norm_user(owner) == key, without building the key for ASCII owners.
bool owner_is(std::string_view owner, std::string_view key) {
    // Letters outside ASCII need the full normalisation. The loop below must give the same answer
    // as norm_user for ASCII: "PC\Bob" loses "PC\" and then matches the key "bob".
    if (!is_ascii(owner)) return norm_user(owner) == key;
    std::string_view t = trim_ascii(owner);
    size_t slash = t.find('\\');
    if (slash != std::string_view::npos) t.remove_prefix(slash + 1);
    if (t.size() != key.size()) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != key[i]) return false;
    }
    return true;
}

// A PID cell: trimmed; empty counts as 0; otherwise only decimal digits of a
// value a Windows process id can have. False for anything else.
bool parse_pid_cell(std::string_view cell, Pid* out) {
    const std::string t = trimmed(cell);
    if (t.empty()) {
        *out = 0;
        return true;
    }
    // The largest 32-bit id, 4294967295, has ten digits; the limit also keeps v far from
    // overflowing in the loop.
    if (t.size() > 10) return false;
    Pid v = 0;
    for (char c : t) {
        if (!is_ascii_digit(c)) return false;
        v = v * 10 + (c - '0');
    }
    if (v > 0xFFFFFFFFLL) return false;
    *out = v;
    return true;
}

// Trimmed and lower-cased, as the census compares image names. ASCII cells
// (all real image names) take the short road.
bool is_runelite_image(std::string_view cell) {
    static constexpr std::string_view kImage = "runelite.exe";
    if (!is_ascii(cell)) return to_lower(trim(cell)) == kImage;
    std::string_view t = trim_ascii(cell);
    if (t.size() != kImage.size()) return false;
    for (size_t i = 0; i < kImage.size(); ++i) {
        char c = t[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kImage[i]) return false;
    }
    return true;
}

const std::string kEmpty;

// A negative index means the column was not found; that and a row too short both read as an empty
// cell.
const std::string& cell_at(const std::vector<std::string>& row, int index) {
    return index >= 0 && static_cast<size_t>(index) < row.size() ? row[static_cast<size_t>(index)] : kEmpty;
}

template <class Fn>
void for_each_runelite_row(std::string_view listing, Fn&& fn) {
    // The first row is taken as the header and decides which columns are read. Rows with another
    // image, an unreadable PID or PID 0 are skipped without ending the walk. The owner passed to
    // fn refers into row, which the next read reuses, so fn must copy what it wants to keep.
    CsvReader reader(listing);
    std::vector<std::string> row;
    if (!reader.next_row(row)) return;
    const ListingColumns cols = find_listing_columns(row);
    while (reader.next_row(row)) {
        if (!is_runelite_image(cell_at(row, cols.image))) continue;
        Pid pid = 0;
        if (!parse_pid_cell(cell_at(row, cols.pid), &pid) || pid == 0) continue;
        fn(cell_at(row, cols.user), pid);
    }
}

// A command's identity for sharing: program, arguments and time-out.
std::string command_key(const Command& c) {
    std::string k = c.program;
    for (const std::string& a : c.args) {
        // The zero byte keeps the arguments apart: without it {"a", "bc"} and {"ab", "c"} would
        // give the same key.
        k += '\0';
        k += a;
    }
    k += '\0';
    k += c.timeout_s ? std::to_string(*c.timeout_s) : "-";
    return k;
}

// Advances i over n code points of UTF-8 text (fewer at its end).
size_t skip_chars(std::string_view s, size_t i, size_t n) {
    // One step passes a lead byte and then its continuation bytes, so a two-byte letter counts as
    // one character.
    while (n-- > 0 && i < s.size()) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

}  // namespace

// Tells whether a key can stand as a single path component: separators, the colon of a drive or
// stream, control characters and the two directory names are refused. Bytes of non-ASCII letters
// pass.
bool is_plain_file_name(std::string_view key) {
    if (key.empty() || key == "." || key == "..") return false;
    for (char c : key) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '/' || c == ':' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

// Matches the header by its English titles, whatever their order or case; of two equal titles the
// first one wins.
ListingColumns find_listing_columns(const std::vector<std::string>& header) {
    ListingColumns cols;
    for (size_t i = 0; i < header.size(); ++i) {
        const std::string name = to_lower(trim(header[i]));
        const int at = static_cast<int>(i);
        if (cols.image < 0 && name == "image name") cols.image = at;
        if (cols.pid < 0 && name == "pid") cols.pid = at;
        if (cols.user < 0 && name == "user name") cols.user = at;
    }
    // Windows in another language translates the titles, so a header of the standard width is read
    // by position. With any other width a column not found stays unset, and without an image
    // column no row matches.
    if (!cols.complete() && header.size() == kStandardColumnCount) cols = {0, 1, 6};
    return cols;
}

std::vector<RuneliteRow> parse_runelite_rows(std::string_view listing) {
    std::vector<RuneliteRow> rows;
    for_each_runelite_row(listing, [&](const std::string& owner, Pid pid) { rows.push_back({norm_user(owner), pid}); });
    return rows;
}

// user_key must already have gone through norm_user; owner_is normalises only the owner's side.
std::vector<Pid> parse_runelite_pids(std::string_view listing, std::string_view user_key) {
    std::vector<Pid> pids;
    for_each_runelite_row(listing, [&](const std::string& owner, Pid pid) {
        if (owner_is(owner, user_key)) pids.push_back(pid);
    });
    return pids;
}

// Owners keep the order in which they first appear: bob 10, amy 20, bob 30 gives bob with 10 and
// 30, then amy with 20.
std::vector<std::pair<std::string, std::vector<Pid>>> runelite_pids_by_owner(std::string_view listing) {
    std::vector<std::pair<std::string, std::vector<Pid>>> owners;
    std::unordered_map<std::string, size_t> index;  // owner key -> its place in owners
    for (RuneliteRow& row : parse_runelite_rows(listing)) {
        // try_emplace stores its own copy of the key, so row.owner may still be moved from on the
        // next line.
        auto [it, added] = index.try_emplace(row.owner, owners.size());
        if (added) owners.push_back({std::move(row.owner), {row.pid}});
        else owners[it->second].second.push_back(row.pid);
    }
    return owners;
}

// An empty result can also come from a census that failed; taken tells the two apart.
std::vector<Pid> RuneliteCensus::pids_of(std::string_view user) const {
    const std::string key = norm_user(user);
    for (const auto& [owner, pids] : owners)
        if (owner == key) return pids;
    return {};
}

// Reads the plain table, not CSV. With a first "=" run of 25, the first 25 characters of a row are
// the image cell and the next word is the PID. Lines before the rule are ignored, so a message
// without a table gives false.
bool pid_listing_shows_runelite(std::string_view listing, Pid pid) {
    if (pid <= 0) return false;
    const std::string want = std::to_string(pid);
    // The table's columns are read off its rule line of "=" runs; the image
    // column is as wide as the first run, the PID follows it.
    size_t image_width = 0;
    bool after_rule = false;
    size_t pos = 0;
    while (pos < listing.size()) {
        size_t end = listing.find('\n', pos);
        if (end == std::string_view::npos) end = listing.size();
        std::string_view line = listing.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!after_rule) {
            if (!line.empty() && line.front() == '=') {
                // A rule line without a space makes find return npos, which min cuts down to the
                // line's length.
                image_width = std::min(line.find(' '), line.size());
                after_rule = true;
            }
            continue;
        }
        // The width is counted in characters, not bytes, because a non-ASCII image name takes more
        // bytes than columns.
        size_t cut = skip_chars(line, 0, image_width);
        std::string_view rest = line.substr(cut);
        size_t b = rest.find_first_not_of(' ');
        if (b == std::string_view::npos) continue;
        size_t e = rest.find(' ', b);
        std::string_view pid_text = rest.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
        // The whole word is compared, so 123 does not match a row with PID 1234.
        if (pid_text == want && is_runelite_image(line.substr(0, cut))) return true;
    }
    return false;
}

// The owner names must keep every character (an Arabic account name has no
// form in the OEM code page), so the listing runs in a UTF-8 console.
Command ProcessCensus::census_command() {
    Command c = with_utf8_console(system_tool_command("tasklist.exe", {"/v", "/fo", "csv", "/fi", "IMAGENAME eq RuneLite.exe"}));
    c.timeout_s = kCensusTimeoutS;
    return c;
}

Command ProcessCensus::pid_command(Pid pid) {
    Command c = system_tool_command("tasklist.exe", {"/FI", "PID eq " + std::to_string(pid)});
    c.timeout_s = kPidCheckTimeoutS;
    return c;
}

CommandResult ProcessCensus::run_shared(const Command& cmd, bool join_running) {
    const std::string key = command_key(cmd);
    std::promise<CommandResult> promise;
    std::shared_future<CommandResult> shared;
    long long mine = 0;  // the serial of our entry in in_flight_, 0 for none
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = sharing_ ? in_flight_.find(key) : in_flight_.end();
        if (it != in_flight_.end() && join_running) {
            shared = it->second.result;
            ++waiting_;
        } else {
            // A listing of our own replaces a running one as the one later
            // callers share: its rows are the newer.
            ++started_;
            if (sharing_) {
                mine = started_;
                in_flight_[key] = InFlight{mine, promise.get_future().share()};
            }
        }
    }
    if (shared.valid()) {
        CommandResult r = shared.get();
        std::lock_guard<std::mutex> lock(mu_);
        --waiting_;
        return r;
    }

    CommandResult r = runner_.run(cmd);
    if (mine) {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = in_flight_.find(key);
        if (it != in_flight_.end() && it->second.serial == mine) in_flight_.erase(it);
    }
    promise.set_value(r);
    return r;
}

// Affects calls that start afterwards; a listing already published still serves its waiters and
// removes its own entry.
void ProcessCensus::set_sharing(bool on) {
    std::lock_guard<std::mutex> lock(mu_);
    sharing_ = on;
}

int ProcessCensus::callers_waiting() const {
    std::lock_guard<std::mutex> lock(mu_);
    return waiting_;
}

long long ProcessCensus::listings_started() const {
    std::lock_guard<std::mutex> lock(mu_);
    return started_;
}

std::vector<Pid> ProcessCensus::list_runelite_pids_for_user(std::string_view username) {
    CommandResult r = run_shared(census_command());
    if (!r.ok()) return {};
    return parse_runelite_pids(r.out, norm_user(username));
}

bool ProcessCensus::runelite_running_for_user(std::string_view user) {
    return !list_runelite_pids_for_user(user).empty();
}

RuneliteCensus ProcessCensus::take_census(bool join_running) {
    RuneliteCensus census;
    CommandResult r = run_shared(census_command(), join_running);
    if (!r.ok()) return census;
    census.owners = zorv::runelite_pids_by_owner(r.out);
    census.taken = true;
    return census;
}

bool ProcessCensus::pid_exists(Pid pid) {
    if (pid <= 0) return false;
    CommandResult r = run_shared(pid_command(pid));
    return r.ok() && r.out.find(std::to_string(pid)) != std::string::npos;
}

bool ProcessCensus::pid_is_runelite(Pid pid) {
    if (pid <= 0) return false;
    CommandResult r = run_shared(pid_command(pid));
    return r.ok() && pid_listing_shows_runelite(r.out, pid);
}

}  // namespace zorv
