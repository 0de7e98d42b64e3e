/*
 * Reads the small "key: value" text file that plays an installer and answers whether an argument
 * text holds one of its accepted switches. Both the accepted switches and the argument words pass
 * through words_of, so they are split and lower-cased alike before they are compared.
 */
#include "winsim/installer_standin.h"

#include <algorithm>
#include <sstream>

#include "platform/file_io.h"
#include "platform/text.h"

namespace winsim {

namespace {

std::string lower_ascii(std::string s) {
    for (char& c : s) c = zorv::ascii_lower(c);
    return s;
}

std::vector<std::string> words_of(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(lower_ascii(w));
    return out;
}

}  // namespace

// Whole words must match: "/S" meets an accepted "/s", but "/silent=1" does not meet "/silent".
// With an empty accepts list the answer is always false.
bool InstallerStandIn::accepts_any_of(const std::string& argline) const {
    for (const std::string& w : words_of(argline))
        if (std::find(accepts.begin(), accepts.end(), w) != accepts.end()) return true;
    return false;
}

std::optional<InstallerStandIn> read_installer_standin(const std::string& host_file) {
    std::string text;
    if (!zorv::read_file(host_file, text)) return std::nullopt;
    std::istringstream in(text);
    std::string line;
    auto strip_cr = [](std::string& l) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
    };
    if (!std::getline(in, line)) return std::nullopt;
    strip_cr(line);
    if (line != kInstallerStandInHead) return std::nullopt;
    InstallerStandIn s;
    while (std::getline(in, line)) {
        strip_cr(line);
        // The first colon splits the line, so a value may contain more of them. Lines without one
        // and unknown keys are ignored; an empty "installs" or "image" keeps its default.
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = lower_ascii(line.substr(0, colon));
        std::string value = line.substr(colon + 1);
        size_t b = value.find_first_not_of(' ');
        value = b == std::string::npos ? std::string() : value.substr(b);
        if (key == "product") s.product = value;
        else if (key == "accepts") s.accepts = words_of(value);
        else if (key == "installs" && !value.empty()) s.installs = value;
        else if (key == "image" && !value.empty()) s.image = value;
    }
    return s;
}

}  // namespace winsim
