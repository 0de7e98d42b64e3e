// The main window: header, logo, log box, community links, the Create and
// Remove buttons, the account area and the footer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QIcon>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QWidget>

#include "accounts/account_list_view.h"
#include "core/app_paths.h"
#include "core/result.h"
#include "ui/ui_port_qt.h"

class QLabel;
class QVBoxLayout;

namespace zorv {

class ScrollableFrame;

// Everything the window needs from the rest of the program.
struct MainWindowDeps {
    std::string appdata_dir;
    PackageDirs dirs;
    InstallSettings settings;
    std::shared_ptr<CommandRunner> runner;
    std::function<RowActions(UiPort& ui)> row_actions;  // given the window's port
    std::function<void()> create_user;
    std::function<void()> remove_user;
    std::function<void(QWidget* root)> show_menu;               // the footer's "Menu"
    std::function<void()> bootstrap_runelite_guards;           // 1500 ms after start, on a worker
    std::function<bool()> spawn_detached_cleanup;              // on close, before the window goes
    // Asked first on close: a question (set-ups still running) or nothing.
    std::function<std::optional<std::string>()> close_question;
    // Answers it; a Yes/No box of the window when unset.
    std::function<bool(const std::string& question)> confirm_close;
    std::function<void(const std::string& url)> open_url;     // the community links
};

// The three required images, loaded before the window is built.
struct WindowImages {
    QIcon icon;
    QPixmap header;
    QPixmap logo;
};

// They come in two steps: read, decoded and scaled (on any thread, so that
// it can run while the rest of the start-up does; the error names the file
// that is missing or cannot be decoded), then made pixmaps (on the UI
// thread).
struct DecodedWindowImages {
    QImage icon;
    QImage header;
    QImage logo;
};
Result<DecodedWindowImages> decode_window_images(const PackageDirs& dirs);
WindowImages window_images(const DecodedWindowImages& decoded);

class MainWindow : public QWidget {
public:
    MainWindow(MainWindowDeps deps, const WindowImages& images);

    QtUiPort& ui() { return ui_; }
    QPlainTextEdit* log_box() const { return log_box_; }
    AccountListView& account_list() { return *accounts_; }
    QWidget* footer_frame() const { return footer_; }
    ScrollableFrame* account_scroll_frame() const { return account_scroll_frame_; }
    // Starts the timers of the first event-loop turns: the list load at 50 ms
    // and the guard bootstrap at 1500 ms into the event loop, of which
    // loop_ms have already passed (the window was built inside it).
    void schedule_startup(int loop_ms = 0);

    void open_discord_invite1();
    void open_discord_invite2();

protected:
    void closeEvent(QCloseEvent* ev) override;
    void resizeEvent(QResizeEvent* ev) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void set_up_frame(const WindowImages& images);
    void build_header(const WindowImages& images);
    QPlainTextEdit* build_log_box();
    void build_account_buttons(QVBoxLayout* col);
    void build_account_area(QVBoxLayout* col);
    void build_footer();
    QWidget* build_link_row();

    MainWindowDeps deps_;
    QtUiPort ui_;
    QPlainTextEdit* log_box_ = nullptr;
    QWidget* footer_ = nullptr;
    ScrollableFrame* account_scroll_frame_ = nullptr;
    std::unique_ptr<AccountListView> accounts_;
};

}  // namespace zorv
