#include "addons/shortkeys_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "addons/instant_engine.h"
#include "addons/shortkeys_config.h"
#include "shell/theme_qt.h"
#include "widgets/background_qt.h"

namespace zorv {

namespace {

QPointer<ShortkeysUI> _singleton;

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(consolas(10));
    l->setStyleSheet(colors_css(THEME_TEXT, THEME_BG));
    return l;
}

QLabel* title_label(const QString& text, QWidget* parent) {
    QLabel* l = plain_label(text, parent);
    l->setFont(consolas(14, true));
    l->setStyleSheet(colors_css(THEME_ACC, THEME_BG));
    return l;
}

QLabel* muted_label(const QString& text, QWidget* parent) {
    QLabel* l = plain_label(text, parent);
    l->setFont(consolas(9, true));
    l->setStyleSheet(colors_css(THEME_MUTE, THEME_BG));
    return l;
}

// A standard button with at least `pad` pixels between its text and edge.
QPushButton* button(const QString& text, const char* name, QWidget* parent, int pad = 6) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    const QFontMetrics fm(b->font());
    b->setMinimumWidth(std::max(b->sizeHint().width(), fm.horizontalAdvance(text) + 2 * pad + 4));
    b->setMinimumHeight(std::max(b->sizeHint().height(), fm.height() + 2 * pad));
    return b;
}

QHBoxLayout* strip(QVBoxLayout* outer, int left, int top, int right, int bottom) {
    auto* h = new QHBoxLayout();
    h->setContentsMargins(left, top, right, bottom);
    h->setSpacing(0);
    outer->addLayout(h);
    return h;
}

int char_width(const QFont& f, int chars) { return QFontMetrics(f).horizontalAdvance(QLatin1Char('0')) * chars; }

// The replacement box: wraps at word boundaries and draws its text cursor
// in the accent colour.
class ReplacementBox : public QPlainTextEdit {
public:
    explicit ReplacementBox(QWidget* parent) : QPlainTextEdit(parent) {
        setFont(consolas(10));
        setWordWrapMode(QTextOption::WordWrap);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setTabChangesFocus(false);
        setCursorWidth(0);  // drawn in paintEvent
        setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(colors_css(THEME_TEXT, THEME_CARD)));
        const QFontMetrics fm(font());
        const int frame = 2 * frameWidth() + static_cast<int>(2 * document()->documentMargin());
        setFixedHeight(fm.lineSpacing() * 3 + frame);
        setMinimumWidth(char_width(font(), 20));
        connect(this, &QPlainTextEdit::cursorPositionChanged, viewport(), qOverload<>(&QWidget::update));
    }

    QSize sizeHint() const override { return {char_width(font(), 72) + 2 * frameWidth(), height()}; }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPlainTextEdit::paintEvent(e);
        if (!hasFocus()) return;
        QPainter p(viewport());
        const QRect r = cursorRect();
        p.fillRect(QRect(r.left(), r.top(), 2, r.height()), QColor(THEME_ACC));
    }
    void focusInEvent(QFocusEvent* e) override {
        QPlainTextEdit::focusInEvent(e);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QPlainTextEdit::focusOutEvent(e);
        viewport()->update();
    }
};

}  // namespace

ShortkeysUI::ShortkeysUI(QWidget* master, const std::string& appdata_dir, InstantEngine& engine)
    : QWidget(master, Qt::Window), appdata_dir_(appdata_dir), engine_(engine) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Zorv Add-ons & Shortkeys"));
    resize(740, 560);
    setMinimumSize(700, 520);
    fill_background(this, THEME_BG);

    prompts.message = [this](ShortkeysPrompts::Kind kind, const QString& title, const QString& text) {
        switch (kind) {
            case ShortkeysPrompts::Kind::Error: QMessageBox::critical(this, title, text); break;
            case ShortkeysPrompts::Kind::Warning: QMessageBox::warning(this, title, text); break;
            case ShortkeysPrompts::Kind::Information: QMessageBox::information(this, title, text); break;
        }
    };
    prompts.question = [this](const QString& title, const QString& text) {
        return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    prompts.ask = [this](const QString& title, const QString& prompt, const QString& initial) {
        return ask_name_dialog(this, title, prompt, initial);
    };

    // The opening rewrites the file. One that cannot be used (replaced by the
    // default) or that is in the item-list form (rewritten in the profile
    // form, which may drop items) is kept beside it first; when no copy can
    // be made, the file is left alone until the user saves.
    LoadResult loaded = _load_checked(appdata_dir_);
    if (loaded.unusable || loaded.item_list) {
        try {
            if (loaded.unusable) _keep_bad_copy(appdata_dir_);
            else _keep_item_list_copy(appdata_dir_);
        } catch (...) {
            hold_writes_ = true;
        }
    }
    data_ = std::move(loaded.data);

    auto active = data_.find("active");
    cur_ = (active != data_.end() && active->is_string()) ? qs(active->get<std::string>()) : QStringLiteral("default");
    _build();
    _load_rows();
    _apply_engine();
    if (engine_.facility_available() && enabled_var_->isChecked()) engine_.enable();
    _update_status();
    show();
}

void ShortkeysUI::_build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Profile strip.
    QHBoxLayout* prof = strip(outer, 10, 10, 10, 4);
    prof->addWidget(plain_label(QStringLiteral("Profile:"), this));
    combo_ = new QComboBox(this);
    combo_->setObjectName("profile");
    combo_->setEditable(false);
    combo_->setMinimumContentsLength(18);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    prof->addSpacing(6);
    prof->addWidget(combo_);
    prof->addSpacing(6);
    connect(combo_, &QComboBox::activated, this, [this](int i) { _select_profile(combo_->itemText(i)); });
    const std::pair<const char*, const char*> profile_buttons[] = {
        {"Add Profile", "add_profile"}, {"Rename", "rename"}, {"Delete", "delete"}};
    for (const auto& [text, name] : profile_buttons) {
        QPushButton* b = button(QLatin1String(text), name, this);
        prof->addSpacing(4);
        prof->addWidget(b);
        prof->addSpacing(4);
    }
    connect(findChild<QPushButton*>("add_profile"), &QPushButton::clicked, this, [this] { _add_profile(); });
    connect(findChild<QPushButton*>("rename"), &QPushButton::clicked, this, [this] { _rename_profile(); });
    connect(findChild<QPushButton*>("delete"), &QPushButton::clicked, this, [this] { _delete_profile(); });
    prof->addStretch(1);

    // Option strip, at the right.
    QHBoxLayout* opts = strip(outer, 10, 0, 10, 6);
    opts->addStretch(1);
    enabled_var_ = new QCheckBox(QStringLiteral("Enabled"), this);
    enabled_var_->setObjectName("enabled");
    enabled_var_->setChecked(_truthy(data_.value("enabled", ojson(true))));
    boundary_var_ = new QCheckBox(QStringLiteral("Boundary"), this);
    boundary_var_->setObjectName("boundary");
    boundary_var_->setChecked(_truthy(data_.value("boundary_mode", ojson(false))));
    fill_background(enabled_var_, THEME_BG);
    fill_background(boundary_var_, THEME_BG);
    opts->addWidget(enabled_var_);
    opts->addSpacing(8);
    opts->addWidget(boundary_var_);
    connect(enabled_var_, &QCheckBox::clicked, this, [this] { _toggle_enabled(); });
    connect(boundary_var_, &QCheckBox::clicked, this, [this] { _apply_engine(); });

    if (!engine_.facility_available()) {
        QHBoxLayout* warn = strip(outer, 10, 0, 10, 6);
        warning_ = muted_label(
            QStringLiteral("⚠ No global keyboard hook on this desktop: install the keyboard hook facility "
                           "to enable global expansions."),
            this);
        warning_->setObjectName("warning");
        warning_->setWordWrap(true);
        warn->addWidget(warning_, 1);
    }

    if (hold_writes_) {
        QHBoxLayout* held = strip(outer, 10, 0, 10, 6);
        held_ = muted_label(QStringLiteral("⚠ No copy of the old shortkeys.json could be kept, so the file is "
                                           "left as it is until you press Save."),
                            this);
        held_->setObjectName("held_warning");
        held_->setWordWrap(true);
        held->addWidget(held_, 1);
    }

    QHBoxLayout* title = strip(outer, 12, 4, 0, 2);
    title->addWidget(title_label(QStringLiteral("Text Expansions"), this));
    title->addStretch(1);

    QHBoxLayout* hint = strip(outer, 12, 0, 0, 6);
    hint->addWidget(muted_label(QStringLiteral("Use \\n or {ENTER}/{SHIFT+ENTER}/{TAB}."), this));
    hint->addStretch(1);

    QHBoxLayout* tools = strip(outer, 10, 0, 10, 6);
    QPushButton* add = button(QStringLiteral("Add"), "add", this);
    QPushButton* save = button(QStringLiteral("Save"), "save", this);
    QPushButton* reload = button(QStringLiteral("Reload"), "reload", this);
    tools->addWidget(add);
    tools->addSpacing(6);
    tools->addWidget(save);
    tools->addSpacing(6);
    tools->addWidget(reload);
    tools->addStretch(1);
    connect(add, &QPushButton::clicked, this, [this] { _add_row(); });
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    connect(reload, &QPushButton::clicked, this, [this] { _load_rows(); });

    QHBoxLayout* head = strip(outer, 12, 0, 12, 0);
    head->addWidget(plain_label(QStringLiteral("Shortkey"), this));
    head->addSpacing(6);
    head->addWidget(plain_label(QStringLiteral("Replacement (multi-line)"), this));
    head->addStretch(1);

    QHBoxLayout* list = strip(outer, 10, 8, 10, 8);
    auto* area = new QScrollArea(this);
    area->setObjectName("list");
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);  // the panel spans the visible width
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fill_background(area->viewport(), THEME_BG);
    panel_ = new QWidget(area);
    fill_background(panel_, THEME_BG);
    panel_layout_ = new QVBoxLayout(panel_);
    panel_layout_->setContentsMargins(4, 4, 4, 4);
    panel_layout_->setSpacing(8);
    panel_layout_->addStretch(1);
    area->setWidget(panel_);
    list->addWidget(area, 1);
    outer->setStretchFactor(list, 1);

    QHBoxLayout* bottom = strip(outer, 10, 0, 10, 10);
    state_ = muted_label(QString(), this);
    state_->setObjectName("status");
    bottom->addWidget(state_);
    bottom->addStretch(1);
    QPushButton* close = button(QStringLiteral("Close"), "close", this);
    bottom->addWidget(close);
    connect(close, &QPushButton::clicked, this, [this] { _on_close(); });

    _refresh_profiles();
}

bool ShortkeysUI::_has_profile(const QString& name) const {
    auto p = data_.find("profiles");
    return p != data_.end() && p->is_object() && p->contains(ss(name));
}

void ShortkeysUI::_refresh_profiles() {
    QSignalBlocker block(combo_);
    combo_->clear();
    auto p = data_.find("profiles");
    if (p != data_.end() && p->is_object())
        for (auto it = p->begin(); it != p->end(); ++it) combo_->addItem(qs(it.key()));
    const int i = combo_->findText(cur_, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo_->setPlaceholderText(cur_);  // shown when cur names no stored profile
    combo_->setCurrentIndex(i);
}

bool ShortkeysUI::_write() {
    if (hold_writes_) return true;  // the file stays as it is until Save
    try {
        zorv::_save(appdata_dir_, data_);
        return true;
    } catch (...) {
        return false;
    }
}

void ShortkeysUI::_message(ShortkeysPrompts::Kind kind, const QString& text) {
    if (prompts.message) prompts.message(kind, QStringLiteral("Shortkeys"), text);
}

std::optional<QString> ShortkeysUI::_ask(const QString& title, const QString& msg, const QString& initial) {
    if (!prompts.ask) return std::nullopt;
    return prompts.ask(title, msg, initial);
}

void ShortkeysUI::_clear_rows() {
    for (Row& r : rows_) delete r.frame;
    rows_.clear();
}

void ShortkeysUI::_add_row(const QString& t_val, const QString& r_val) {
    auto* card = new QFrame(panel_);
    card->setFrameShape(QFrame::NoFrame);
    fill_background(card, THEME_CARD);
    auto* h = new QHBoxLayout(card);
    h->setContentsMargins(8, 6, 6, 6);
    h->setSpacing(0);

    auto* trigger = new QLineEdit(t_val, card);
    trigger->setObjectName("trigger");
    trigger->setFixedWidth(char_width(trigger->font(), 18) + 12);
    h->addWidget(trigger, 0, Qt::AlignTop);
    h->addSpacing(8);

    auto* repl = new ReplacementBox(card);
    repl->setObjectName("replacement");
    repl->setPlainText(r_val);
    h->addWidget(repl, 1);
    h->addSpacing(8);

    auto* remove = new QPushButton(QStringLiteral("✕"), card);
    remove->setObjectName("remove");
    remove->setFixedWidth(std::max(remove->sizeHint().height(), char_width(remove->font(), 3) + 8));
    h->addWidget(remove, 0, Qt::AlignTop);
    connect(remove, &QPushButton::clicked, this, [this, card] { _remove_row(card); });

    panel_layout_->insertWidget(panel_layout_->count() - 1, card);  // before the closing stretch
    rows_.push_back({trigger, repl, card});
}

void ShortkeysUI::_remove_row(QFrame* frame) {
    for (auto it = rows_.begin(); it != rows_.end(); ++it)
        if (it->frame == frame) {
            rows_.erase(it);
            frame->deleteLater();
            frame->hide();
            return;
        }
}

void ShortkeysUI::_load_rows() {
    _clear_rows();
    for (const auto& [t, r] : _profile_pairs(data_, ss(cur_))) _add_row(qs(t), qs(r));
}

bool ShortkeysUI::_apply_engine() {
    engine_.set_boundary(boundary_var_->isChecked());
    engine_.set_map(_profile_pairs(data_, ss(cur_)));
    data_["enabled"] = enabled_var_->isChecked();
    data_["boundary_mode"] = boundary_var_->isChecked();
    if (!_write()) return false;
    if (!enabled_var_->isChecked()) engine_.disable();
    else if (engine_.facility_available()) engine_.enable();
    _update_status();
    return true;
}

void ShortkeysUI::_toggle_enabled() { _apply_engine(); }

void ShortkeysUI::_update_status() {
    QString text;
    if (!engine_.facility_available()) text = QStringLiteral("Engine: OFF (keyboard not installed)");
    else if (enabled_var_->isChecked() && engine_.is_enabled()) text = QStringLiteral("Engine: ON");
    else text = QStringLiteral("Engine: OFF");
    state_->setText(text);
}

void ShortkeysUI::_select_profile(const QString& name) {
    cur_ = name;
    _load_rows();
    _apply_engine();
}

void ShortkeysUI::_save() {
    ojson pairs = ojson::array();
    for (const Row& r : rows_) {
        const QString trigger = r.trigger->text().trimmed();
        if (trigger.isEmpty()) continue;
        if (pairs.size() >= static_cast<size_t>(kMaxExpansions)) break;
        pairs.push_back(ojson::array({ss(trigger), ss(r.replacement->toPlainText())}));
    }
    if (!data_.contains("profiles") || !data_["profiles"].is_object()) data_["profiles"] = ojson::object();
    data_["profiles"][ss(cur_)] = std::move(pairs);
    data_["enabled"] = enabled_var_->isChecked();
    data_["boundary_mode"] = boundary_var_->isChecked();
    hold_writes_ = false;  // the user's Save replaces whatever the file held
    if (!_write()) return;
    if (held_) held_->hide();
    if (!_apply_engine()) return;
    _message(ShortkeysPrompts::Kind::Information, QStringLiteral("Saved."));
}

void ShortkeysUI::_add_profile() {
    const std::optional<QString> name = _ask(QStringLiteral("Add Profile"), QStringLiteral("Profile name:"), QString());
    if (!name || name->isEmpty()) return;
    if (_has_profile(*name)) {
        _message(ShortkeysPrompts::Kind::Error, QStringLiteral("Profile already exists."));
        return;
    }
    if (!data_.contains("profiles") || !data_["profiles"].is_object()) data_["profiles"] = ojson::object();
    data_["profiles"][ss(*name)] = ojson::array();
    cur_ = *name;
    _refresh_profiles();
    if (!_write()) return;
    _load_rows();
    _apply_engine();
}

void ShortkeysUI::_rename_profile() {
    if (!_has_profile(cur_)) return;
    const std::optional<QString> name =
        _ask(QStringLiteral("Rename Profile"), QStringLiteral("New name for '%1':").arg(cur_), cur_);
    if (!name || name->isEmpty() || *name == cur_) return;
    if (_has_profile(*name)) {
        _message(ShortkeysPrompts::Kind::Error, QStringLiteral("Profile already exists."));
        return;
    }
    ojson& profiles = data_["profiles"];
    ojson moved = profiles[ss(cur_)];
    profiles.erase(ss(cur_));
    profiles[ss(*name)] = std::move(moved);
    cur_ = *name;
    _refresh_profiles();
    if (!_write()) return;
    _apply_engine();
}

void ShortkeysUI::_delete_profile() {
    if (cur_ == QLatin1String("default")) {
        _message(ShortkeysPrompts::Kind::Warning, QStringLiteral("Cannot delete the default profile."));
        return;
    }
    if (!_has_profile(cur_)) return;
    if (!prompts.question ||
        !prompts.question(QStringLiteral("Shortkeys"), QStringLiteral("Delete profile '%1'?").arg(cur_)))
        return;
    ojson& profiles = data_["profiles"];
    profiles.erase(ss(cur_));
    cur_ = profiles.empty() ? QStringLiteral("default") : qs(profiles.begin().key());
    _refresh_profiles();
    if (!_write()) return;
    _load_rows();
    _apply_engine();
}

void ShortkeysUI::_on_close() { close(); }

std::optional<QString> ask_name_dialog(QWidget* parent, const QString& title, const QString& prompt,
                                       const QString& initial) {
    QDialog dlg(parent);
    dlg.setObjectName("ask_name");
    dlg.setWindowTitle(title);
    dlg.setWindowModality(Qt::ApplicationModal);
    fill_background(&dlg, THEME_BG);
    auto* v = new QVBoxLayout(&dlg);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    QHBoxLayout* p = strip(v, 12, 12, 12, 6);
    p->addWidget(plain_label(prompt, &dlg));
    p->addStretch(1);

    QHBoxLayout* e = strip(v, 12, 6, 12, 6);
    auto* entry = new QLineEdit(initial, &dlg);
    entry->setObjectName("name");
    entry->setMinimumWidth(char_width(entry->font(), 26) + 12);
    e->addWidget(entry, 1);

    QHBoxLayout* b = strip(v, 0, 10, 0, 10);
    QPushButton* ok = button(QStringLiteral("OK"), "ok", &dlg);
    QPushButton* cancel = button(QStringLiteral("Cancel"), "cancel", &dlg);
    // The Return key does nothing here: neither button is a default one.
    for (QPushButton* x : {ok, cancel}) {
        x->setAutoDefault(false);
        x->setDefault(false);
    }
    b->addSpacing(10);
    b->addWidget(ok);
    b->addSpacing(10 + 4);
    b->addWidget(cancel);
    b->addSpacing(4);
    b->addStretch(1);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);

    entry->setFocus();
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return entry->text().trimmed();
}

ShortkeysUI* open_addons_center(QWidget* root, const std::string& appdata_dir) {
    return open_addons_center(root, appdata_dir, ENGINE());
}

ShortkeysUI* open_addons_center(QWidget* root, const std::string& appdata_dir, InstantEngine& engine) {
    if (_singleton) {
        _singleton->show();
        _singleton->raise();
        _singleton->activateWindow();
        return _singleton;
    }
    auto* w = new ShortkeysUI(root, appdata_dir, engine);
    _singleton = w;
    return w;
}

ShortkeysUI* shortkeys_singleton() { return _singleton; }

}  // namespace zorv
