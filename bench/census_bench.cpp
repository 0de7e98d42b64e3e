// The census's own costs: parsing a 500-row verbose listing (goal: under
// 0.2 ms), one guard tick of one account and one tick of every guarded
// account (5, 20, 50), with the listing itself excluded (the runner answers
// from memory). What the listings cost as processes is measured in the
// sandbox by scripts/measure_guard_load.sh.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "guard/census.h"
#include "guard/guard_loop.h"

namespace {

using namespace zorv;

std::string verbose_listing(int rows) {
    std::string s =
        "\"Image Name\",\"PID\",\"Session Name\",\"Session#\",\"Mem Usage\",\"Status\",\"User Name\",\"CPU "
        "Time\",\"Window Title\"\r\n";
    for (int i = 0; i < rows; ++i)
        s += "\"RuneLite.exe\",\"" + std::to_string(10000 + i * 4) + "\",\"Console\",\"1\",\"" +
             std::to_string(300 + i % 200) + ",512 K\",\"Running\",\"DESKTOP-7\\account" + std::to_string(i) +
             "\",\"0:0" + std::to_string(i % 10) + ":12\",\"RuneLite - Player " + std::to_string(i) +
             ", \"\"quoted\"\" title\"\r\n";
    return s;
}

void BM_ParseVerboseListing500(benchmark::State& state) {
    const std::string listing = verbose_listing(500);
    const std::string key = norm_user("account7");
    for (auto _ : state) {
        auto pids = parse_runelite_pids(listing, key);
        benchmark::DoNotOptimize(pids);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * listing.size()));
}
BENCHMARK(BM_ParseVerboseListing500)->Unit(benchmark::kMicrosecond);

// Answers the census and PID checks from memory.
class MemoryRunner : public CommandRunner {
public:
    explicit MemoryRunner(std::string listing) : listing_(std::move(listing)) {}
    CommandResult run(const Command& c) override {
        CommandResult r;
        r.started = true;
        r.exit_code = 0;
        if (c.args.size() == 5) r.out = listing_;
        else if (c.args.size() == 2)
            r.out = "\r\nImage Name                     PID Session Name        Session#    Mem Usage\r\n"
                    "========================= ======== ================ =========== ============\r\n"
                    "RuneLite.exe                 10028 Console                    1    400,000 K\r\n";
        return r;
    }
    bool start_detached(const Command&, std::string*) override { return false; }

private:
    std::string listing_;
};

class StillClock : public Clock {
public:
    double now() override { return t += 5; }
    void sleep(double) override {}
    double t = 1e9;
};

// A settled account with one client (the common tick): census, lock read,
// existence check, nothing killed.
void BM_GuardTickListingExcluded(benchmark::State& state) {
    auto dir = std::filesystem::temp_directory_path() / ("zorv-bench-" + std::to_string(std::random_device{}()));
    StillClock clock;
    auto runner = std::make_shared<MemoryRunner>(verbose_listing(static_cast<int>(state.range(0))));
    {
        GuardSystem g(runner, clock, "", {}, [&] { return dir.string(); });
        g.locks.write_sticky_lock("account7", 10028);
        g.guard.enforce_single_runelite("account7");  // settle starts
        for (auto _ : state) g.guard.enforce_single_runelite("account7");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_GuardTickListingExcluded)->Arg(8)->Arg(500)->Unit(benchmark::kMicrosecond);

// The shared tick with N settled accounts, one client each: one listing
// parsed, every account's lock read and checked against it, nothing killed.
void BM_SharedTickListingExcluded(benchmark::State& state) {
    const int accounts = static_cast<int>(state.range(0));
    auto dir = std::filesystem::temp_directory_path() / ("zorv-bench-" + std::to_string(std::random_device{}()));
    StillClock clock;
    auto runner = std::make_shared<MemoryRunner>(verbose_listing(accounts));
    {
        GuardSystem g(runner, clock, "", {}, [&] { return dir.string(); });
        g.guard.run_tick();  // adopts every account
        g.guard.run_tick();  // settles them
        for (auto _ : state) g.guard.run_tick();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_SharedTickListingExcluded)->Arg(5)->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
