// The census: the row rules, translated listings, the shared listing, time-outs and failures.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "guard/census.h"
#include "support/fake_runner.h"
#include "support/temp_dir.h"

namespace zorv {
namespace {

using test::FakeRunner;

// Checks the way from the text of a process listing to the RuneLite process ids of one user. The
// text is split into rows, the header tells which columns hold image, id and owner, and the rows
// are then matched against a normalised owner name. These steps are tested first on saved listings
// and hand-made rows. ProcessCensus is then tested on top of them with runners that answer in
// place of the real command, one of which holds a listing open so that threads can meet inside it.
std::string fixture(const std::string& name) {
    return test::read_text(std::filesystem::path(ZORV_TEST_FIXTURES) / "tasklist" / name);
}

TEST(ListingColumns, EnglishNamesTranslatedByPositionOtherwiseNone) {
    // The user column is found by its name at 3, not at 6, where the full nine-column listing has
    // it.
    EXPECT_EQ(find_listing_columns({"Image Name", "PID", "x", "User Name"}).user, 3);
    ListingColumns g = find_listing_columns({"Abbildname", "PID", "Sitzungsname", "Sitz.-Nr.", "Speichernutzung",
                                             "Status", "Benutzername", "CPU-Zeit", "Fenstertitel"});
    EXPECT_EQ(g.image, 0);
    EXPECT_EQ(g.pid, 1);
    EXPECT_EQ(g.user, 6);
    // With a translated owner name and only three cells, neither name nor position can place the
    // owner, so the result is not complete and no row can be matched.
    EXPECT_FALSE(find_listing_columns({"Abbildname", "PID", "Benutzername"}).complete());
    EXPECT_FALSE(find_listing_columns({"INFO: No tasks are running which match the specified criteria."}).complete());
    // Trimmed and lower-cased; the first cell of a name wins.
    ListingColumns e = find_listing_columns({" IMAGE NAME ", "pid", "User Name", "user name"});
    EXPECT_EQ(e.image, 0);
    EXPECT_EQ(e.user, 2);
}

TEST(CensusParse, HeldBackListings) {
    struct Case {
        const char* file;
        const char* user;
        std::vector<Pid> want;
    } cases[] = {
        // 0, "12a" and empty PID cells are not counted; rows after them still are.
        {"english_verbose.csv", "alice", {4120, 6008, 7100}},
        {"english_verbose.csv", "PC\\ALICE", {4120, 6008, 7100}},
        {"english_verbose.csv", "Alice", {4120, 6008, 7100}},
        {"english_verbose.csv", "skiller01", {5232}},
        {"english_verbose.csv", "bob", {}},
        {"german_verbose.csv", "alice", {4120, 6008}},
        {"german_verbose.csv", "SKILLER01", {5232}},
        {"english_no_tasks.txt", "alice", {}},
        {"german_no_tasks.txt", "alice", {}},
    };
    // The parser is given a key that norm_user has already reduced, which is why "PC\ALICE",
    // "Alice" and "alice" all select the same three ids.
    for (const Case& c : cases)
        EXPECT_EQ(parse_runelite_pids(fixture(c.file), norm_user(c.user)), c.want) << c.file << " " << c.user;
}

TEST(CensusParse, BadInputGivesTheFallback) {
    const std::string head =
        "\"Image Name\",\"PID\",\"Session Name\",\"Session#\",\"Mem Usage\",\"Status\",\"User Name\",\"CPU "
        "Time\",\"Window Title\"\r\n";
    // Every row carries the window title "RuneLite", whatever its image. The java.exe row below
    // therefore shows that the image column decides and not the title. The values are put in
    // without escaping, so they must not contain quotes.
    auto row = [](const std::string& image, const std::string& pid, const std::string& user) {
        return "\"" + image + "\",\"" + pid + "\",\"Console\",\"1\",\"1 K\",\"Running\",\"" + user +
               "\",\"0:00:00\",\"RuneLite\"\r\n";
    };
    // A bad row costs only itself: "-5" is dropped and the 77 after it is still counted.
    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold, and is refused rather
    // than wrapped to 0. Image and id are trimmed, and the image must match as a whole, so
    // "RuneLite.exe.bak" does not count.
    struct Case {
        std::string listing;
        std::vector<Pid> want;
    } cases[] = {
        {"this is not, \"csv at all\n\x01\x02", {}},
        {head, {}},
        {head + "\"RuneLite.exe\",\"42\"\r\n", {}},             // too short to reach the owner
        {head + row("RuneLite.exe", "-5", "PC\\a") + row("RuneLite.exe", "77", "PC\\a"), {77}},
        {head + row("RuneLite.exe", "12345678901234567890", "PC\\a") + row("RuneLite.exe", "8", "PC\\a"), {8}},
        {head + row("RuneLite.exe", "4294967296", "PC\\a"), {}},  // beyond any process id
        {head + row(" runelite.EXE ", " 9 ", "PC\\a"), {9}},
        {head + row("RuneLite.exe.bak", "10", "PC\\a") + row("java.exe", "11", "PC\\a"), {}},
        {head + row("RuneLite.exe", "12", "CORP\\PC\\a"), {}},     // owner key "pc\a"
        {head + row("RuneLite.exe", "13", "a"), {13}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_runelite_pids(c.listing, "a"), c.want) << c.listing;
    // Owners beyond ASCII are normalised exactly as norm_user does.
    EXPECT_EQ(parse_runelite_pids(head + row("RuneLite.exe", "14", "PC\\\xC3\x84NNE"), "\xC3\xA4nne"),
              (std::vector<Pid>{14}));
    // The bytes C2 A0 are a no-break space in UTF-8. Trimming has to know it as a blank, or the
    // owner would end in an extra character and not equal "alice".
    EXPECT_EQ(parse_runelite_pids(head + row("RuneLite.exe", "15", "\xC2\xA0PC\\alice\xC2\xA0"), "alice"),
              (std::vector<Pid>{15}));
}

TEST(CensusParse, GroupsByOwnerInRowOrder) {
    auto owners = runelite_pids_by_owner(fixture("english_verbose.csv"));
    // The size is asserted first because the lines below index both entries.
    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners[0].first, "alice");
    EXPECT_EQ(owners[0].second, (std::vector<Pid>{4120, 6008, 7100}));
    EXPECT_EQ(owners[1].first, "skiller01");
}

TEST(PidListing, ShowsRuneLiteOnlyForThatIdAndImage) {
    EXPECT_TRUE(pid_listing_shows_runelite(fixture("english_pid_table.txt"), 4120));
    // 412 is the beginning of 4120, which the table does list, so the id has to be compared as a
    // whole number.
    EXPECT_FALSE(pid_listing_shows_runelite(fixture("english_pid_table.txt"), 412));
    EXPECT_FALSE(pid_listing_shows_runelite(fixture("german_pid_table_other.txt"), 4120));
    EXPECT_FALSE(pid_listing_shows_runelite(fixture("english_no_tasks.txt"), 4120));
}

TEST(ProcessCensus, RunsTheExactListingCommand) {
    FakeRunner runner([](const Command&) { return FakeRunner::ok(fixture("english_verbose.csv")); });
    ProcessCensus census(runner);
    EXPECT_EQ(census.list_runelite_pids_for_user("DESKTOP-7\\Alice"), (std::vector<Pid>{4120, 6008, 7100}));
    EXPECT_TRUE(census.runelite_running_for_user("skiller01"));
    // Two calls one after the other give two commands: a finished listing is not reused.
    ASSERT_EQ(runner.commands.size(), 2u);
    const Command& c = runner.commands[0];
    EXPECT_EQ(c.program, "C:\\Windows\\System32\\tasklist.exe");
    EXPECT_EQ(c.args, (std::vector<std::string>{"/v", "/fo", "csv", "/fi", "IMAGENAME eq RuneLite.exe"}));
    EXPECT_TRUE(c.capture);
    EXPECT_TRUE(c.no_window);
    EXPECT_TRUE(c.utf8_console);  // owner names keep every character
    EXPECT_EQ(c.decoding, OutputDecoding::Utf8);
    ASSERT_TRUE(c.timeout_s);
    EXPECT_EQ(*c.timeout_s, 8.0);
}

TEST(ProcessCensus, FailuresGiveAnEmptyCensus) {
    // A runner reports every failure in its result (it never throws).
    for (int mode = 0; mode < 3; ++mode) {
        FakeRunner runner([mode](const Command&) -> CommandResult {
            CommandResult r = FakeRunner::ok(fixture("english_verbose.csv"));
            if (mode == 0) r.started = false;
            if (mode == 1) r.exit_code = 1;
            if (mode == 2) r.timed_out = true;  // what the 8-second time-out gives
            return r;
        });
        ProcessCensus census(runner);
        EXPECT_TRUE(census.list_runelite_pids_for_user("alice").empty()) << mode;
        EXPECT_FALSE(census.pid_exists(4120)) << mode;
    }
}

TEST(ProcessCensus, PidExistsLooksForTheDigitsAnywhere) {
    FakeRunner runner([](const Command& c) {
        if (c.args.size() == 2 && c.args[1] == "PID eq 4120") return FakeRunner::ok(fixture("german_pid_table_other.txt"));
        return FakeRunner::ok(fixture("english_no_tasks.txt"));
    });
    ProcessCensus census(runner);
    EXPECT_FALSE(census.pid_exists(0));
    EXPECT_TRUE(runner.commands.empty());  // no command for id 0
    EXPECT_TRUE(census.pid_exists(4120));  // another image, another user: still a process
    EXPECT_FALSE(census.pid_is_runelite(4120));
    EXPECT_FALSE(census.pid_exists(99));
    // One command each for the two questions about 4120 and the one about 99; id 0 added none.
    ASSERT_EQ(runner.commands.size(), 3u);
    EXPECT_EQ(runner.commands[0].args, (std::vector<std::string>{"/FI", "PID eq 4120"}));
    EXPECT_EQ(*runner.commands[0].timeout_s, 4.0);
}

// A runner whose listing blocks until released, counting the listings.
class GateRunner : public CommandRunner {
public:
    CommandResult run(const Command&) override {
        // Counted before the wait, so a test that sees the number rise knows the listing has begun
        // and is still held.
        started.fetch_add(1);
        while (!open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return FakeRunner::ok(fixture("english_verbose.csv"));
    }
    bool start_detached(const Command&, std::string*) override { return false; }
    // Both members are atomic because the census threads use them in run while the test thread
    // polls one and sets the other.
    std::atomic<int> started{0};
    std::atomic<bool> open{false};
};

TEST(ProcessCensus, CallsDuringARunningListingShareIt) {
    GateRunner runner;
    ProcessCensus census(runner);
    // Sized before the threads start, so each writes to its own element and nothing moves; the
    // results are read only after the joins.
    std::vector<std::vector<Pid>> got(3);
    std::thread first([&] { got[0] = census.list_runelite_pids_for_user("alice"); });
    while (runner.started.load() == 0) std::this_thread::yield();
    std::thread second([&] { got[1] = census.list_runelite_pids_for_user("skiller01"); });
    std::thread third([&] { got[2] = census.list_runelite_pids_for_user("alice"); });
    while (census.callers_waiting() < 2) std::this_thread::yield();
    // The gate opens only once both later callers are counted as waiting. Opened earlier, one of
    // them could arrive after the listing had ended and start a second.
    runner.open = true;
    first.join();
    second.join();
    third.join();
    EXPECT_EQ(runner.started.load(), 1);
    EXPECT_EQ(got[0], (std::vector<Pid>{4120, 6008, 7100}));
    // A different user gets different ids from the same listing, so callers share the whole
    // listing and each picks out its own rows.
    EXPECT_EQ(got[1], (std::vector<Pid>{5232}));
    EXPECT_EQ(got[2], got[0]);
    // Nothing is kept once the listing has ended.
    census.list_runelite_pids_for_user("alice");
    // The gate is still open, so this listing returns at once and raises the count to 2.
    EXPECT_EQ(runner.started.load(), 2);
    EXPECT_EQ(census.listings_started(), 2);
}

// The guard's census must not take rows listed before a change it has
// seen (a rename): it runs a listing of its own, which later calls share.
TEST(ProcessCensus, ACensusOfItsOwnDoesNotJoinARunningListing) {
    GateRunner runner;
    ProcessCensus census(runner);
    std::thread early([&] { census.list_runelite_pids_for_user("alice"); });
    while (runner.started.load() < 1) std::this_thread::yield();
    RuneliteCensus own;
    // With false the call does not join the listing that early is holding, so the runner's count
    // reaches 2 while the first is still blocked.
    std::thread guard([&] { own = census.take_census(false); });
    while (runner.started.load() < 2) std::this_thread::yield();
    std::thread late([&] { census.list_runelite_pids_for_user("alice"); });
    while (census.callers_waiting() < 1) std::this_thread::yield();
    runner.open = true;
    early.join();
    guard.join();
    late.join();
    EXPECT_EQ(runner.started.load(), 2);  // the late call shared one of them
    EXPECT_TRUE(own.taken);
    // pids_of normalises the name it is given, so the form with domain and capitals finds the rows
    // kept under "alice".
    EXPECT_EQ(own.pids_of("PC01\\Alice"), (std::vector<Pid>{4120, 6008, 7100}));
}

}  // namespace
}  // namespace zorv
