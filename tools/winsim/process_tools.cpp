/*
 * Builds the answers of two simulated Windows commands from the machine's process table.
 * run_tasklist parses its switches, gathers one Row per process, keeps the rows that pass every
 * filter and renders them as a padded table or as CSV. run_taskkill ends processes by PID or by
 * image name and collects one message per outcome. Both use text_matches for image names, so case
 * and a trailing star mean the same when listing and when killing.
 */
#include "winsim/process_tools.h"

#include <algorithm>
#include <optional>

#include "winsim/process_table.h"

namespace winsim {

namespace {

// One process before formatting. The defaults are what shows when a builder leaves a field alone:
// host_row, for instance, keeps status "Unknown" and title "N/A".
struct Row {
    std::string image;
    long long pid = 0;
    std::string session = "Console";
    int session_no = 1;
    long long mem_kib = 0;
    std::string status = "Unknown";
    std::string user;  // "MACHINE\name", "NT AUTHORITY\SYSTEM"
    long long cpu_s = 0;
    std::string title = "N/A";
};

std::string lower(const std::string& s) { return fold_name(s); }

// "1234567" -> "1,234,567 K"
std::string mem_text(long long kib) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // in "1234567" at i = 1 (six left) and i = 4 (three left). The test on i keeps "123456" from
    // starting with a comma.
    std::string digits = std::to_string(kib);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out + " K";
}

// Hours are neither padded nor wrapped into days: 3725 s gives "1:02:05" and 90000 s gives
// "25:00:00".
std::string cpu_text(long long s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return buf;
}

// run_tasklist puts this row first in its list, so a listing without filters is never empty and
// "PID eq 0" finds its row without asking the host.
Row idle_row() {
    Row r;
    r.image = "System Idle Process";
    r.pid = 0;
    r.session = "Services";
    r.session_no = 0;
    r.mem_kib = 8;
    r.user = "NT AUTHORITY\\SYSTEM";
    return r;
}

// The PID shown is the table's own, while memory and CPU time are measured on the host process
// behind it; the two numbers must not be swapped.
Row client_row(const Machine& m, const SimProcess& p) {
    Row r;
    r.image = p.image;
    r.pid = p.pid;
    r.mem_kib = host_process_rss_kib(p.host_pid);
    r.status = p.window_title == "N/A" ? "Unknown" : "Running";
    r.user = m.name + "\\" + p.user;
    r.cpu_s = host_process_cpu_seconds(p.host_pid);
    r.title = p.window_title;
    return r;
}

// A host process outside the table, for `PID eq n`: it runs as the
// machine's administrator.
std::optional<Row> host_row(const Machine& m, long long pid) {
    if (!host_process_start(pid)) return std::nullopt;
    Row r;
    r.image = host_process_name(pid) + ".exe";
    r.pid = pid;
    r.mem_kib = host_process_rss_kib(pid);
    const User* admin = m.administrator();
    // The machine may have no administrator, in which case the pointer is null and a fixed name is
    // used.
    r.user = m.name + "\\" + (admin ? admin->name : std::string("Admin"));
    r.cpu_s = host_process_cpu_seconds(pid);
    return r;
}

// ---- filters -----------------------------------------------------------------

enum class Op { Eq, Ne, Gt, Lt, Ge, Le };

// One parsed /fi condition. parse_filter leaves the name in lower case and the value non-empty;
// for "pid" the value is one to ten digits, which matches and run_tasklist rely on when they
// convert it.
struct Filter {
    std::string name;  // "imagename", "pid", "username", "windowtitle", "status"
    Op op = Op::Eq;
    std::string value;
};

// For "IMAGENAME eq RuneLite.exe" a = 0, b = 9, c = 10 and d = 12, so the value starts at 13. Only
// the first two words are split off, which lets a window title contain blanks.
std::optional<Filter> parse_filter(const std::string& text) {
    // "NAME op value": the value is the rest after the operator and one blank.
    size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos) return std::nullopt;
    size_t b = text.find(' ', a);
    if (b == std::string::npos) return std::nullopt;
    size_t c = text.find_first_not_of(' ', b);
    if (c == std::string::npos) return std::nullopt;
    size_t d = text.find(' ', c);
    if (d == std::string::npos) return std::nullopt;
    Filter f;
    f.name = lower(text.substr(a, b - a));
    std::string op = lower(text.substr(c, d - c));
    f.value = text.substr(d + 1);
    while (!f.value.empty() && f.value.front() == ' ') f.value.erase(0, 1);
    while (!f.value.empty() && f.value.back() == ' ') f.value.pop_back();
    static const std::pair<const char*, Op> kOps[] = {{"eq", Op::Eq}, {"ne", Op::Ne}, {"gt", Op::Gt},
                                                      {"lt", Op::Lt}, {"ge", Op::Ge}, {"le", Op::Le}};
    bool known_op = false;
    for (auto [n, o] : kOps)
        if (op == n) f.op = o, known_op = true;
    if (!known_op || f.value.empty()) return std::nullopt;
    const bool text_field =
        f.name == "imagename" || f.name == "username" || f.name == "windowtitle" || f.name == "status";
    // Text has no order here: matches treats every operator but ne as equality for text, so gt or
    // le must be turned away at this point.
    if (text_field && f.op != Op::Eq && f.op != Op::Ne) return std::nullopt;
    if (f.name == "pid") {
        // Ten digits at most keep std::stoll within long long, and the digit test also refuses
        // signs and a trailing star.
        if (!std::all_of(f.value.begin(), f.value.end(), [](char ch) { return ch >= '0' && ch <= '9'; }) ||
            f.value.size() > 10)
            return std::nullopt;
    } else if (!text_field) {
        return std::nullopt;
    }
    return f;
}

// Text filters compare without regard to case; a trailing "*" matches any rest.
bool text_matches(const std::string& have, const std::string& want) {
    std::string h = lower(have), w = lower(want);
    // With "rune*" only the first four characters are compared, so "RuneLite.exe" matches. A lone
    // "*" matches everything, and a star anywhere else is an ordinary character.
    if (!w.empty() && w.back() == '*') {
        w.pop_back();
        return h.compare(0, w.size(), w) == 0;
    }
    return h == w;
}

bool matches(const Row& r, const Filter& f) {
    bool hit = false;
    if (f.name == "pid") {
        long long v = std::stoll(f.value);
        // Each operator returns from its own case, so a PID filter never reaches the text
        // comparisons or the negation at the end.
        switch (f.op) {
            case Op::Eq: return r.pid == v;
            case Op::Ne: return r.pid != v;
            case Op::Gt: return r.pid > v;
            case Op::Lt: return r.pid < v;
            case Op::Ge: return r.pid >= v;
            case Op::Le: return r.pid <= v;
        }
    }
    if (f.name == "imagename") hit = text_matches(r.image, f.value);
    else if (f.name == "windowtitle") hit = text_matches(r.title, f.value);
    else if (f.name == "status") hit = text_matches(r.status, f.value);
    else if (f.name == "username") {
        // "name" matches the part after the backslash; "DOMAIN\name" the whole.
        size_t slash = r.user.find('\\');
        // For the user "PC\bob" the values "bob", "bo*" and "pc\bob" all match. A value that holds
        // a backslash is compared with the whole name only.
        hit = text_matches(r.user, f.value) ||
              (f.value.find('\\') == std::string::npos && slash != std::string::npos &&
               text_matches(r.user.substr(slash + 1), f.value));
    }
    // The negation comes after both user name forms were tried, so "username ne bob" drops
    // "PC\bob" as well.
    return f.op == Op::Ne ? !hit : hit;
}

// ---- output ------------------------------------------------------------------

std::string csv_cell(const std::string& s) {
    // Every cell is quoted, numbers too, so the commas from mem_text stay inside their cell. A
    // quote in the text is doubled: a"b becomes "a""b".
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The order must stay that of kHeader, kWidths and kRight. The short listing is the first five
// columns, and render reads five or nine cells by the same verbose flag.
std::vector<std::string> cells_of(const Row& r, bool verbose) {
    std::vector<std::string> c = {r.image, std::to_string(r.pid), r.session, std::to_string(r.session_no),
                                  mem_text(r.mem_kib)};
    if (verbose) {
        c.push_back(r.status);
        c.push_back(r.user);
        c.push_back(cpu_text(r.cpu_s));
        c.push_back(r.title);
    }
    return c;
}

const std::vector<std::string> kHeader = {"Image Name", "PID",       "Session Name", "Session#",    "Mem Usage",
                                          "Status",     "User Name", "CPU Time",     "Window Title"};
// Table column widths and which are right-aligned.
constexpr size_t kWidths[] = {25, 8, 16, 11, 12, 15, 50, 12, 72};
constexpr bool kRight[] = {false, true, false, true, true, false, false, true, false};

// Cuts to at most n characters (UTF-8 aware) and pads with blanks.
std::string fit(const std::string& s, size_t n, bool right) {
    // A lead byte and its continuation bytes (10xxxxxx) advance chars once, so the cut never
    // splits a character. As chars stays at or below n, the padding length cannot wrap around.
    size_t i = 0, chars = 0;
    while (i < s.size() && chars < n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++chars;
    }
    std::string cut = s.substr(0, i);
    std::string pad(n - chars, ' ');
    return right ? pad + cut : cut + pad;
}

std::string render(const std::vector<Row>& rows, bool verbose, const std::string& format, bool header) {
    const size_t ncols = verbose ? 9 : 5;
    std::string out;
    if (format == "csv") {
        auto line = [&](const std::vector<std::string>& cells) {
            for (size_t i = 0; i < ncols; ++i) {
                if (i) out += ',';
                out += csv_cell(cells[i]);
            }
            out += "\r\n";
        };
        // kHeader has nine names in either mode; the line stops at ncols.
        if (header) line(kHeader);
        for (const Row& r : rows) line(cells_of(r, verbose));
        return out;
    }
    // table
    auto line = [&](const std::vector<std::string>& cells, bool is_header) {
        std::string l;
        for (size_t i = 0; i < ncols; ++i) {
            if (i) l += ' ';
            // The header's index list names the same columns as the true entries of kRight. Change
            // both together, or headings and values no longer line up.
            l += fit(cells[i], kWidths[i], is_header ? (i == 1 || i == 3 || i == 4 || i == 7) : kRight[i]);
        }
        while (!l.empty() && l.back() == ' ') l.pop_back();
        out += l + "\r\n";
    };
    // The table starts with an empty line even under /nh; CSV output has none.
    out += "\r\n";
    if (header) {
        line(kHeader, true);
        std::string rule;
        for (size_t i = 0; i < ncols; ++i) {
            if (i) rule += ' ';
            rule += std::string(kWidths[i], '=');
        }
        out += rule + "\r\n";
    }
    for (const Row& r : rows) line(cells_of(r, verbose), false);
    return out;
}

ToolResult invalid_argument(const std::string& arg) {
    return ToolResult::failure("ERROR: Invalid argument/option - '" + arg +
                               "'.\r\nType \"TASKLIST /?\" for usage.\r\n");
}

}  // namespace

ToolResult run_tasklist(const std::vector<std::string>& args, const Machine& m) {
    bool verbose = false, header = true;
    std::string format = "table";
    std::vector<Filter> filters;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string a = lower(args[i]);
        if (a == "/v") {
            verbose = true;
        } else if (a == "/nh") {
            header = false;
        } else if (a == "/fo") {
            // The index has already moved past the end here, so args[i - 1] is the switch that
            // lacks its value.
            if (++i >= args.size()) return invalid_argument(args[i - 1]);
            format = lower(args[i]);
            if (format == "list") return ToolResult::failure("winsim: tasklist /fo list is not simulated\r\n");
            if (format != "table" && format != "csv")
                return ToolResult::failure("ERROR: Invalid value '" + args[i] + "' for '/fo' option.\r\n");
        } else if (a == "/fi") {
            if (++i >= args.size()) return invalid_argument(args[i - 1]);
            auto f = parse_filter(args[i]);
            if (!f) return ToolResult::failure("ERROR: The search filter cannot be recognized.\r\n");
            filters.push_back(*f);
        } else {
            return invalid_argument(args[i]);
        }
    }
    std::vector<Row> rows{idle_row()};
    for (const SimProcess& p : live_processes(m)) rows.push_back(client_row(m, p));
    // A live host process that is not in the table answers a PID filter.
    for (const Filter& f : filters) {
        if (f.name != "pid" || f.op != Op::Eq) continue;
        long long pid = std::stoll(f.value);
        // Rows added for earlier filters are searched too, so giving the same PID filter twice
        // adds one row.
        bool listed = std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.pid == pid; });
        if (!listed)
            if (auto r = host_row(m, pid)) rows.push_back(*r);
    }
    // Filters combine with "and". A host row added above must still pass the others, so "PID eq 5"
    // with "PID eq 6" keeps nothing.
    std::vector<Row> kept;
    for (const Row& r : rows)
        if (std::all_of(filters.begin(), filters.end(), [&](const Filter& f) { return matches(r, f); }))
            kept.push_back(r);
    // No match is not a failure: the exit code is 0 and the notice replaces the whole listing,
    // header included.
    if (kept.empty()) return {0, kNoTasksLine, {}};
    return {0, render(kept, verbose, format, header), {}};
}

std::string runelite_verbose_listing(const Machine& m) {
    // With no such process the result is kNoTasksLine rather than CSV, which a caller has to tell
    // apart.
    return run_tasklist({"/v", "/fo", "csv", "/fi", "IMAGENAME eq RuneLite.exe"}, m).out;
}

// All arguments are read before anything is ended, so a bad switch leaves every process running.
// /f and /t are accepted without effect.
ToolResult run_taskkill(const std::vector<std::string>& args, Machine& m) {
    std::vector<std::string> pids, images;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string a = lower(args[i]);
        if (a == "/f" || a == "/t") continue;
        // A /pid or /im in last place has no value and falls through to the invalid argument
        // error.
        if ((a == "/pid" || a == "/im") && i + 1 < args.size()) {
            (a == "/pid" ? pids : images).push_back(args[++i]);
            continue;
        }
        return ToolResult::failure("ERROR: Invalid argument/option - '" + args[i] +
                                   "'.\r\nType \"TASKKILL /?\" for usage.\r\n");
    }
    if (pids.empty() && images.empty())
        return ToolResult::failure("ERROR: Invalid syntax. Neither /FI nor /PID nor /IM were specified.\r\n"
                                   "Type \"TASKKILL /?\" for usage.\r\n");
    ToolResult r;
    bool any_failed = false;
    for (const std::string& text : pids) {
        bool digits = !text.empty() && text.size() <= 10 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        // The -1 is never looked up, since both calls below are guarded by digits; text such as
        // "12x" is reported as not found.
        long long pid = digits ? std::stoll(text) : -1;
        // The table is tried first. Only a PID that could not be ended there is checked against
        // the host, which decides between "Access is denied" and "not found".
        if (digits && end_process(m, pid)) {
            r.out += "SUCCESS: The process with PID " + text + " has been terminated.\r\n";
        } else if (digits && host_process_start(pid)) {
            // A host process outside the sandbox is never touched.
            r.err += "ERROR: The process with PID " + text + " could not be terminated.\r\nReason: Access is denied.\r\n";
            any_failed = true;
        } else {
            r.err += "ERROR: The process \"" + text + "\" not found.\r\n";
            any_failed = true;
        }
    }
    for (const std::string& image : images) {
        bool found = false;
        for (const SimProcess& p : live_processes(m)) {
            if (!text_matches(p.image, image)) continue;
            // Only a successful end counts as found, so one image name can yield several success
            // lines, or the error if none was ended.
            if (end_process(m, p.pid)) {
                found = true;
                r.out += "SUCCESS: The process \"" + p.image + "\" with PID " + std::to_string(p.pid) +
                         " has been terminated.\r\n";
            }
        }
        if (!found) {
            r.err += "ERROR: The process \"" + image + "\" not found.\r\n";
            any_failed = true;
        }
    }
    // One failure is enough for 128, even when other processes were ended; their success lines
    // remain in out.
    r.exit_code = any_failed ? 128 : 0;
    return r;
}

}  // namespace winsim
