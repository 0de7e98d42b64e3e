#include "platform/no_follow_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "platform/posix/unique_fd.h"
#include "platform/utf8_path.h"

namespace zorv {

namespace {

using posix::UniqueFd;

std::string why(int err) { return ::strerror(err); }

// The error for a name that cannot be opened without following it.
std::string open_failure(int dir, const std::string& name, const std::string& shown, int err) {
    struct stat st{};
    if ((err == ELOOP || err == ENOTDIR) && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
        return shown + std::string(kIsALink);
    if (err == ENOTDIR) return shown + " is not a folder";
    return "cannot open " + shown + ": " + why(err);
}

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

class PosixFolder final : public NoFollowFolder {
public:
    PosixFolder(UniqueFd fd, std::string shown) : NoFollowFolder(std::move(shown)), fd_(std::move(fd)) {}

    Result<bool> holds(const std::string& name) override {
        struct stat st{};
        if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return false;
            return fail("cannot look at " + shown_of(name) + ": " + why(errno));
        }
        if (S_ISLNK(st.st_mode)) return fail(shown_of(name) + std::string(kIsALink));
        return true;
    }

    Result<std::string> read(const std::string& name, std::size_t limit) override {
        UniqueFd f(::openat(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!f.valid()) return fail(open_failure(fd_.get(), name, shown_of(name), errno));
        std::string text;
        char buf[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(f.get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail("cannot read " + shown_of(name) + ": " + why(errno));
            if (n == 0) return text;
            text.append(buf, static_cast<size_t>(n));
            if (text.size() > limit) return fail(shown_of(name) + " is larger than it can be");
        }
    }

    Status write(const std::string& name, const std::string& bytes) override { return replace(name, bytes, nullptr); }

    Status copy_in(const std::filesystem::path& source, const std::string& name) override {
        UniqueFd src(::open(path_to_utf8(source).c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st{};
        if (!src.valid() || ::fstat(src.get(), &st) != 0)
            return fail("cannot read " + path_to_utf8(source) + ": " + why(errno));
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(src.get(), bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return fail("cannot read " + path_to_utf8(source) + ": " + why(n < 0 ? errno : EIO));
            got += static_cast<size_t>(n);
        }
        return replace(name, bytes, &st.st_mtim);
    }

    Result<std::string> keep_numbered_copy(const std::string& name, const std::string& suffix) override {
        Result<std::string> bytes = read(name, std::size_t{64} << 20);
        if (!bytes) return bytes.error_value();
        for (int n = 1; n <= 100; ++n) {
            const std::string copy = name + suffix + (n > 1 ? "." + std::to_string(n) : "");
            UniqueFd f(::openat(fd_.get(), copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (!f.valid() && errno == EEXIST) continue;
            if (!f.valid() || !write_all(f.get(), *bytes) || ::fsync(f.get()) != 0)
                return fail("cannot write " + shown_of(copy) + ": " + why(errno));
            return copy;
        }
        return fail("too many kept copies of " + shown_of(name));
    }

private:
    // Writes a temporary file (made new, never through a link), gives it
    // mtime when set, flushes it and renames it over name.
    Status replace(const std::string& name, const std::string& bytes, const struct timespec* mtime) {
        Result<bool> there = holds(name);
        if (!there) return there.error_value();
        const std::string tmp = name + ".tmp-" + std::to_string(std::random_device{}());
        UniqueFd f(::openat(fd_.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!f.valid()) return fail("cannot write " + shown_of(name) + ": " + why(errno));
        const struct timespec times[2] = {{0, UTIME_OMIT}, mtime ? *mtime : timespec{0, UTIME_OMIT}};
        bool ok = write_all(f.get(), bytes) && ::futimens(f.get(), times) == 0 && ::fsync(f.get()) == 0;
        const int err = errno;
        f.reset();
        ok = ok && ::renameat(fd_.get(), tmp.c_str(), fd_.get(), name.c_str()) == 0;
        if (!ok) {
            const int e = errno ? errno : err;
            ::unlinkat(fd_.get(), tmp.c_str(), 0);
            return fail("cannot write " + shown_of(name) + ": " + why(e));
        }
        ::fsync(fd_.get());
        return {};
    }

    UniqueFd fd_;
};

}  // namespace

Result<std::unique_ptr<NoFollowFolder>> NoFollowFolder::open(const std::filesystem::path& base, std::string shown_base,
                                                             const std::vector<std::string>& below, bool make) {
    UniqueFd dir(::open(path_to_utf8(base).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return fail("cannot open " + shown_base + ": " + why(errno));
    std::string shown = std::move(shown_base);
    for (const std::string& name : below) {
        shown += "\\" + name;
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        UniqueFd next(::openat(dir.get(), name.c_str(), flags));
        if (!next.valid() && errno == ENOENT && make) {
            if (::mkdirat(dir.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
                return fail("cannot create " + shown + ": " + why(errno));
            next = UniqueFd(::openat(dir.get(), name.c_str(), flags));
        }
        if (!next.valid()) return fail(open_failure(dir.get(), name, shown, errno));
        dir = std::move(next);
    }
    return std::unique_ptr<NoFollowFolder>(new PosixFolder(std::move(dir), std::move(shown)));
}

}  // namespace zorv
