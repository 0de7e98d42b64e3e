// The account rows of the main window's scrollable area.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "accounts/account_list.h"
#include "accounts/account_row_view.h"
#include "accounts/account_types.h"
#include "platform/command_runner.h"
#include "core/pid.h"
#include "core/ui_port.h"

class QMenu;
class QVBoxLayout;

namespace zorv {

// What a row's controls call; u is always the entry's user name.
struct RowActions {
    std::function<void(const std::string&)> jagex_click;     // switch_user + schedule_password_check
    std::function<void(const std::string&)> runelite_click;  // open_runelite
    std::function<void(const std::string&)> open_screenshots;
    std::function<void(const std::string&)> dink_imports;   // run on a background worker
    std::function<void(const std::string&)> rename;
    std::function<void(const std::string&)> create_shortcut;  // the row menu's "Create desktop shortcut"
    // Gives a row widget tooltips by part: text_at(point) is the text at a
    // point of the row (a chip's, the running mark's), empty elsewhere (the
    // fading tooltip in the app).
    std::function<void(QWidget*, std::function<QString(const QPoint&)>)> attach_tooltip;
};

class AccountListView {
public:
    // content: the inner widget of the scrollable account area; the view owns
    // its layout and every child.
    AccountListView(QWidget* content, UiPort& ui, std::shared_ptr<CommandRunner> runner, AccountTypeStore store,
                    RowActions actions);

    // The menu a right click on u's row opens (not shown yet; it deletes
    // itself when closed).
    QMenu* row_menu(const std::string& u, QWidget* parent);

    // Shows the placeholder and starts the listing on a background worker.
    void load_users();
    // The first load: the rows of the kept listing at once, marked as
    // checking (the placeholder when there is none), and the live listing
    // on a background worker, whose rows replace them (without a rebuild
    // when nothing changed). A click on a row that is checking waits for the
    // live listing and proceeds only if the account is still listed (else
    // "[ERROR] No account named 'NAME'.").
    // Without a kept listing the placeholder comes placeholder_ms later,
    // unless the rows are there by then.
    void load_users_at_start(int placeholder_ms = 0);
    // The kept listing's file (kept_listing_path): every successful listing
    // is written to it. Unset: nothing is kept or read.
    void set_kept_listing_file(std::string file) { kept_file_ = std::move(file); }
    // The rows on screen are the kept listing's, not yet confirmed.
    bool checking() const { return checking_; }
    // The latest listing that succeeded: the kept one until a live one
    // arrives; none before either.
    const std::optional<UserListing>& latest_listing() const { return latest_; }
    // Rebuilds the rows from a listing.
    void load_users(const std::vector<UserEntry>& users_info, const AdminSet& admin_users);
    void start_load_users_async();

    // The rows of the current list, one widget each (see AccountRow).
    const std::vector<QPointer<AccountRow>>& buttons() const { return buttons_; }
    QWidget* content() const { return content_; }
    // The accounts of the current rows, as the last listing grouped them.
    const AccountGroups& groups() const { return groups_; }
    // Called whenever rows are built, the kept listing's included.
    void set_on_rows_built(std::function<void()> fn) { on_rows_built_ = std::move(fn); }
    // Called after on_rows_built when the rows are those of a listing that
    // has just answered.
    void set_on_live_rows_built(std::function<void()> fn) { on_live_rows_built_ = std::move(fn); }

    // The RuneLite clients that run, by normalised user key (a census): each
    // row of such an account shows a running mark (with the number of
    // clients when more than one) whose tooltip gives the process ids. Kept
    // for the rows of later rebuilds too.
    using RunningClients = std::map<std::string, std::vector<Pid>>;
    void set_running_clients(RunningClients running);

private:
    void show_rows(const std::vector<UserEntry>& users_info, const AdminSet& admin_users, bool checking);
    void build_rows(const AccountGroups& groups);
    void show_placeholder();
    // Runs act now, or, while the rows are checking, once the live listing
    // has confirmed u (the last such click only).
    void when_listed(const std::string& u, std::function<void()> act);
    void run_pending_click();
    void clear();
    QWidget* add_box(const QString& title, int margin_top, int margin_bottom);
    std::vector<AccountRow::Chip> chip_defs(const std::string& u);
    void add_row(const UserEntry& user, AccountMode mode, QWidget* box);
    void show_running_marks();

    QPointer<QWidget> content_;
    QVBoxLayout* layout_;
    UiPort& ui_;
    std::shared_ptr<CommandRunner> runner_;
    AccountTypeStore store_;
    RowActions actions_;
    std::vector<QPointer<AccountRow>> buttons_;
    std::function<void()> on_rows_built_;
    std::function<void()> on_live_rows_built_;
    AccountGroups groups_;
    std::string kept_file_;
    bool checking_ = false;
    std::optional<UserListing> latest_;
    std::optional<std::pair<std::string, std::function<void()>>> pending_click_;  // user, action
    RunningClients running_;
    std::vector<std::pair<std::string, QPointer<AccountRow>>> running_marks_;  // user key, its row
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // guards late worker results
};

}  // namespace zorv
