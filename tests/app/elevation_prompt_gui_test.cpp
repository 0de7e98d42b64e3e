// The start without administrator rights: the box, its two answers, and what
// the start does with each.
#include "app/elevation_prompt.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace zorv {
namespace {

struct Recorder {
    bool elevated = false;
    ElevationChoice choice = ElevationChoice::Close;
    Status restart_result;
    int asked = 0;
    std::vector<std::vector<std::string>> restarts;
    std::vector<std::string> errors;

    ElevationSteps steps() {
        ElevationSteps s;
        s.is_elevated = [this] { return elevated; };
        s.ask = [this] {
            ++asked;
            return choice;
        };
        s.restart = [this](const std::vector<std::string>& a) {
            restarts.push_back(a);
            return restart_result;
        };
        s.show_error = [this](const std::string& m) { errors.push_back(m); };
        return s;
    }
};

const std::vector<std::string> kArgs = {"--launch", "Renée O'Brien"};

TEST(RequireElevation, WithTheRightsTheStartGoesOnWithoutABox) {
    Recorder r;
    r.elevated = true;
    EXPECT_EQ(require_elevation(kArgs, r.steps()), std::nullopt);
    EXPECT_EQ(r.asked, 0);
    EXPECT_TRUE(r.restarts.empty());
}

TEST(RequireElevation, CloseEndsTheStartAndRestartsNothing) {
    Recorder r;
    EXPECT_EQ(require_elevation(kArgs, r.steps()), 1);
    EXPECT_EQ(r.asked, 1);
    EXPECT_TRUE(r.restarts.empty());
    EXPECT_TRUE(r.errors.empty());
}

TEST(RequireElevation, RestartPassesTheSameArgumentsAndEndsThisStart) {
    Recorder r;
    r.choice = ElevationChoice::Restart;
    EXPECT_EQ(require_elevation(kArgs, r.steps()), 0);
    ASSERT_EQ(r.restarts.size(), 1u);
    EXPECT_EQ(r.restarts[0], kArgs);
    EXPECT_TRUE(r.errors.empty());
}

TEST(RequireElevation, ADeclinedPromptIsShownAndTheStartFails) {
    Recorder r;
    r.choice = ElevationChoice::Restart;
    r.restart_result = fail("the prompt was declined");
    EXPECT_EQ(require_elevation(kArgs, r.steps()), 1);
    EXPECT_EQ(r.errors, std::vector<std::string>{"the prompt was declined"});
}

// Presses one of the box's buttons (or closes it) once it runs.
ElevationChoice answer_box(const std::function<void(const ElevationBox&)>& press) {
    ElevationBox box = make_elevation_box();
    QTimer::singleShot(0, box.dialog, [&] { press(box); });
    const ElevationChoice choice = run_elevation_box(box);
    delete box.dialog;
    return choice;
}

TEST(ElevationBox, SaysWhyAndOffersTheTwoWays) {
    ElevationBox box = make_elevation_box();
    auto* message = box.dialog->findChild<QLabel*>("message");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Zorv Launcher needs administrator rights to manage accounts.");
    EXPECT_EQ(box.restart->text(), "Restart as administrator");
    EXPECT_EQ(box.close->text(), "Close");
    delete box.dialog;
}

TEST(ElevationBox, EachWayOutGivesItsAnswer) {
    EXPECT_EQ(answer_box([](const ElevationBox& b) { b.restart->click(); }), ElevationChoice::Restart);
    EXPECT_EQ(answer_box([](const ElevationBox& b) { b.close->click(); }), ElevationChoice::Close);
    // The title bar's close button, or Escape: no restart.
    EXPECT_EQ(answer_box([](const ElevationBox& b) { b.dialog->reject(); }), ElevationChoice::Close);
}

}  // namespace
}  // namespace zorv
