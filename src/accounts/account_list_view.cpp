#include "accounts/account_list_view.h"

#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/background.h"
#include "core/user_key.h"
#include "ui/theme_qt.h"
#include "ui/ui_port_qt.h"
#include "widgets/palette.h"

namespace zorv {

namespace {

constexpr const char* kBase = palette::base;
constexpr const char* kName = palette::account_name;
constexpr const char* kAccent = palette::accent;

// The look of the list's boxes, set once on the list. The rows draw
// themselves; the name rule gives a row's name its padding and so the size
// the name takes.
QString list_style_sheet() {
    return QStringLiteral(
               "QWidget { background-color: %1; }"
               "QGroupBox { background-color: %1; border: 1px groove #2b3a4e; margin-top: 10px; padding-top: 4px; }"
               "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top center;"
               " color: %2; background-color: %1; padding: 0 4px; }"
               "QPushButton#name { color: %3; background-color: %1; border: none; padding: 6px 10px; text-align: left; }")
        .arg(QLatin1String(kBase), QLatin1String(kAccent), QLatin1String(kName));
}

}  // namespace

AccountListView::AccountListView(QWidget* content, UiPort& ui, std::shared_ptr<CommandRunner> runner,
                                 AccountTypeStore store, RowActions actions)
    : content_(content), layout_(new QVBoxLayout(content)), ui_(ui), runner_(std::move(runner)),
      store_(std::move(store)), actions_(std::move(actions)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    content_->setStyleSheet(list_style_sheet());
}

void AccountListView::clear() {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (auto& b : buttons_)
        if (b) b->deleteLater();
    buttons_.clear();
    running_marks_.clear();
}

void AccountListView::set_running_clients(RunningClients running) {
    running_ = std::move(running);
    show_running_marks();
}

namespace {

// The mark's tooltip for an account's clients; empty when none runs.
QString running_tooltip(const std::vector<Pid>& pids) {
    QStringList ids;
    for (Pid p : pids) ids << QString::number(p);
    if (pids.size() == 1) return QStringLiteral("RuneLite running: PID %1").arg(ids.front());
    if (pids.empty()) return {};
    return QStringLiteral("%1 RuneLite clients running: PIDs %2").arg(pids.size()).arg(ids.join(QStringLiteral(", ")));
}

}  // namespace

void AccountListView::show_running_marks() {
    for (auto& [key, row] : running_marks_) {
        if (!row) continue;
        auto it = running_.find(key);
        const std::vector<Pid> none;
        const std::vector<Pid>& pids = it == running_.end() ? none : it->second;
        const QString tip = running_tooltip(pids);
        if (tip.isEmpty()) {
            row->set_running({}, {});
            continue;
        }
        row->set_running(pids.size() > 1 ? QStringLiteral("\u25CF %1").arg(pids.size()) : QStringLiteral("\u25CF"), tip);
    }
}

void AccountListView::load_users() {
    // The listing first: its worker runs while the placeholder is made.
    start_load_users_async();
    show_placeholder();
}

void AccountListView::load_users_at_start(int placeholder_ms) {
    std::optional<UserListing> kept = kept_file_.empty() ? std::nullopt : read_kept_listing(kept_file_);
    if (!kept) {
        start_load_users_async();
        QTimer::singleShot(placeholder_ms, Qt::PreciseTimer, content_, [this] {
            if (layout_->count() == 0) show_placeholder();  // no rows yet
        });
        return;
    }
    latest_ = kept;
    show_rows(kept->users, kept->admins, true);
    start_load_users_async();  // after the rows: they are what the window shows first
}

void AccountListView::show_placeholder() {
    checking_ = false;
    clear();
    auto* label = new QLabel(QStringLiteral("Loading accounts..."), content_);
    label->setObjectName("placeholder");
    label->setFont(arial(12, true));
    label->setStyleSheet(colors_css(kAccent, kBase));
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(0, 18, 0, 18);
    layout_->addWidget(label);
    layout_->addStretch(1);
}

void AccountListView::start_load_users_async() {
    // The worker may outlive the window (closed during a slow listing): it
    // touches nothing of it. Its result goes through the application, and on
    // the UI thread it reaches the view (and the view's port) only while the
    // view lives.
    std::weak_ptr<int> alive = alive_;
    auto runner = runner_;
    run_bg([this, alive, runner, kept = kept_file_] {
        Result<UserListing> listing = list_users(*runner);
        Status saved;
        if (listing && !kept.empty()) saved = save_kept_listing(kept, *listing);
        post_to_ui_thread([this, alive, listing = std::move(listing), saved] {
            if (alive.expired()) return;
            if (!saved) ui_.log("[WARN] The account list could not be kept for the next start: " + saved.error() + "\n");
            if (!listing) {
                ui_.log("[ERROR] Failed to load users: " + listing.error() + "\n");
                load_users({}, {});
                return;
            }
            latest_ = *listing;
            load_users(listing->users, listing->admins);
        });
    });
}

void AccountListView::when_listed(const std::string& u, std::function<void()> act) {
    if (!checking_) {
        act();
        return;
    }
    pending_click_.emplace(u, std::move(act));
}

void AccountListView::run_pending_click() {
    if (!pending_click_) return;
    auto [u, act] = std::move(*pending_click_);
    pending_click_.reset();
    if (groups_.has(u)) act();
    else ui_.log("[ERROR] No account named '" + u + "'.\n");
}

QWidget* AccountListView::add_box(const QString& title, int margin_top, int margin_bottom) {
    // Made inside its final parent, so that nothing is re-parented (and
    // re-styled) when it goes into the layout.
    auto* wrap = new QWidget(content_);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(12, margin_top, 12, margin_bottom);
    auto* box = new QGroupBox(title, wrap);
    box->setFont(arial(13, true));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(8, 6 + 10, 8, 6);
    inner->setSpacing(0);
    wl->addWidget(box);
    layout_->addWidget(wrap);
    return box;
}

std::vector<AccountRow::Chip> AccountListView::chip_defs(const std::string& u) {
    // Made folder, Dink, rename; laid out right to left, so they read
    // rename, Dink, folder.
    return {
        {QString::fromUtf8("\U0001F4C1"), QStringLiteral("Open screenshots folder"),
         [this, u] { when_listed(u, [this, u] { if (actions_.open_screenshots) actions_.open_screenshots(u); }); }},
        // A Dink import that cannot get a worker is dropped (run_bg's
        // failure): a plain thread would be one more of the same kind.
        {QString::fromUtf8("\U0001F9E9"), QStringLiteral("Dink Imports (Plugin)"),
         [this, u] { when_listed(u, [this, u] { if (actions_.dink_imports) run_bg(actions_.dink_imports, u); }); }},
        {QString::fromUtf8("\U0001F589"), QStringLiteral("Rename this account"),
         [this, u] { when_listed(u, [this, u] { if (actions_.rename) actions_.rename(u); }); }},
    };
}

QMenu* AccountListView::row_menu(const std::string& u, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3; }"
                                       "QMenu::item:selected { background-color: %3; color: %1; }")
                            .arg(palette::base, palette::account_name, palette::accent));
    QAction* shortcut = menu->addAction(QStringLiteral("Create desktop shortcut"));
    QObject::connect(shortcut, &QAction::triggered, menu, [this, u] {
        if (actions_.create_shortcut) actions_.create_shortcut(u);
    });
    return menu;
}

void AccountListView::add_row(const UserEntry& user, AccountMode mode, QWidget* box) {
    // Made inside its final parent and drawn by itself: one widget per row.
    const QString prefix = mode == AccountMode::Jagex ? QStringLiteral("\u25B6  ") : QStringLiteral("\u2666  ");
    auto* row = new AccountRow(prefix, QString::fromStdString(user.DisplayName), chip_defs(user.Username), box);
    QObject::connect(row, &QPushButton::clicked, row, [this, u = user.Username, mode] {
        when_listed(u, [this, u, mode] {
            const auto& act = mode == AccountMode::Jagex ? actions_.jagex_click : actions_.runelite_click;
            if (act) act(u);
        });
    });
    row->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(row, &QWidget::customContextMenuRequested, row, [this, row, u = user.Username](const QPoint& at) {
        row_menu(u, row)->popup(row->mapToGlobal(at));
    });
    if (actions_.attach_tooltip) {
        QPointer<AccountRow> r = row;
        actions_.attach_tooltip(row, [r](const QPoint& pos) { return r ? r->tooltip_at(pos) : QString(); });
    }
    static_cast<QVBoxLayout*>(box->layout())->addWidget(row);
    buttons_.push_back(row);
    if (!user.Username.empty()) running_marks_.emplace_back(norm_user(user.Username), row);
}

void AccountListView::load_users(const std::vector<UserEntry>& users_info, const AdminSet& admin_users) {
    show_rows(users_info, admin_users, false);
}

void AccountListView::show_rows(const std::vector<UserEntry>& users_info, const AdminSet& admin_users,
                                bool checking) {
    if (std::optional<std::string> line = set_aside_damaged_store(store_)) ui_.log(*line);
    const AccountGroups groups =
        group_accounts(users_info, admin_users, [types = store_.read_types()](const std::string& u) {
            return types.get_account_type(u);
        });
    // Live rows that are the kept ones: the rows stay, only their mark goes.
    const bool same = checking_ && !checking && groups == groups_;
    checking_ = checking;
    if (same) {
        for (auto& row : buttons_)
            if (row) row->set_checking(false);
    } else {
        build_rows(groups);
    }
    if (!checking) run_pending_click();
    if (on_rows_built_) on_rows_built_();
    if (!checking && on_live_rows_built_) on_live_rows_built_();
}

void AccountListView::build_rows(const AccountGroups& groups) {
    // One batch: nothing is drawn or laid out row by row.
    content_->setUpdatesEnabled(false);
    clear();
    groups_ = groups;
    if (!groups.jagex.empty()) {
        QWidget* box = add_box(QStringLiteral("Jagex Launcher Accounts"), 10, 8);
        for (const auto& u : groups.jagex) add_row(u, AccountMode::Jagex, box);
    }
    if (!groups.runelite.empty()) {
        QWidget* box = add_box(QStringLiteral("RuneLite Accounts"), 10, 14);
        for (const auto& u : groups.runelite) add_row(u, AccountMode::RuneLite, box);
    }
    auto* strip = new QWidget(content_);
    strip->setObjectName("bottom_strip");
    strip->setFixedHeight(24);
    layout_->addWidget(strip);
    layout_->addStretch(1);
    show_running_marks();
    for (auto& row : buttons_)
        if (row) row->set_checking(checking_);
    content_->setUpdatesEnabled(true);
}

}  // namespace zorv
