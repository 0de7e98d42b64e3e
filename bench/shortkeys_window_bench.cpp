// Opening the Shortkeys window on a profile of 5,000 rows: the time until it
// is shown and laid out, and how much the process grows for it (goal: under
// 0.3 s and under 80 MB). Rows are data; only the rows in view get widgets.
#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "qt_bench_main.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "addons/instant_engine.h"
#include "addons/shortkeys_config.h"
#include "addons/shortkeys_window.h"

namespace {

// No keyboard hook: the engine stays off, as on a desktop without one.
class NoKeyboard : public zorv::KeyboardFacility {
public:
    bool available() const override { return false; }
    zorv::Result<zorv::KeyHookHandle> install(zorv::KeyHandler) override { return zorv::fail("no keyboard hook"); }
    void remove(zorv::KeyHookHandle) override {}
    zorv::Status press(const std::string&) override { return zorv::fail("no keyboard hook"); }
    zorv::Status type_text(const std::string&) override { return zorv::fail("no keyboard hook"); }
};

double rss_mb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

std::filesystem::path make_profile(int rows) {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("zorv-bench-shortkeys-" + std::to_string(rd()));
    std::filesystem::create_directories(dir / "addons");
    zorv::ojson data = zorv::default_old_schema();
    zorv::ojson big = zorv::ojson::array();
    for (int i = 0; i < rows; ++i)
        big.push_back(zorv::ojson::array({"t" + std::to_string(i),
                                          "replacement number " + std::to_string(i) +
                                              "\nsecond line with\u00a0a non-breaking space{ENTER}"}));
    data["profiles"]["big"] = std::move(big);
    data["active"] = "big";
    std::ofstream(dir / "addons" / "shortkeys.json", std::ios::binary) << zorv::written_form(data);
    return dir;
}

int open_once(QWidget& root, const std::string& dir, zorv::InstantEngine& engine) {
    zorv::ShortkeysUI* w = zorv::open_addons_center(&root, dir, engine).value();
    QApplication::processEvents();  // shown and laid out
    benchmark::DoNotOptimize(w->rows().size());
    return w->row_cards();
}

void close_it() {
    if (zorv::ShortkeysUI* w = zorv::shortkeys_singleton()) w->on_close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

void BM_OpenShortkeysWindow(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const auto dir = make_profile(rows);
    NoKeyboard kb;
    zorv::InstantEngine engine(kb);
    QWidget root;
    double growth = 0.0;
    int cards = 0;
    bool first = true;
    for (auto _ : state) {
        const double before = rss_mb();
        cards = open_once(root, dir.string(), engine);
        if (first) growth = rss_mb() - before;  // the first opening: nothing cached yet
        first = false;
        state.PauseTiming();
        close_it();
        state.ResumeTiming();
    }
    state.counters["rss_growth_MB"] = growth;
    state.counters["row_cards"] = cards;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpenShortkeysWindow)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

ZORV_QT_BENCHMARK_MAIN()
