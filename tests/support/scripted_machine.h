// A CommandRunner that plays a Windows machine's RuneLite processes: it
// answers the census listing, the PID check and taskkill from a table the
// test changes, and records the commands.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/command_runner.h"

namespace zorv::test {

// Holds a process table and answers run() from it, recognising a command by the shape of its
// arguments. run() first calls the matching hook without the lock, then takes the mutex and goes
// through taskkill, census listing and PID check in that order; what fits none of them ends with
// exit code 1. The methods the test calls take the same mutex, so the table may change while
// another thread runs commands. The public flags and hooks are not guarded by it and belong in
// place before such a thread starts.
class ScriptedMachine : public CommandRunner {
public:
    struct Proc {
        long long pid;
        std::string owner;  // "PC\\alice"
        std::string image = "RuneLite.exe";
    };

    // Does not look for a pid already in the table; with duplicates the PID check answers for the
    // one added first, while taskkill and remove() take them all out.
    void add(long long pid, const std::string& owner, const std::string& image = "RuneLite.exe") {
        std::lock_guard<std::mutex> lock(mu_);
        procs_.push_back({pid, owner, image});
    }
    void remove(long long pid) {
        std::lock_guard<std::mutex> lock(mu_);
        procs_.erase(std::remove_if(procs_.begin(), procs_.end(), [&](const Proc& p) { return p.pid == pid; }),
                     procs_.end());
    }
    // Windows names a process's owner by the account's current name.
    void rename_owner(const std::string& from, const std::string& to) {
        std::lock_guard<std::mutex> lock(mu_);
        for (Proc& p : procs_)
            if (p.owner == from) p.owner = to;
    }
    // How many commands other than census listings ran.
    int other_commands() {
        std::lock_guard<std::mutex> lock(mu_);
        return others_;
    }
    // Returns a copy in the order of the kills, so the caller can read it while run() appends
    // more.
    std::vector<long long> killed() {
        std::lock_guard<std::mutex> lock(mu_);
        return killed_;
    }
    int listings() {
        std::lock_guard<std::mutex> lock(mu_);
        return listings_;
    }
    bool fail_listing = false;      // the census listing exits with 1
    // While true, taskkill yields a default CommandResult instead of a started one.
    bool taskkill_unstartable = false;
    // Runs at the start of every census listing (a listing that takes time,
    // a change while it runs).
    std::function<void()> during_listing;
    // Runs at the start of every taskkill (a taskkill that takes time).
    std::function<void()> during_taskkill;

    CommandResult run(const Command& c) override {
        // Only the argument count and the fifth argument are compared, not the program; a listing
        // with its arguments in another order counts as another command.
        const bool listing = c.args.size() == 5 && c.args[4] == "IMAGENAME eq RuneLite.exe";
        // The hooks run before the lock is taken, so they may call add(), remove() or
        // rename_owner(); under the lock that would deadlock, as std::mutex is not recursive.
        if (listing && during_listing) during_listing();
        if (c.program.ends_with("taskkill.exe") && during_taskkill) during_taskkill();
        std::lock_guard<std::mutex> lock(mu_);
        if (!listing) ++others_;
        CommandResult r;
        r.started = true;
        r.exit_code = 0;
        if (c.program.ends_with("taskkill.exe")) {
            // Returns before the pid is recorded or the process removed: killed() and the table
            // stay as they were, though other_commands() has counted the call.
            if (taskkill_unstartable) return CommandResult{};
            // The pid must be the second argument; at() throws when it is absent and stoll() when
            // it is no number.
            long long pid = std::stoll(c.args.at(1));
            killed_.push_back(pid);
            procs_.erase(std::remove_if(procs_.begin(), procs_.end(), [&](const Proc& p) { return p.pid == pid; }),
                         procs_.end());
            return r;
        }
        if (listing) {
            // Counted before the failure check, so listings() includes the failed ones.
            ++listings_;
            if (fail_listing) {
                r.exit_code = 1;
                return r;
            }
            std::string out =
                "\"Image Name\",\"PID\",\"Session Name\",\"Session#\",\"Mem Usage\",\"Status\",\"User Name\","
                "\"CPU Time\",\"Window Title\"\r\n";
            int rows = 0;
            for (const Proc& p : procs_) {
                // A process with another image stays out of the listing but is still found by the
                // PID check, so a pid can be alive without being a RuneLite one.
                if (p.image != "RuneLite.exe") continue;
                out += "\"RuneLite.exe\",\"" + std::to_string(p.pid) + "\",\"Console\",\"1\",\"1,000 K\",\"Running\",\"" +
                       p.owner + "\",\"0:00:01\",\"RuneLite\"\r\n";
                ++rows;
            }
            // With no matching row the header is dropped too and only the INFO line is given.
            r.out = rows ? out : "INFO: No tasks are running which match the specified criteria.\r\n";
            return r;
        }
        if (c.args.size() == 2 && c.args[1].starts_with("PID eq ")) {
            // Skips the 7 characters of "PID eq ": from "PID eq 4312" it reads 4312.
            long long pid = std::stoll(c.args[1].substr(7));
            for (const Proc& p : procs_) {
                if (p.pid != pid) continue;
                // A padded table, not CSV: the image fills 25 columns and the pid is right-aligned
                // in 8, so 4312 gets four spaces before it. The padding count is unsigned, hence a
                // pid may have at most 8 digits.
                r.out = "\r\nImage Name                     PID Session Name        Session#    Mem Usage\r\n"
                        "========================= ======== ================ =========== ============\r\n" +
                        p.image + std::string(p.image.size() < 25 ? 25 - p.image.size() : 0, ' ') + " " +
                        std::string(8 - std::to_string(pid).size(), ' ') + std::to_string(pid) +
                        " Console                    1      1,000 K\r\n";
                return r;
            }
            r.out = "INFO: No tasks are running which match the specified criteria.\r\n";
            return r;
        }
        r.exit_code = 1;
        return r;
    }
    bool start_detached(const Command&, std::string*) override { return false; }

private:
    std::mutex mu_;
    std::vector<Proc> procs_;
    std::vector<long long> killed_;
    int listings_ = 0;
    int others_ = 0;
};

}  // namespace zorv::test
