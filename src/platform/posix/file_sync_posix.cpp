#include "platform/file_sync.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace zorv::file_sync {

namespace {

std::string reason(int err) { return std::system_category().message(err); }

// Writes all of bytes, then fsync; the first error's code, or 0.
int write_all_and_sync(int fd, const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        off += static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace

std::string write_new_file(const std::filesystem::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return reason(errno);
    int err = write_all_and_sync(fd, bytes);
    // Some file systems report a full disk only when the file is closed.
    if (::close(fd) != 0 && err == 0) err = errno;
    return err == 0 ? std::string() : reason(err);
}

std::string flush_file(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return reason(errno);
    int err = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    return err == 0 ? std::string() : reason(err);
}

std::string replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return reason(errno);
    // The new name is on the disk once its folder is; a folder that cannot
    // be flushed (some file systems refuse) leaves the rename as it is.
    std::filesystem::path dir = to.parent_path();
    if (dir.empty()) dir = ".";
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return {};
}

}  // namespace zorv::file_sync
