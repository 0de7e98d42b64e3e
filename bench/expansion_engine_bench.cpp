// Cost of the expansion engine's key handler per key press, with 50, 1,000
// and 10,000 triggers of up to 20 characters (the benchmark's argument), on a
// facility that does nothing (so what is measured is the engine's own work,
// without the 3 ms pause).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "addons/instant_engine.h"

namespace {

using zorv::InstantEngine;
using zorv::KeyEvent;

class NullKeyboard final : public zorv::KeyboardFacility {
public:
    bool available() const override { return true; }
    zorv::Result<zorv::KeyHookHandle> install(zorv::KeyHandler) override { return zorv::KeyHookHandle{1}; }
    void remove(zorv::KeyHookHandle) override {}
    zorv::Status press(const std::string&) override { return {}; }
    zorv::Status type_text(const std::string&) override { return {}; }
};

// count triggers of 2 to 20 characters, each starting with ';' (never typed
// in the non-matching stream); the last one is 20 characters long.
InstantEngine::Pairs make_triggers(int count) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> letter('a', 'z');
    InstantEngine::Pairs pairs;
    for (int i = 0; i < count; ++i) {
        const int len = i == count - 1 ? 20 : 2 + i % 19;
        std::string t = ";";
        while (static_cast<int>(t.size()) < len) t += static_cast<char>(letter(rng));
        pairs.emplace_back(t, "replacement text number " + std::to_string(i) + "{ENTER}");
    }
    return pairs;
}

std::vector<KeyEvent> key_events(const std::string& text) {
    std::vector<KeyEvent> evs;
    for (char c : text) evs.push_back({c == ' ' ? std::string("space") : std::string(1, c), zorv::KeyEventType::down, {}});
    return evs;
}

struct Setup {
    NullKeyboard kb;
    InstantEngine engine{kb, std::chrono::microseconds(0)};
    InstantEngine::Pairs pairs;
    explicit Setup(int count) : pairs(make_triggers(count)) {
        engine.set_map(pairs);
        engine.enable();
    }
};

void BM_OnEvent_NoMatch(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    const std::vector<KeyEvent> evs = key_events("the quick brown fox jumps over the lazy dog ");
    size_t i = 0;
    for (auto _ : state) {
        s.engine.on_event(evs[i]);
        if (++i == evs.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnEvent_NoMatch)->ArgName("triggers")->Arg(50)->Arg(1000)->Arg(10000);

// The key press that completes the 20-character trigger and expands it
// (the 19 keys before it are typed outside the timed part).
void BM_OnEvent_MatchingKey(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    const std::vector<KeyEvent> evs = key_events(s.pairs.back().first);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t k = 0; k + 1 < evs.size(); ++k) s.engine.on_event(evs[k]);
        state.ResumeTiming();
        s.engine.on_event(evs.back());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnEvent_MatchingKey)->ArgName("triggers")->Arg(50)->Arg(1000)->Arg(10000);

// All 20 key presses of that trigger, the expansion included; per key press.
void BM_OnEvent_WholeTrigger(benchmark::State& state) {
    Setup s(static_cast<int>(state.range(0)));
    const std::vector<KeyEvent> evs = key_events(s.pairs.back().first);
    for (auto _ : state)
        for (const KeyEvent& ev : evs) s.engine.on_event(ev);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(evs.size()));
}
BENCHMARK(BM_OnEvent_WholeTrigger)->ArgName("triggers")->Arg(50)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
