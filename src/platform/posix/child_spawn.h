// Starting a child process with clone(CLONE_VM | CLONE_VFORK)/exec (fork for
// a detached start): no shell, separate arguments, exec failures reported
// back to the parent through a close-on-exec pipe.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zorv::posix {

// Descriptors that become the child's 0, 1 and 2. All of them must be valid;
// the caller keeps them open and close-on-exec (dup2 clears the flag on the
// child's copy only).
struct ChildStdio {
    int in = -1;
    int out = -1;
    int err = -1;
};

enum class SpawnMode {
    // A direct child, leader of a new process group (pgid == pid), so the
    // group can be killed as a whole. The caller reaps it.
    OwnGroup,
    // A grandchild in a new session whose parent has already exited, so it is
    // never a zombie of ours. The returned pid is 0 on success.
    Detached,
};

struct SpawnResult {
    pid_t pid = -1;
    std::string error;  // set when the program could not be started
    bool ok() const { return error.empty(); }
};

// Runs `program` (searched in PATH unless it holds a '/') with argv
// {program, args...}. Returns after the exec has succeeded or failed.
SpawnResult spawn_child(const std::string& program, const std::vector<std::string>& args, const ChildStdio& io,
                        SpawnMode mode);

}  // namespace zorv::posix
