#include "accounts/account_list_view.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/background.h"
#include "ui/theme_qt.h"
#include "ui/ui_port_qt.h"
#include "widgets/mono_glyph_label_widget.h"
#include "widgets/palette.h"

namespace zorv {

namespace {

constexpr const char* kBase = "#0a0f1a";
constexpr const char* kHover = "#0d1520";
constexpr const char* kName = "#00C3FF";
constexpr const char* kGlyph = "#4fa3c8";
constexpr const char* kAccent = palette::accent;
constexpr const char* kRunning = "#21c964";

struct Chip {
    QFrame* frame;
    QLabel* glyph;
    bool hovered = false;
};

// Hover and click handling of one row. Its visuals are computed from two
// kinds of state, the row's hover and each chip's hover, so that entering a
// chip inside a hovered row and leaving it again ends in the right colours.
class RowController : public QObject {
public:
    RowController(QFrame* row, QPushButton* name, QWidget* holder, QWidget* underline, QObject* parent)
        : QObject(parent), row_(row), name_(name), holder_(holder), underline_(underline) {}

    void add_chip(QFrame* frame, QLabel* glyph, std::function<void()> on_press) {
        chips_.push_back({frame, glyph});
        presses_.push_back(std::move(on_press));
        frame->installEventFilter(this);
    }
    void watch_row() { row_->installEventFilter(this); }
    void apply() {
        const char* bg = row_hover_ ? kHover : kBase;
        row_->setStyleSheet(QStringLiteral("QFrame#row { background-color: %1; }").arg(bg));
        holder_->setStyleSheet(QStringLiteral("background-color: %1;").arg(bg));
        name_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: %2; border: none; "
                                            "padding: 6px 10px; text-align: left; }"
                                            "QPushButton:pressed { color: %3; background-color: %4; }")
                                 .arg(row_hover_ ? kAccent : kName, bg, kAccent, kBase));
        row_->setCursor(row_hover_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (row_hover_) {
            underline_->setFixedWidth(std::max(0, name_->width() - 4));
            underline_->setStyleSheet(QStringLiteral("background-color: %1;").arg(kAccent));
        } else {
            underline_->setFixedWidth(0);
            underline_->setStyleSheet(QStringLiteral("background-color: %1;").arg(kBase));
        }
        for (const Chip& c : chips_) {
            c.frame->setStyleSheet(QStringLiteral("QFrame#chip { background-color: %1; border: 1px solid %2; }")
                                       .arg(c.hovered ? kHover : kBase, c.hovered ? kAccent : kBase));
            c.glyph->setStyleSheet(QStringLiteral("color: %1; background-color: %2;")
                                       .arg((c.hovered || row_hover_) ? kAccent : kGlyph, bg));
        }
    }
    bool row_hovered() const { return row_hover_; }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        const auto t = ev->type();
        if (obj == row_) {
            if (t == QEvent::Enter || t == QEvent::Leave) {
                row_hover_ = (t == QEvent::Enter);
                apply();
            }
            return false;
        }
        for (size_t i = 0; i < chips_.size(); ++i) {
            if (obj != chips_[i].frame) continue;
            if (t == QEvent::Enter || t == QEvent::Leave) {
                chips_[i].hovered = (t == QEvent::Enter);
                apply();
            } else if (t == QEvent::MouseButtonPress &&
                       static_cast<QMouseEvent*>(ev)->button() == Qt::LeftButton) {
                presses_[i]();
            }
        }
        return false;
    }

private:
    QFrame* row_;
    QPushButton* name_;
    QWidget* holder_;
    QWidget* underline_;
    std::vector<Chip> chips_;
    std::vector<std::function<void()>> presses_;
    bool row_hover_ = false;
};

}  // namespace

AccountListView::AccountListView(QWidget* content, UiPort& ui, std::shared_ptr<CommandRunner> runner,
                                 AccountTypeStore store, RowActions actions)
    : content_(content), layout_(new QVBoxLayout(content)), ui_(ui), runner_(std::move(runner)),
      store_(std::move(store)), actions_(std::move(actions)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    content_->setStyleSheet(QStringLiteral("background-color: %1;").arg(kBase));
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

QLabel* AccountListView::add_running_mark(QWidget* row, const std::string& user) {
    auto* mark = new QLabel(row);
    mark->setObjectName("running_mark");
    mark->setFont(with_symbol_fonts(arial(10, true)));
    mark->setStyleSheet(colors_css(kRunning, "transparent"));
    mark->setContentsMargins(6, 0, 0, 0);
    mark->hide();
    if (!user.empty()) running_marks_.emplace_back(norm_user(user), mark);
    return mark;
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

// A mark whose clients changed is replaced by a new one, since a row
// control's tooltip is given once, when it is attached.
void AccountListView::show_running_marks() {
    for (auto& [key, mark] : running_marks_) {
        if (!mark) continue;
        auto it = running_.find(key);
        const std::vector<Pid> none;
        const std::vector<Pid>& pids = it == running_.end() ? none : it->second;
        const QString tip = running_tooltip(pids);
        if (mark->property("clients").toString() == tip) continue;
        QWidget* row = mark->parentWidget();
        QLabel* fresh = add_running_mark(row, {});
        delete row->layout()->replaceWidget(mark, fresh);
        mark->hide();
        mark->setObjectName({});
        mark->deleteLater();
        mark = fresh;
        fresh->setProperty("clients", tip);
        if (tip.isEmpty()) continue;
        fresh->setText(pids.size() > 1 ? QStringLiteral("\u25CF %1").arg(pids.size()) : QStringLiteral("\u25CF"));
        fresh->show();
        if (actions_.attach_tooltip) actions_.attach_tooltip(fresh, tip);
    }
}

void AccountListView::load_users() {
    clear();
    auto* label = new QLabel(QStringLiteral("Loading accounts..."), content_);
    label->setObjectName("placeholder");
    label->setFont(arial(12, true));
    label->setStyleSheet(colors_css(kAccent, kBase));
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(0, 18, 0, 18);
    layout_->addWidget(label);
    layout_->addStretch(1);
    start_load_users_async();
}

void AccountListView::start_load_users_async() {
    // The worker may outlive the window (closed during a slow listing): it
    // touches nothing of it. Its result goes through the application, and on
    // the UI thread it reaches the view (and the view's port) only while the
    // view lives.
    std::weak_ptr<int> alive = alive_;
    auto runner = runner_;
    run_bg([this, alive, runner] {
        UserListing listing = list_users(*runner);
        post_to_ui_thread([this, alive, listing = std::move(listing)] {
            if (alive.expired()) return;
            if (!listing.error.empty()) ui_.log("[ERROR] Failed to load users: " + listing.error + "\n");
            load_users(listing.users, listing.admins);
        });
    });
}

QWidget* AccountListView::add_box(const QString& title, int margin_top, int margin_bottom) {
    auto* box = new QGroupBox(title, content_);
    box->setFont(arial(13, true));
    box->setStyleSheet(QStringLiteral("QGroupBox { background-color: %1; border: 1px groove #2b3a4e; "
                                      "margin-top: 10px; padding-top: 4px; }"
                                      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top center;"
                                      " color: %2; background-color: %1; padding: 0 4px; }")
                           .arg(kBase, kAccent));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(8, 6 + 10, 8, 6);
    inner->setSpacing(0);
    auto* wrap = new QWidget(content_);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(12, margin_top, 12, margin_bottom);
    wl->addWidget(box);
    layout_->addWidget(wrap);
    return box;
}

void AccountListView::add_row(const UserEntry& user, AccountMode mode, QWidget* box) {
    const std::string u = user.Username;
    auto* row = new QFrame(box);
    row->setObjectName("row");
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(8, 0, 0, 0);
    rl->setSpacing(0);

    auto* holder = new QWidget(row);
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    const QString prefix = mode == AccountMode::Jagex ? QStringLiteral("\u25B6  ") : QStringLiteral("\u2666  ");
    // The full name is shown as it is: an '&' in it is no mnemonic.
    auto* name = new QPushButton(prefix + literal_text(QString::fromStdString(user.DisplayName)), holder);
    name->setObjectName("name");
    name->setFlat(true);
    name->setFocusPolicy(Qt::NoFocus);
    name->setFont(arial(12, true));
    auto* underline = new QWidget(holder);
    underline->setFixedHeight(2);
    underline->setFixedWidth(0);
    hl->addWidget(name, 0, Qt::AlignLeft);
    hl->addWidget(underline, 0, Qt::AlignLeft);
    rl->addWidget(holder);
    rl->addWidget(add_running_mark(row, u), 0, Qt::AlignVCenter);
    rl->addSpacing(8);
    rl->addStretch(1);

    auto* ctl = new RowController(row, name, holder, underline, row);
    QObject::connect(name, &QPushButton::clicked, row, [this, u, mode] {
        const auto& act = mode == AccountMode::Jagex ? actions_.jagex_click : actions_.runelite_click;
        if (act) act(u);
    });

    struct ChipSpec {
        const char* glyph;
        const char* tip;
        std::function<void()> press;
    };
    // Created folder, Dink, rename; laid out right to left, so they read
    // rename, Dink, folder.
    std::vector<ChipSpec> specs = {
        {"\U0001F4C1", "Open screenshots folder", [this, u] { if (actions_.open_screenshots) actions_.open_screenshots(u); }},
        {"\U0001F9E9", "Dink Imports (Plugin)", [this, u] {
             if (!actions_.dink_imports) return;
             auto fn = actions_.dink_imports;
             if (!run_bg(fn, u)) {
                 try {
                     std::thread(fn, u).detach();
                 } catch (...) {
                 }
             }
         }},
        {"\U0001F589", "Rename this account", [this, u] { if (actions_.rename) actions_.rename(u); }},
    };
    std::vector<QLabel*> glyphs;
    std::vector<QFrame*> chips;
    for (auto& s : specs) {
        auto* chip = new QFrame(row);
        chip->setObjectName("chip");
        auto* cl = new QHBoxLayout(chip);
        cl->setContentsMargins(1, 1, 1, 1);
        auto* glyph = new MonoGlyphLabel(QString::fromUtf8(s.glyph), chip);
        glyph->setFont(with_symbol_fonts(arial(11, true)));
        glyph->setContentsMargins(6, 3, 6, 3);
        glyph->setCursor(Qt::PointingHandCursor);
        chip->setCursor(Qt::PointingHandCursor);
        cl->addWidget(glyph);
        ctl->add_chip(chip, glyph, s.press);
        if (actions_.attach_tooltip) actions_.attach_tooltip(chip, QString::fromUtf8(s.tip));
        glyphs.push_back(glyph);
        chips.push_back(chip);
    }
    for (int i = static_cast<int>(chips.size()) - 1; i >= 0; --i) {
        rl->addSpacing(10);
        rl->addWidget(chips[i]);
    }
    ctl->watch_row();
    ctl->apply();

    auto* bl = static_cast<QVBoxLayout*>(box->layout());
    auto* wrap = new QWidget(box);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(16, 6, 16, 6);
    wl->addWidget(row);
    bl->addWidget(wrap);

    buttons_.push_back(name);
    for (QLabel* g : glyphs) buttons_.push_back(g);
}

void AccountListView::load_users(const std::vector<UserEntry>& users_info, const AdminSet& admin_users) {
    clear();
    groups_ = {};
    if (std::optional<std::string> line = set_aside_damaged_store(store_)) ui_.log(*line);
    try {
        AccountGroups groups =
            group_accounts(users_info, admin_users, [types = store_.read_types()](const std::string& u) {
                return types.get_account_type(u);
            });
        groups_ = groups;
        if (!groups.jagex.empty()) {
            QWidget* box = add_box(QStringLiteral("Jagex Launcher Accounts"), 10, 8);
            for (const auto& u : groups.jagex) add_row(u, AccountMode::Jagex, box);
        }
        if (!groups.runelite.empty()) {
            QWidget* box = add_box(QStringLiteral("RuneLite Accounts"), 10, 14);
            for (const auto& u : groups.runelite) add_row(u, AccountMode::RuneLite, box);
        }
    } catch (const std::exception& e) {
        ui_.log(std::string("[ERROR] Failed to load users: ") + e.what() + "\n");
    }
    auto* strip = new QWidget(content_);
    strip->setObjectName("bottom_strip");
    strip->setFixedHeight(24);
    strip->setStyleSheet(QStringLiteral("background-color: %1;").arg(kBase));
    layout_->addWidget(strip);
    layout_->addStretch(1);
    show_running_marks();
    if (on_rows_built_) on_rows_built_();
}

}  // namespace zorv
