#include "accounts/account_list_view.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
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

// The look of every row, set once on the list: rows carry object names and
// hover properties, and a hover change re-polishes only the widgets whose
// property changed.
QString list_style_sheet() {
    return QStringLiteral(
               "QWidget { background-color: %1; }"
               "QGroupBox { background-color: %1; border: 1px groove #2b3a4e; margin-top: 10px; padding-top: 4px; }"
               "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top center;"
               " color: %3; background-color: %1; padding: 0 4px; }"
               "QFrame#row[hover=\"true\"], QWidget#holder[hover=\"true\"] { background-color: %2; }"
               "QPushButton#name { color: %4; background-color: %1; border: none; padding: 6px 10px; text-align: left; }"
               "QPushButton#name[hover=\"true\"] { color: %3; background-color: %2; }"
               "QPushButton#name:pressed { color: %3; background-color: %1; }"
               "QWidget#underline[hover=\"true\"] { background-color: %3; }"
               "QFrame#chip { background-color: %1; border: 1px solid %1; }"
               "QFrame#chip[hover=\"true\"] { background-color: %2; border: 1px solid %3; }"
               "QLabel#glyph { color: %5; background-color: %1; }"
               "QLabel#glyph[rowhover=\"true\"] { background-color: %2; }"
               "QLabel#glyph[lit=\"true\"] { color: %3; }"
               "QLabel#running_mark { color: %6; background-color: transparent; }")
        .arg(QLatin1String(kBase), QLatin1String(kHover), QLatin1String(kAccent), QLatin1String(kName),
             QLatin1String(kGlyph), QLatin1String(kRunning));
}

// Sets a style property and re-polishes the widget when it changed.
void set_style_flag(QWidget* w, const char* name, bool on) {
    if (w->property(name).toBool() == on) return;
    w->setProperty(name, on);
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// The name button: it is as wide as its text where the row has room, and
// narrower where it has not; then the name is drawn shortened in its middle
// (the prefix stays) and the full name is its tooltip. text() is always the
// full text.
class NameButton : public QPushButton {
public:
    NameButton(const QString& prefix, const QString& name, QWidget* parent)
        : QPushButton(prefix + literal_text(name), parent), prefix_(prefix), name_(name) {
        // May be narrower than its text (a push button's own policy forbids it).
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize minimumSizeHint() const override {
        QSize s = QPushButton::minimumSizeHint();
        s.setWidth(std::min(s.width(), fontMetrics().horizontalAdvance(prefix_) + 40));
        return s;
    }
    // The width the full text takes.
    int natural_width() const { return sizeHint().width(); }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QPushButton::resizeEvent(e);
        setToolTip(width() < natural_width() ? name_ : QString());
    }
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        if (width() < natural_width()) {
            const int room = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this).width() -
                             fontMetrics().horizontalAdvance(prefix_);
            opt.text = prefix_ + literal_text(fontMetrics().elidedText(name_, Qt::ElideMiddle, std::max(0, room)));
        }
        p.drawControl(QStyle::CE_PushButton, opt);
    }

private:
    QString prefix_;
    QString name_;
};

// The name holder takes the row's free width but asks for none, so a long
// name never makes the list wider than its window.
class NameHolder : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return minimumSizeHint(); }
};

struct Chip {
    QFrame* frame;
    QLabel* glyph;
    bool hovered = false;
};

// Hover and click handling of one row. Its visuals follow two kinds of
// state, the row's hover and each chip's hover, so that entering a chip
// inside a hovered row and leaving it again ends in the right colours.
class RowController : public QObject {
public:
    RowController(QFrame* row, NameButton* name, QWidget* holder, QWidget* underline, QObject* parent)
        : QObject(parent), row_(row), name_(name), holder_(holder), underline_(underline) {}

    void add_chip(QFrame* frame, QLabel* glyph, std::function<void()> on_press) {
        chips_.push_back({frame, glyph});
        presses_.push_back(std::move(on_press));
        frame->installEventFilter(this);
    }
    void watch_row() { row_->installEventFilter(this); }
    void apply() {
        for (QWidget* w : {static_cast<QWidget*>(row_), holder_, static_cast<QWidget*>(name_), underline_})
            set_style_flag(w, "hover", row_hover_);
        row_->setCursor(row_hover_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
        underline_->setFixedWidth(row_hover_ ? std::max(0, std::min(name_->width(), name_->natural_width()) - 4) : 0);
        for (const Chip& c : chips_) {
            set_style_flag(c.frame, "hover", c.hovered);
            set_style_flag(c.glyph, "rowhover", row_hover_);
            set_style_flag(c.glyph, "lit", c.hovered || row_hover_);
        }
    }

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
    NameButton* name_;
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

QLabel* AccountListView::add_running_mark(QWidget* holder, const std::string& user) {
    auto* mark = new QLabel(holder);
    mark->setObjectName("running_mark");
    mark->setFont(with_symbol_fonts(arial(10, true)));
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
        QWidget* holder = mark->parentWidget();
        QLabel* fresh = add_running_mark(holder, {});
        delete holder->layout()->replaceWidget(mark, fresh);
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

std::vector<AccountListView::ChipDef> AccountListView::chip_defs(const std::string& u) {
    // Created folder, Dink, rename; laid out right to left, so they read
    // rename, Dink, folder.
    return {
        {"\U0001F4C1", "Open screenshots folder", [this, u] { if (actions_.open_screenshots) actions_.open_screenshots(u); }},
        // A Dink import that cannot get a worker is dropped (run_bg's
        // failure): a plain thread would be one more of the same kind.
        {"\U0001F9E9", "Dink Imports (Plugin)", [this, u] { if (actions_.dink_imports) run_bg(actions_.dink_imports, u); }},
        {"\U0001F589", "Rename this account", [this, u] { if (actions_.rename) actions_.rename(u); }},
    };
}

AccountListView::NameParts AccountListView::add_name(const UserEntry& user, AccountMode mode, QFrame* row) {
    auto* holder = new NameHolder(row);
    holder->setObjectName("holder");
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* hl = new QVBoxLayout(holder);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    const QString prefix = mode == AccountMode::Jagex ? QStringLiteral("\u25B6  ") : QStringLiteral("\u2666  ");
    // The full name is shown as it is: an '&' in it is no mnemonic.
    auto* name = new NameButton(prefix, QString::fromStdString(user.DisplayName), holder);
    name->setObjectName("name");
    name->setFlat(true);
    name->setFocusPolicy(Qt::NoFocus);
    name->setFont(arial(12, true));
    auto* underline = new QWidget(holder);
    underline->setObjectName("underline");
    underline->setFixedHeight(2);
    underline->setFixedWidth(0);
    // The name and, right after it, the running mark; the underline below.
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    line->addWidget(name);
    line->addWidget(add_running_mark(holder, user.Username), 0, Qt::AlignVCenter);
    line->addStretch(1);
    hl->addLayout(line);
    hl->addWidget(underline, 0, Qt::AlignLeft);
    static_cast<QHBoxLayout*>(row->layout())->addWidget(holder, 1);
    QObject::connect(name, &QPushButton::clicked, row, [this, u = user.Username, mode] {
        const auto& act = mode == AccountMode::Jagex ? actions_.jagex_click : actions_.runelite_click;
        if (act) act(u);
    });
    auto* ctl = new RowController(row, name, holder, underline, row);
    return {name, ctl};
}

QLabel* AccountListView::add_chip(const ChipDef& def, QFrame* row, QObject* controller) {
    auto* chip = new QFrame(row);
    chip->setObjectName("chip");
    auto* cl = new QHBoxLayout(chip);
    cl->setContentsMargins(1, 1, 1, 1);
    auto* glyph = new MonoGlyphLabel(QString::fromUtf8(def.glyph), chip);
    glyph->setObjectName("glyph");
    glyph->setFont(with_symbol_fonts(arial(11, true)));
    glyph->setContentsMargins(6, 3, 6, 3);
    glyph->setCursor(Qt::PointingHandCursor);
    chip->setCursor(Qt::PointingHandCursor);
    cl->addWidget(glyph);
    static_cast<RowController*>(controller)->add_chip(chip, glyph, def.press);
    if (actions_.attach_tooltip) actions_.attach_tooltip(chip, QString::fromUtf8(def.tip));
    return glyph;
}

void AccountListView::add_row(const UserEntry& user, AccountMode mode, QWidget* box) {
    // Every widget is made inside its final parent and styled by the list's
    // one style sheet.
    auto* wrap = new QWidget(box);
    auto* wl = new QVBoxLayout(wrap);
    wl->setContentsMargins(16, 6, 16, 6);
    auto* row = new QFrame(wrap);
    row->setObjectName("row");
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(8, 0, 0, 0);
    rl->setSpacing(0);

    NameParts name = add_name(user, mode, row);
    rl->addSpacing(8);
    std::vector<QLabel*> glyphs;
    for (const ChipDef& def : chip_defs(user.Username)) glyphs.push_back(add_chip(def, row, name.controller));
    // The chips go in right to left: each at the right end, 10 pixels of
    // space to its left.
    for (auto it = glyphs.rbegin(); it != glyphs.rend(); ++it) {
        rl->addSpacing(10);
        rl->addWidget((*it)->parentWidget());
    }
    static_cast<RowController*>(name.controller)->watch_row();
    static_cast<RowController*>(name.controller)->apply();

    wl->addWidget(row);
    static_cast<QVBoxLayout*>(box->layout())->addWidget(wrap);
    buttons_.push_back(name.button);
    for (QLabel* g : glyphs) buttons_.push_back(g);
}

void AccountListView::load_users(const std::vector<UserEntry>& users_info, const AdminSet& admin_users) {
    // One batch: nothing is drawn or laid out row by row.
    content_->setUpdatesEnabled(false);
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
    layout_->addWidget(strip);
    layout_->addStretch(1);
    show_running_marks();
    content_->setUpdatesEnabled(true);
    if (on_rows_built_) on_rows_built_();
}

}  // namespace zorv
