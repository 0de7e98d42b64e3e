#include "app/elevation_prompt.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/startup_trace.h"
#include "platform/elevation.h"
#include "ui/dialogs_qt.h"
#include "ui/theme_qt.h"
#include "ui/ui_port_qt.h"

namespace zorv {

namespace {

QHBoxLayout* message_row(QDialog* d) {
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* icon = new QLabel(d);
    icon->setPixmap(themed_box_icon(false, 40));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(QString::fromUtf8(kNeedsAdminText), d);
    text->setObjectName("message");
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(arial(11));
    text->setMinimumWidth(260);
    text->setStyleSheet(colors_css(palette::pale_text, palette::dialog));
    row->addWidget(text, 1);
    return row;
}

}  // namespace

ElevationBox make_elevation_box(QWidget* parent) {
    ElevationBox b;
    b.dialog = new QDialog(parent);
    b.dialog->setObjectName("elevation_box");
    b.dialog->setWindowTitle(QStringLiteral("Zorv Launcher"));
    b.dialog->setAttribute(Qt::WA_StyledBackground, true);
    b.dialog->setStyleSheet(QStringLiteral("QDialog#elevation_box { background-color: %1; }").arg(palette::dialog));
    auto* col = new QVBoxLayout(b.dialog);
    col->setContentsMargins(18, 18, 18, 14);
    col->setSpacing(14);
    col->addLayout(message_row(b.dialog));
    auto* buttons = new QHBoxLayout;
    b.restart = make_accept_button(b.dialog, QStringLiteral("Restart as administrator"), 11);
    b.restart->setObjectName("restart");
    b.close = make_refuse_button(b.dialog, QStringLiteral("Close"), 11);
    b.close->setObjectName("close");
    buttons->addStretch(1);
    buttons->addWidget(b.restart);
    buttons->addWidget(b.close);
    buttons->addStretch(1);
    col->addLayout(buttons);
    return b;
}

ElevationChoice run_elevation_box(const ElevationBox& box) {
    box.restart->setFocus(Qt::OtherFocusReason);
    const bool restart = run_confirmation(box.dialog, box.restart, box.close);
    return restart ? ElevationChoice::Restart : ElevationChoice::Close;
}

ElevationSteps system_elevation_steps() {
    ElevationSteps s;
    s.is_elevated = process_is_elevated;
    s.ask = [] {
        const ElevationBox box = make_elevation_box();
        const ElevationChoice choice = run_elevation_box(box);
        delete box.dialog;
        return choice;
    };
    s.restart = restart_elevated;
    s.show_error = [](const std::string& message) {
        QMessageBox::critical(nullptr, QStringLiteral("Zorv Launcher"), QString::fromStdString(message));
    };
    return s;
}

std::optional<int> require_elevation(const std::vector<std::string>& args, const ElevationSteps& steps) {
    if (steps.is_elevated()) return std::nullopt;
    trace_startup("no administrator rights: asking for a restart");
    if (steps.ask() == ElevationChoice::Close) return 1;
    Status restarted = steps.restart(args);
    if (restarted) {
        trace_startup("restarted as administrator");
        return 0;
    }
    steps.show_error(restarted.error());
    return 1;
}

}  // namespace zorv
