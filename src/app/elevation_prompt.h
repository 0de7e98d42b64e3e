// The start without administrator rights: the program manages Windows users
// and runs as an administrator by its manifest, but a parent that bypassed
// the manifest (or UAC switched off with a standard user) starts it without
// the rights. It then says so once, in a themed box, and runs no command:
// "Restart as administrator" starts it again through the elevation prompt
// with the same arguments; "Close" ends it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

class QDialog;
class QPushButton;
class QWidget;

namespace zorv {

inline constexpr const char* kNeedsAdminText = "Zorv Launcher needs administrator rights to manage accounts.";

enum class ElevationChoice { Restart, Close };

// The box, built and not yet shown (tests press its buttons).
struct ElevationBox {
    QDialog* dialog = nullptr;
    QPushButton* restart = nullptr;
    QPushButton* close = nullptr;
};
ElevationBox make_elevation_box(QWidget* parent = nullptr);
// Shows the box until it closes: Restart only when its button was pressed.
ElevationChoice run_elevation_box(const ElevationBox& box);

struct ElevationSteps {
    std::function<bool()> is_elevated;
    std::function<ElevationChoice()> ask;
    std::function<Status(const std::vector<std::string>& args)> restart;
    std::function<void(const std::string& message)> show_error;  // a failed restart
};
// The steps of the real program: the platform's answer, the box, its restart.
ElevationSteps system_elevation_steps();

// Nothing when the process has the rights (the start goes on); else the exit
// code of this start: 0 after a restart was started, 1 after Close or a
// restart that failed (its error shown).
std::optional<int> require_elevation(const std::vector<std::string>& args, const ElevationSteps& steps);

}  // namespace zorv
