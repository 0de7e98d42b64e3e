// Reading and writing the machine state. Every invocation that reads or
// changes the machine holds an exclusive lock on a lock file in the sandbox
// folder for the whole read-modify-write, and the state file is replaced
// atomically, so concurrent invocations never see or leave half a state.
#pragma once

#include <string>

#include "winsim/machine.h"

namespace winsim {

// The sandbox folder and the files in it.
std::string sandbox_dir();
std::string machine_file();
std::string lock_file();

// Holds the exclusive lock on the sandbox while it lives.
class SandboxLock {
public:
    SandboxLock();  // creates the sandbox folder when needed; throws on failure
    ~SandboxLock();
    SandboxLock(const SandboxLock&) = delete;
    SandboxLock& operator=(const SandboxLock&) = delete;

private:
    int fd_ = -1;
};

// One locked session on the machine: loads it on construction, seeding a new
// machine when there is none; commit() writes it back when it changed. A
// damaged state file is an error (never silently replaced): `winsim reset`
// starts afresh.
class MachineSession {
public:
    MachineSession();
    Machine& machine() { return machine_; }
    void commit();
    bool seeded() const { return seeded_; }

private:
    SandboxLock lock_;
    Machine machine_;
    std::string loaded_;  // the state as read, to tell whether it changed
    bool seeded_ = false;
};

// The text the state file holds for m.
std::string render_machine(const Machine& m);

}  // namespace winsim
