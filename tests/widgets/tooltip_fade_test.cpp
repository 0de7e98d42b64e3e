/*
 * Checks the tooltip's fade without a real window or clock: FakeHost records what TooltipFade asks
 * for, and the fixture plays the timer by clearing the armed flag and calling run_step. A step
 * moves the opacity by 0.12 towards 0.92 or 0.0 and stops at that target, with 16 ms between
 * steps. show and a plain hide take the first step themselves and leave the rest to the timer;
 * reaching 0.0 destroys the window.
 */
#include "widgets/tooltip_fade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorv {
namespace {

// Records what the tooltip asks of its window and timer; fire() plays the
// timer.
class FakeHost : public TooltipHost {
public:
    bool opacity_supported = true;
    bool window = false;
    int windows_made = 0;
    int x = 0, y = 0;
    std::vector<double> opacities;  // every opacity applied, in order
    bool armed = false;
    int delay = 0;

    // The result decides where the fade starts, at 0.0 with opacity support or at 1.0 without. The
    // check fails if the old window was not destroyed first.
    bool create_window(int nx, int ny) override {
        EXPECT_FALSE(window) << "a second window while one exists";
        window = true;
        ++windows_made;
        x = nx;
        y = ny;
        return opacity_supported;
    }
    void destroy_window() override { window = false; }
    void move_window(int nx, int ny) override {
        x = nx;
        y = ny;
    }
    void set_opacity(double a) override { opacities.push_back(a); }
    void schedule_step(int ms) override {
        armed = true;
        delay = ms;
    }
    void cancel_step() override { armed = false; }
};

class TooltipFadeTest : public ::testing::Test {
protected:
    // Plays the timer until no step is pending; returns the opacities applied
    // meanwhile.
    std::vector<double> run_out(int limit = 50) {
        const size_t before = host.opacities.size();
        while (host.armed && limit-- > 0) {
            EXPECT_EQ(host.delay, 16);
            // Cleared before the step, because run_step may arm the timer again; clearing it
            // afterwards would lose that request and end the loop early.
            host.armed = false;
            fade.run_step();
        }
        return {host.opacities.begin() + static_cast<long>(before), host.opacities.end()};
    }
    void fire(int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(host.armed);
            host.armed = false;
            fade.run_step();
        }
    }
    static void expect_values(const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "step " << i;
    }

    // host must stand before fade: members are initialised in declaration order, and fade is built
    // from host.
    FakeHost host;
    TooltipFade fade{host};
};

TEST_F(TooltipFadeTest, FadesInInEightStepsTheFirstAtOnce) {
    fade.show(114, 212);
    EXPECT_TRUE(host.window);
    EXPECT_EQ(host.x, 114);
    EXPECT_EQ(host.y, 212);
    expect_values(host.opacities, {0.12});  // the first step runs inside show
    EXPECT_TRUE(host.armed);
    const auto rest = run_out();
    // Seven steps reach 0.84; the eighth would give 0.96 and is held at 0.92.
    expect_values(rest, {0.24, 0.36, 0.48, 0.60, 0.72, 0.84, 0.92});
    EXPECT_FALSE(fade.fade_pending());
    EXPECT_TRUE(host.window);
}

TEST_F(TooltipFadeTest, FadesOutInEightStepsAndDestroysAtTheLast) {
    fade.show(0, 0);
    run_out();
    fade.hide();
    EXPECT_TRUE(host.window);
    // hide() itself applied this 0.80, and run_out returns only what follows. After 0.08 the last
    // step stops at 0.0 instead of going negative.
    const auto first = host.opacities.back();
    const auto rest = run_out();
    std::vector<double> all{first};
    all.insert(all.end(), rest.begin(), rest.end());
    expect_values(all, {0.80, 0.68, 0.56, 0.44, 0.32, 0.20, 0.08, 0.0});
    EXPECT_FALSE(host.window);
    EXPECT_FALSE(fade.has_window());
}

TEST_F(TooltipFadeTest, LeavingMidFadeFadesOutFromTheOpacityReached) {
    fade.show(0, 0);
    fire(3);  // four steps, 48 ms: under 50
    EXPECT_NEAR(fade.alpha(), 0.48, 1e-9);
    fade.hide();
    const auto rest = run_out();
    // Takes the three values from run_out and the one before them, which hide() applied: 0.48 -
    // 0.12 = 0.36.
    std::vector<double> out{host.opacities.end() - static_cast<long>(rest.size()) - 1, host.opacities.end()};
    expect_values(out, {0.36, 0.24, 0.12, 0.0});
    EXPECT_FALSE(host.window);
}

TEST_F(TooltipFadeTest, EnteringWhileFadingOutReplacesTheWindowAtOnce) {
    fade.show(0, 0);
    run_out();
    fade.hide();
    // The old window now stands at 0.56; the new fade must not climb on from there.
    fire(2);
    EXPECT_TRUE(host.window);
    fade.show(5, 6);
    EXPECT_EQ(host.windows_made, 2);
    EXPECT_NEAR(host.opacities.back(), 0.12, 1e-9);  // a fresh fade-in from 0.0
    run_out();
    EXPECT_TRUE(host.window);
    EXPECT_NEAR(fade.alpha(), 0.92, 1e-9);
}

TEST_F(TooltipFadeTest, NoOpacityShowsFullyAndStillTakesEightStepsToGo) {
    host.opacity_supported = false;
    fade.show(0, 0);
    // 1.0 - 0.12 = 0.88 would pass the target, so the step ends on 0.92 and no timer is needed.
    expect_values(host.opacities, {0.92});  // from 1.0 the fade ends in one step
    EXPECT_FALSE(host.armed);
    fade.hide();
    run_out();
    EXPECT_EQ(host.opacities.size(), 1u + 8u);
    EXPECT_FALSE(host.window);
}

TEST_F(TooltipFadeTest, MoveFollowsOnlyAnExistingWindow) {
    fade.move(50, 60);
    EXPECT_FALSE(host.window);
    EXPECT_EQ(host.x, 0);
    fade.show(1, 2);
    fade.move(50, 60);
    EXPECT_EQ(host.x, 50);
    EXPECT_EQ(host.y, 60);
    run_out();
    fade.hide();
    fade.move(70, 80);  // a fading window still follows the pointer
    EXPECT_EQ(host.x, 70);
    run_out();
    fade.move(90, 90);
    EXPECT_EQ(host.x, 70);
}

TEST_F(TooltipFadeTest, ImmediateHideAndHideWithoutWindow) {
    fade.hide();
    EXPECT_TRUE(host.opacities.empty());
    EXPECT_FALSE(host.armed);
    fade.show(0, 0);
    fade.hide(true);
    EXPECT_FALSE(host.window);
    EXPECT_FALSE(host.armed);  // the pending step was cancelled
    EXPECT_FALSE(fade.fade_pending());
    fade.run_step();  // a late timer does nothing
    EXPECT_EQ(host.opacities.size(), 1u);
}

TEST_F(TooltipFadeTest, ANewFadeReplacesThePendingOne) {
    fade.show(0, 0);
    fire(1);      // 0.24
    fade.hide();  // 0.12, a fade-out step pending instead of the fade-in
    EXPECT_TRUE(host.armed);
    // armed alone cannot tell which fade is pending; the target of 0.0 shows that it is the
    // fade-out.
    EXPECT_NEAR(fade.target(), 0.0, 1e-12);
    fade.hide();  // a second fade-out from where the first stands: 0.0, gone
    EXPECT_FALSE(host.window);
    EXPECT_FALSE(host.armed);
    EXPECT_FALSE(fade.fade_pending());
    expect_values(host.opacities, {0.12, 0.24, 0.12, 0.0});
}

}  // namespace
}  // namespace zorv
