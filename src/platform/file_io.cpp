#include "platform/file_io.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/utf8_path.h"

namespace zorv {

void write_file_atomically(const std::filesystem::path& path, const std::string& bytes) {
    namespace fs = std::filesystem;
    std::random_device rd;
    fs::path tmp = path;
    tmp += ".tmp-" + std::to_string(rd());
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) throw std::runtime_error("cannot write " + path_to_utf8(tmp));
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        f.flush();
        if (!f) {
            f.close();
            std::error_code ec;
            fs::remove(tmp, ec);
            throw std::runtime_error("cannot write " + path_to_utf8(tmp));
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw std::runtime_error("cannot replace " + path_to_utf8(path) + ": " + ec.message());
    }
}

void copy_file_atomically(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    std::random_device rd;
    fs::path tmp = to;
    tmp += ".tmp-" + std::to_string(rd());
    std::error_code ec;
    auto fail = [&](const std::string& what) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw std::runtime_error(what + ": " + ec.message());
    };
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) fail("cannot copy " + path_to_utf8(from) + " to " + path_to_utf8(tmp));
    fs::file_time_type when = fs::last_write_time(from, ec);
    if (!ec) fs::last_write_time(tmp, when, ec);
    if (ec) fail("cannot give " + path_to_utf8(tmp) + " the time of " + path_to_utf8(from));
    fs::rename(tmp, to, ec);
    if (ec) fail("cannot replace " + path_to_utf8(to));
}

bool read_file(const std::filesystem::path& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    if (f.bad()) return false;
    out = ss.str();
    return true;
}

}  // namespace zorv
