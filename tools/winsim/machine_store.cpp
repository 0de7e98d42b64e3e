/*
 * Keeps the machine state in a file and lets one process at a time work on it. A session takes the
 * lock, loads or seeds the machine, hands it out for changes and writes it in commit; changes not
 * committed end with the session. The lock member is declared before the machine, so it is held
 * before the file is read and until the session is gone.
 */
#include "winsim/machine_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/file_io.h"
#include "core/json_read.h"
#include "platform/win_paths.h"
#include "core/json_form.h"
#include "winsim/process_table.h"
#include "winsim/seed.h"

namespace winsim {

namespace fs = std::filesystem;

std::string sandbox_dir() { return zorv::sandbox_root(); }
std::string machine_file() { return (fs::path(sandbox_dir()) / "machine.json").string(); }
std::string lock_file() { return (fs::path(sandbox_dir()) / "machine.lock").string(); }

SandboxLock::SandboxLock() {
    std::error_code ec;
    fs::create_directories(sandbox_dir(), ec);
    if (ec) throw std::runtime_error("cannot create the sandbox folder " + sandbox_dir() + ": " + ec.message());
    // The lock has its own file because saving replaces machine.json, and a lock on a replaced
    // file would not keep out those who open the new one. O_CLOEXEC keeps a program started
    // meanwhile from inheriting the lock.
    fd_ = ::open(lock_file().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw std::runtime_error("cannot open " + lock_file() + ": " + std::strerror(errno));
    // flock waits for the holder, even one in the same process, so a session opened inside another
    // would wait for ever.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // Saved first because close may change errno. The close is needed here, as the destructor
        // does not run when the constructor throws.
        int e = errno;
        ::close(fd_);
        throw std::runtime_error("cannot lock " + lock_file() + ": " + std::strerror(e));
    }
}

SandboxLock::~SandboxLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

std::string render_machine(const Machine& m) {
    return to_json(m).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

namespace {

// The sandbox's own way to fail is an exception, which its commands report.
void save_machine_file(const std::string& text) {
    if (zorv::Status saved = zorv::save_file_atomically(machine_file(), text); !saved)
        throw std::runtime_error(zorv::cannot_write_text(machine_file(), saved.error()));
}

}  // namespace

MachineSession::MachineSession() {
    std::string text;
    if (!fs::exists(machine_file())) {
        machine_ = seed_machine();
        seeded_ = true;
        save_machine_file(render_machine(machine_));
        loaded_ = render_machine(machine_);
        return;
    }
    if (!zorv::read_file(machine_file(), text)) throw std::runtime_error("cannot read " + machine_file());
    std::optional<ojson> doc = zorv::parse_json_bounded(text);
    if (!doc)
        throw std::runtime_error("the machine state " + machine_file() +
                                 " is not valid JSON; `winsim reset` starts a fresh machine");
    try {
        machine_ = machine_from_json(*doc);
    } catch (const std::exception& e) {
        throw std::runtime_error("the machine state " + machine_file() + " is damaged (" + e.what() +
                                 "); `winsim reset` starts a fresh machine");
    }
    // Rendered again rather than kept as read, so different spacing or a missing optional key in
    // the file does not count as a change.
    loaded_ = render_machine(machine_);
}

void MachineSession::commit() {
    remember_owner_names(machine_);
    std::string now = render_machine(machine_);
    if (now == loaded_) return;
    save_machine_file(now);
    // Reached only when the save succeeded, so a commit that threw can be tried again.
    loaded_ = std::move(now);
}

}  // namespace winsim
