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
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "addons/instant_engine.h"
#include "addons/shortkeys_config.h"
#include "platform/text.h"
#include "ui/modal_support_qt.h"
#include "ui/theme_qt.h"
#include "widgets/background_qt.h"

namespace zorv {

namespace {

// Does not own the window. QPointer turns null by itself when the window is destroyed, which is
// how open_addons_center() knows that it must build a new one.
QPointer<ShortkeysUI> current_window;

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(consolas(10));
    l->setStyleSheet(colors_css(palette::pale_text, palette::addon_base));
    return l;
}

QLabel* title_label(const QString& text, QWidget* parent) {
    QLabel* l = plain_label(text, parent);
    l->setFont(consolas(14, true));
    l->setStyleSheet(colors_css(palette::accent, palette::addon_base));
    return l;
}

QLabel* muted_label(const QString& text, QWidget* parent) {
    QLabel* l = plain_label(text, parent);
    l->setFont(consolas(9, true));
    l->setStyleSheet(colors_css(palette::muted_text, palette::addon_base));
    return l;
}

// A standard button with at least `pad` pixels between its text and edge.
QPushButton* button(const QString& text, const char* name, QWidget* parent, int pad = 6) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    const QFontMetrics fm(b->font());
    // The style's own size wins when it is larger. With a text 30 pixels wide and pad 6, the width
    // is at least 30 + 12 + 4 = 46.
    b->setMinimumWidth(std::max(b->sizeHint().width(), fm.horizontalAdvance(text) + 2 * pad + 4));
    b->setMinimumHeight(std::max(b->sizeHint().height(), fm.height() + 2 * pad));
    return b;
}

// Adds one horizontal line to a vertical layout. The outer layout takes ownership through
// addLayout(), so callers only fill the result and never delete it. Spacing is zero because
// callers place each gap themselves.
QHBoxLayout* strip(QVBoxLayout* outer, int left, int top, int right, int bottom) {
    auto* h = new QHBoxLayout();
    h->setContentsMargins(left, top, right, bottom);
    h->setSpacing(0);
    outer->addLayout(h);
    return h;
}

// Approximates a width in characters by the digit 0, which is exact for a fixed-width font and an
// estimate for any other.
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
        setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(colors_css(palette::pale_text, palette::addon_card)));
        const QFontMetrics fm(font());
        const int frame = 2 * frameWidth() + static_cast<int>(2 * document()->documentMargin());
        setFixedHeight(fm.lineSpacing() * 3 + frame);
        setMinimumWidth(char_width(font(), 20));
        connect(this, &QPlainTextEdit::cursorPositionChanged, viewport(), qOverload<>(&QWidget::update));
    }

    QSize sizeHint() const override { return {char_width(font(), 72) + 2 * frameWidth(), height()}; }

protected:
    // Tab types a tab here; Ctrl+Tab and Ctrl+Shift+Tab move the focus on
    // and back, so the keyboard alone can leave the box.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
            if (tab && (k->modifiers() & Qt::ControlModifier)) {
                const bool back = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
                QWidget::focusNextPrevChild(!back);  // the box's own refuses while Tab types
                return true;
            }
        }
        return QPlainTextEdit::event(e);
    }
    void paintEvent(QPaintEvent* e) override {
        QPlainTextEdit::paintEvent(e);
        if (!hasFocus()) return;
        QPainter p(viewport());
        const QRect r = cursorRect();
        p.fillRect(QRect(r.left(), r.top(), 2, r.height()), QColor(palette::accent));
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

// The expansion list: rows are data (ShortkeysUI::rows_), and only the rows in
// view are shown, each by a card taken from a small pool and re-filled as the
// list scrolls. Every card has the same height, so a row's place is its index
// times the pitch.
class ShortkeysRowList : public QAbstractScrollArea {
public:
    explicit ShortkeysRowList(ShortkeysUI* owner) : QAbstractScrollArea(owner), owner_(owner) {
        setObjectName("list");
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // By style sheet: under the main window's style sheet the viewport's
        // palette is not what paints it.
        viewport()->setObjectName("list_viewport");
        viewport()->setAutoFillBackground(true);
        viewport()->setStyleSheet(QStringLiteral("QWidget#list_viewport { background-color: %1; }"
                                                 "QFrame#row_card { background-color: %2; }")
                                      .arg(QLatin1String(palette::addon_base), QLatin1String(palette::addon_card)));
        // The wheel over the list scrolls the list (not the main window's
        // account list, where the application routes other wheels).
        setProperty("wheel_scrolls_itself", true);
        Slot probe = make_slot();
        card_h_ = probe.card->sizeHint().height();
        delete probe.card;
        pitch_ = card_h_ + 2 * kGap;
        verticalScrollBar()->setSingleStep(pitch_);
    }

    int pitch() const { return pitch_; }
    int cards() const { return static_cast<int>(slots_.size()); }

    // The rows changed (added, removed, replaced): every card is filled anew.
    void rows_changed() {
        // Forgetting every index is what forces the refill. After an insertion or removal the same
        // index can mean another row, and layout_cards() would otherwise keep the card with its
        // old text.
        for (Slot& s : slots_) s.index = kNone;
        update_range();
        layout_cards();
    }

    // Moves only as far as needed: a row above the view is aligned to the top, one below it to the
    // bottom. With pitch 78, a view of 300 and the bar at 0, row 5 covers 390 to 468, so the bar
    // goes to 168. The bar's range must already include the row, or setValue() clamps the target.
    void scroll_to_row(size_t i) {
        QScrollBar* bar = verticalScrollBar();
        const int top = static_cast<int>(i) * pitch_;
        if (top < bar->value()) bar->setValue(top);
        else if (top + pitch_ > bar->value() + viewport()->height()) bar->setValue(top + pitch_ - viewport()->height());
        // setValue() triggers a layout only when the value changes, so this call covers a row that
        // was already in view.
        layout_cards();
    }

    // The pointers belong to a pooled card, not to the row: after further scrolling or a change of
    // the rows, the same widgets may show another row. If no card shows i, all three pointers are
    // null.
    ShortkeysUI::RowWidgets widgets_for(size_t i) {
        scroll_to_row(i);
        for (Slot& s : slots_)
            if (s.index == i) return {s.trigger, s.repl, s.card};
        return {};
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        // The largest scroll value depends on the viewport height, so the range is renewed before
        // the cards are placed.
        update_range();
        layout_cards();
    }
    // The base class does not move the viewport's contents by itself; each scroll recomputes the
    // card positions from the bar's value, so the offsets are not needed.
    void scrollContentsBy(int, int) override { layout_cards(); }

private:
    // Being the largest size_t, it also fails every "index < rows_.size()" check, so a signal from
    // a free card changes no row.
    static constexpr size_t kNone = static_cast<size_t>(-1);
    static constexpr int kGap = 4;  // around every card

    // One reusable card. The pointers do not own anything: the card is a child of the viewport,
    // and the two fields are children of the card.
    struct Slot {
        QFrame* card = nullptr;
        QLineEdit* trigger = nullptr;
        ReplacementBox* repl = nullptr;
        size_t index = kNone;
    };

    Slot make_slot() {
        Slot s;
        s.card = new QFrame(viewport());
        s.card->setFrameShape(QFrame::NoFrame);
        s.card->setObjectName("row_card");
        fill_background(s.card, palette::addon_card);
        auto* h = new QHBoxLayout(s.card);
        h->setContentsMargins(8, 6, 6, 6);
        h->setSpacing(0);

        s.trigger = new QLineEdit(s.card);
        s.trigger->setObjectName("trigger");
        s.trigger->setFixedWidth(char_width(s.trigger->font(), 18) + 12);
        h->addWidget(s.trigger, 0, Qt::AlignTop);
        h->addSpacing(8);

        s.repl = new ReplacementBox(s.card);
        s.repl->setObjectName("replacement");
        h->addWidget(s.repl, 1);
        h->addSpacing(8);

        auto* remove = new QPushButton(QStringLiteral("✕"), s.card);
        remove->setObjectName("remove");
        remove->setFixedWidth(std::max(remove->sizeHint().height(), char_width(remove->font(), 3) + 8));
        h->addWidget(remove, 0, Qt::AlignTop);
        return s;
    }

    // Edits go to the row the card shows at the time.
    void wire(size_t slot) {
        // The lambdas capture the slot number and not this reference, because slots_ may
        // reallocate when a card is added. The numbers stay valid since slots are never removed or
        // reordered. Each lambda looks up the index when it runs, so a card can be reused without
        // connecting it again.
        Slot& s = slots_[slot];
        QObject::connect(s.trigger, &QLineEdit::textChanged, s.card, [this, slot](const QString& text) {
            // fill() sets the fields by code, which also emits textChanged. Ignoring those signals
            // keeps rows_ as loaded: a stored "a\r\nb" is shown as "a\nb" but is not rewritten
            // until the user edits it.
            if (filling_) return;
            const size_t i = slots_[slot].index;
            if (i < owner_->rows_.size()) owner_->rows_[i].trigger = text;
        });
        QObject::connect(s.repl, &QPlainTextEdit::textChanged, s.card, [this, slot] {
            if (filling_) return;
            const size_t i = slots_[slot].index;
            if (i < owner_->rows_.size()) owner_->rows_[i].replacement = typed_text(slots_[slot].repl);
        });
        QObject::connect(s.card->findChild<QPushButton*>("remove"), &QPushButton::clicked, s.card, [this, slot] {
            const size_t i = slots_[slot].index;
            // remove_row() lays out the cards again while this button's click is still being
            // handled. That works because surplus cards are hidden and kept, not deleted.
            if (i < owner_->rows_.size()) owner_->remove_row(i);
        });
    }

    void update_range() {
        // Computed in 64 bits so that a huge row count cannot overflow before the clamp to int.
        // For example, 100 rows at pitch 78 make 7800 pixels, and a view of 300 gives a maximum of
        // 7500. If all rows fit, the maximum is 0.
        const qint64 total = static_cast<qint64>(owner_->rows_.size()) * pitch_;
        QScrollBar* bar = verticalScrollBar();
        bar->setPageStep(viewport()->height());
        bar->setRange(0, static_cast<int>(std::min<qint64>(std::max<qint64>(0, total - viewport()->height()),
                                                           std::numeric_limits<int>::max())));
    }

    // Puts row i into a card. The index is set before the texts, and filling_ is raised around
    // them so that the change signals do not write back into the row being read.
    void fill(Slot& s, size_t i) {
        filling_ = true;
        s.index = i;
        const ShortkeysUI::Row& r = owner_->rows_[i];
        s.trigger->setText(r.trigger);
        // Shows the start of a trigger that is longer than its field; setText() leaves the cursor
        // at the end.
        s.trigger->setCursorPosition(0);
        s.repl->setPlainText(shown_text(r.replacement));
        filling_ = false;
    }

    // Brings the pool in line with the scroll position in three passes: keep the cards whose row
    // is still in view, give free cards to the rows that lack one, then hide the rest and position
    // the others. It relies on rows_ being up to date and on stale indexes having been cleared by
    // rows_changed().
    void layout_cards() {
        const size_t n = owner_->rows_.size();
        const int top = verticalScrollBar()->value();
        const int h = viewport()->height();
        // The rows in view are the half-open range from first to last, including partly visible
        // ones. With the bar at 100, a view of 300 and pitch 78, first is 1 and last is 400 / 78 +
        // 1 = 6, so rows 1 to 5 get cards. If first lies beyond the end of the rows, the range is
        // empty and every card becomes free.
        const size_t first = static_cast<size_t>(top / pitch_);
        const size_t last = std::min(n, static_cast<size_t>((top + h) / pitch_) + 1);
        // Cards whose row left the view become free; a card keeps its row
        // while the row stays in view, so scrolling never disturbs typing.
        std::vector<size_t> free;
        std::vector<bool> shown(last > first ? last - first : 0, false);
        for (size_t k = 0; k < slots_.size(); ++k) {
            const size_t i = slots_[k].index;
            // The shown flag also ensures one card per row: a second card with the same index
            // would be counted as free.
            if (i != kNone && i >= first && i < last && !shown[i - first]) shown[i - first] = true;
            else free.push_back(k);
        }
        for (size_t i = first; i < last; ++i) {
            if (shown[i - first]) continue;
            size_t k;
            if (!free.empty()) {
                k = free.front();
                free.erase(free.begin());
            } else {
                // The pool grows only when no card is free, so its size follows the largest number
                // of rows seen in view, not the length of the profile. The slot has to be in
                // slots_ before wire(), which looks it up by number.
                slots_.push_back(make_slot());
                k = slots_.size() - 1;
                wire(k);
            }
            fill(slots_[k], i);
        }
        for (size_t k : free) {
            // Clearing the index cuts the hidden card off from its former row, so a late signal
            // from it cannot edit or remove that row.
            slots_[k].index = kNone;
            slots_[k].card->hide();
        }
        const int w = std::max(0, viewport()->width() - 2 * kGap);
        for (Slot& s : slots_) {
            if (s.index == kNone) continue;
            // Converts the row's place in the list to viewport coordinates. Row 5 at pitch 78 with
            // the bar at 100 lands at 390 + 4 - 100 = 294.
            s.card->setGeometry(kGap, static_cast<int>(s.index) * pitch_ + kGap - top, w, card_h_);
            s.card->show();
        }
    }

    ShortkeysUI* owner_;
    std::vector<Slot> slots_;
    int card_h_ = 0;
    // Starts at 1 and not 0 because layout_cards() divides by it; the constructor replaces it with
    // the measured pitch.
    int pitch_ = 1;
    bool filling_ = false;
};

ShortkeysUI::ShortkeysUI(QWidget* master, const std::string& appdata_dir, InstantEngine& engine)
    : QWidget(master, Qt::Window), model_(appdata_dir, engine) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Zorv Add-ons & Shortkeys"));
    resize(740, 560);
    setMinimumSize(700, 520);
    fill_background(this, palette::addon_base);
    install_standard_prompts();

    // open_addons_center made the folder a moment ago: should it be gone
    // again, the model holds its writes and report_failure below says why.
    static_cast<void>(model_.open());
    build();
    load_rows();
    model_.start_engine();
    update_status();
    show();
    // After the window is up, and through the prompts in place by then.
    QTimer::singleShot(0, this, [this] { report_failure(); });
}

void ShortkeysUI::install_standard_prompts() {
    // Texts may hold profile names: shown as plain text, never as markup.
    prompts.message = [this](ShortkeysPrompts::Kind kind, const QString& title, const QString& text) {
        const QMessageBox::Icon icon = kind == ShortkeysPrompts::Kind::Error     ? QMessageBox::Critical
                                       : kind == ShortkeysPrompts::Kind::Warning ? QMessageBox::Warning
                                                                                 : QMessageBox::Information;
        plain_message_box(this, icon, title, text);
    };
    prompts.question = [this](const QString& title, const QString& text) {
        return plain_message_box(this, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    prompts.ask = [this](const QString& title, const QString& prompt, const QString& initial) {
        return ask_name_dialog(this, title, prompt, initial);
    };
}

// The strips are added from top to bottom, so the order of the calls is the layout of the window.
// refresh_profiles() fills the combo box and therefore has to follow build_profile_strip().
void ShortkeysUI::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    build_profile_strip(outer);
    build_option_strip(outer);
    build_notes(outer);
    build_heading(outer);
    build_tool_strip(outer);
    build_list(outer);
    build_bottom_strip(outer);
    refresh_profiles();
}

void ShortkeysUI::build_profile_strip(QVBoxLayout* outer) {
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
    // activated is sent for a choice made by the user, not for setCurrentIndex(), so
    // refresh_profiles() cannot cause a profile switch.
    connect(combo_, &QComboBox::activated, this, [this](int i) { select_profile(combo_->itemText(i)); });
    // The second string of each pair is the object name by which the findChild() calls below
    // locate the button. Changing one without the other would make the lookup return null.
    const std::pair<const char*, const char*> profile_buttons[] = {
        {"Add Profile", "add_profile"}, {"Rename", "rename"}, {"Delete", "delete"}};
    for (const auto& [text, name] : profile_buttons) {
        QPushButton* b = button(QLatin1String(text), name, this);
        prof->addSpacing(4);
        prof->addWidget(b);
        prof->addSpacing(4);
    }
    connect(findChild<QPushButton*>("add_profile"), &QPushButton::clicked, this, [this] { add_profile(); });
    connect(findChild<QPushButton*>("rename"), &QPushButton::clicked, this, [this] { rename_profile(); });
    connect(findChild<QPushButton*>("delete"), &QPushButton::clicked, this, [this] { delete_profile(); });
    prof->addStretch(1);
}

// "Off in:" and the programs, comma-separated, in which nothing expands.
void ShortkeysUI::build_off_in(QHBoxLayout* opts) {
    opts->addWidget(muted_label(QStringLiteral("Off in:"), this));
    opts->addSpacing(4);
    off_in_ = new QLineEdit(this);
    off_in_->setObjectName("off_in");
    off_in_->setPlaceholderText(QStringLiteral("notepad.exe, game.exe"));
    QStringList names;
    for (const std::string& n : model_.off_in()) names << qs(n);
    off_in_->setText(names.join(QStringLiteral(", ")));
    opts->addWidget(off_in_, 1);
    connect(off_in_, &QLineEdit::editingFinished, this, [this] { apply_off_in(); });
}

void ShortkeysUI::apply_off_in() {
    std::vector<std::string> names;
    for (const QString& n : off_in_->text().split(QLatin1Char(','))) names.push_back(ss(n.trimmed()));
    if (model_.set_off_in(names)) update_status();
    report_failure();
}

void ShortkeysUI::build_option_strip(QVBoxLayout* outer) {
    QHBoxLayout* opts = strip(outer, 10, 0, 10, 6);
    build_off_in(opts);
    opts->addSpacing(12);
    enabled_var_ = new QCheckBox(QStringLiteral("Enabled"), this);
    enabled_var_->setObjectName("enabled");
    enabled_var_->setChecked(model_.enabled());
    boundary_var_ = new QCheckBox(QStringLiteral("Boundary"), this);
    boundary_var_->setObjectName("boundary");
    boundary_var_->setChecked(model_.boundary());
    fill_background(enabled_var_, palette::addon_base);
    fill_background(boundary_var_, palette::addon_base);
    opts->addWidget(enabled_var_);
    opts->addSpacing(8);
    opts->addWidget(boundary_var_);
    connect(enabled_var_, &QCheckBox::clicked, this, [this] { toggle_enabled(); });
    connect(boundary_var_, &QCheckBox::clicked, this, [this] { apply_engine(); });
}

// A muted warning line across the window.
QLabel* ShortkeysUI::add_note(QVBoxLayout* outer, const char* name, const QString& text) {
    QHBoxLayout* line = strip(outer, 10, 0, 10, 6);
    QLabel* note = muted_label(text, this);
    note->setObjectName(QLatin1String(name));
    note->setWordWrap(true);
    line->addWidget(note, 1);
    return note;
}

// Adds the warnings that apply when the window opens. warning_ and held_ stay null when their
// condition does not hold, so users of these pointers must check them.
void ShortkeysUI::build_notes(QVBoxLayout* outer) {
    if (!model_.facility_available())
        warning_ = add_note(outer, "warning",
                            QStringLiteral("⚠ No global keyboard hook on this desktop: install the keyboard hook "
                                           "facility to enable global expansions."));
    if (!model_.damaged_copy().empty())
        add_note(outer, "damaged_note",
                 QStringLiteral("⚠ shortkeys.json could not be read, so the default profile is shown; "
                                "the damaged file was kept as %1.")
                     .arg(qs(model_.damaged_copy())));
    if (model_.writes_held())
        held_ = add_note(outer, "held_warning",
                         QStringLiteral("⚠ No copy of the old shortkeys.json could be kept, so the file is "
                                        "left as it is until you press Save."));
    // Unlike the others, this note is created in every case and hidden, because
    // update_limit_note() writes to it without a null check.
    limit_note_ = add_note(outer, "limit_note", QString());
    limit_note_->hide();
}

void ShortkeysUI::update_limit_note(bool add_refused) {
    ShortkeysModel::Pairs pairs;
    pairs.reserve(rows_.size());
    // Only the triggers are passed on, with empty replacements, which spares converting long texts
    // on each change; save() does the count with the full pairs.
    for (const Row& r : rows_) pairs.emplace_back(ss(r.trigger), std::string());
    const size_t over = ShortkeysModel::rows_over_limit(pairs);
    QString text;
    // Having too many rows takes precedence over a refused Add. The second arg() fills both places
    // of %2, since arg() replaces every occurrence of the lowest marker left.
    if (over > 0)
        text = QStringLiteral("⚠ %1 rows are over the limit of %2 replacements per profile: Save keeps only the "
                              "first %2.")
                   .arg(over)
                   .arg(kMaxExpansions);
    else if (add_refused)
        text = QStringLiteral("⚠ A profile holds at most %1 replacements: remove a row before adding another.")
                   .arg(kMaxExpansions);
    // With no reason to warn, the text is empty and the label is hidden, so it takes no space in
    // the layout.
    limit_note_->setText(text);
    limit_note_->setVisible(!text.isEmpty());
}

void ShortkeysUI::build_heading(QVBoxLayout* outer) {
    QHBoxLayout* title = strip(outer, 12, 4, 0, 2);
    title->addWidget(title_label(QStringLiteral("Text Expansions"), this));
    title->addStretch(1);

    QHBoxLayout* hint = strip(outer, 12, 0, 0, 6);
    hint->addWidget(muted_label(QStringLiteral("Use \\n or {ENTER}/{SHIFT+ENTER}/{TAB}."), this));
    hint->addStretch(1);
}

void ShortkeysUI::build_tool_strip(QVBoxLayout* outer) {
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
    connect(add, &QPushButton::clicked, this, [this] { add_new_row(); });
    // The local button pointer hides the method of the same name, so the method must be called
    // through this.
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    connect(reload, &QPushButton::clicked, this, [this] { load_rows(); });
}

void ShortkeysUI::build_list(QVBoxLayout* outer) {
    QHBoxLayout* head = strip(outer, 12, 0, 12, 0);
    head->addWidget(plain_label(QStringLiteral("Shortkey"), this));
    head->addSpacing(6);
    head->addWidget(plain_label(QStringLiteral("Replacement (multi-line)"), this));
    head->addStretch(1);

    QHBoxLayout* list = strip(outer, 10, 8, 10, 8);
    list_ = new ShortkeysRowList(this);
    list->addWidget(list_, 1);
    // Gives the window's spare height to the list, so that the other strips keep theirs when the
    // window grows.
    outer->setStretchFactor(list, 1);
}

void ShortkeysUI::build_bottom_strip(QVBoxLayout* outer) {
    QHBoxLayout* bottom = strip(outer, 10, 0, 10, 10);
    state_ = muted_label(QString(), this);
    state_->setObjectName("status");
    bottom->addWidget(state_);
    bottom->addStretch(1);
    QPushButton* close = button(QStringLiteral("Close"), "close", this);
    bottom->addWidget(close);
    connect(close, &QPushButton::clicked, this, [this] { on_close(); });
}

void ShortkeysUI::refresh_profiles() {
    // Clearing and refilling the combo box emits index changes; blocking them keeps the
    // intermediate states from anyone listening.
    QSignalBlocker block(combo_);
    combo_->clear();
    for (const std::string& name : model_.profile_names()) combo_->addItem(qs(name));
    // Needs this-> because the new variable already hides the method inside its own initializer.
    const QString cur = this->cur();
    // Case matters, so "Work" and "work" are different profiles. Without a match the index is -1,
    // which selects nothing and lets the placeholder show the name.
    const int i = combo_->findText(cur, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo_->setPlaceholderText(cur);  // shown when cur names no stored profile
    combo_->setCurrentIndex(i);
}

void ShortkeysUI::show_message(ShortkeysPrompts::Kind kind, const QString& text) {
    if (prompts.message) prompts.message(kind, QStringLiteral("Shortkeys"), text);
}

std::optional<QString> ShortkeysUI::ask(const QString& title, const QString& msg, const QString& initial) {
    // A missing ask function has the same result as a cancelled prompt, so callers handle only one
    // case.
    if (!prompts.ask) return std::nullopt;
    return prompts.ask(title, msg, initial);
}

void ShortkeysUI::clear_rows() {
    rows_.clear();
    list_->rows_changed();
}

// Appends without checking the limit; only add_new_row() enforces it. With more rows than allowed,
// the note shows the surplus and save() asks before dropping it.
void ShortkeysUI::add_row(const QString& t_val, const QString& r_val) {
    rows_.push_back({t_val, r_val});
    list_->rows_changed();
    update_limit_note(false);
}

void ShortkeysUI::add_new_row() {
    // With the limit at 50, a list of 49 rows still gets one more, while at 50 the list stays as
    // it is and only the note changes.
    if (rows_.size() >= static_cast<size_t>(kMaxExpansions)) {
        update_limit_note(true);
        return;
    }
    add_row();
    // Has to follow add_row(), which extends the scroll range; before that the new last row could
    // not be reached.
    list_->scroll_to_row(rows_.size() - 1);
}

// Every later row moves down by one index, which is why the list refills all its cards and not
// just the removed one. An index out of range is ignored.
void ShortkeysUI::remove_row(size_t index) {
    if (index >= rows_.size()) return;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    list_->rows_changed();
    update_limit_note(false);
}

ShortkeysUI::RowWidgets ShortkeysUI::row_widgets(size_t i) {
    if (i >= rows_.size()) return {};
    return list_->widgets_for(i);
}

int ShortkeysUI::row_cards() const { return list_->cards(); }

QAbstractScrollArea* ShortkeysUI::row_list() const { return list_; }

// Replaces whatever is on screen with the model's pairs for the current profile and returns to the
// top. The scroll bar is reset after rows_ is filled, so a layout caused by the move already sees
// the new rows; rows_changed() then refills the cards.
void ShortkeysUI::load_rows() {
    rows_.clear();
    for (const auto& [t, r] : model_.stored_pairs()) rows_.push_back({qs(t), qs(r)});
    list_->verticalScrollBar()->setValue(0);
    list_->rows_changed();
    update_limit_note(false);
}

void ShortkeysUI::report_failure() {
    const std::optional<ShortkeysModel::Failure> f = model_.take_failure();
    if (!f) return;
    // Both texts take the file as %1 and the reason as %2. They are filled in a single arg() call,
    // so a percent sequence inside a path or a system message is not mistaken for a marker.
    const QString text = f->kind == ShortkeysModel::Failure::Kind::Copy
                             ? QStringLiteral("Could not keep a copy of %1 before saving:\n%2\n\nNothing was saved.")
                             : QStringLiteral("Could not write %1:\n%2");
    show_message(ShortkeysPrompts::Kind::Error, text.arg(qs(f->file), qs(f->reason)));
}

// Sends the state of both boxes together, whichever was clicked. The status line is renewed only
// when the model reports success; a failure is shown afterwards, and the result tells the caller
// which it was.
bool ShortkeysUI::apply_engine() {
    const bool written = model_.set_options(enabled_var_->isChecked(), boundary_var_->isChecked());
    if (written) update_status();
    report_failure();
    return written;
}

void ShortkeysUI::toggle_enabled() { apply_engine(); }

void ShortkeysUI::update_status() { state_->setText(qs(model_.status_text())); }

// The rows are reloaded whatever select() returns, so the list follows the model's current
// profile; the return value only decides whether the status line is renewed.
void ShortkeysUI::select_profile(const QString& name) {
    const bool applied = model_.select(ss(name));
    load_rows();
    if (applied) update_status();
    report_failure();
}

// What happened to a profile action: the list and rows follow the model.
void ShortkeysUI::after_profile_action(Outcome outcome, bool reload_rows) {
    if (outcome == Outcome::Exists) show_message(ShortkeysPrompts::Kind::Error, QStringLiteral("Profile already exists."));
    // The combo box is refreshed after a failed write too, so that it shows the names the model
    // now holds. Rows and status are touched only when the action succeeded fully.
    if (outcome == Outcome::Done || outcome == Outcome::WriteFailed) refresh_profiles();
    if (outcome == Outcome::Done) {
        if (reload_rows) load_rows();
        update_status();
    }
    report_failure();
}

void ShortkeysUI::save() {
    ShortkeysModel::Pairs pairs;
    pairs.reserve(rows_.size());
    // Takes a copy of all rows, including those scrolled out of view, which is possible because
    // every edit was already written into rows_.
    for (const Row& r : rows_) pairs.emplace_back(ss(r.trigger), ss(r.replacement));
    // Rows over the limit are never dropped without the user's word.
    if (const size_t over = ShortkeysModel::rows_over_limit(pairs); over > 0) {
        const QString text = QStringLiteral("Only the first %1 replacements are kept; %2 rows will be removed. "
                                            "Save anyway?")
                                 .arg(kMaxExpansions)
                                 .arg(over);
        // Answering No, or having no question function, ends the save before the model is touched.
        if (!prompts.question || !prompts.question(QStringLiteral("Shortkeys"), text)) return;
    }
    const Outcome outcome = model_.save(pairs);
    report_failure();
    // If the old file could not be copied, nothing was written, so the note about held writes must
    // stay.
    if (outcome == Outcome::CopyFailed) return;
    // Asks the model and not the outcome, so the note goes as soon as writes are no longer held.
    // held_ is null if the window opened without that condition.
    if (held_ && !model_.writes_held()) held_->hide();
    if (outcome != Outcome::Done) return;
    update_status();
    show_message(ShortkeysPrompts::Kind::Information, QStringLiteral("Saved."));
}

void ShortkeysUI::add_profile() {
    const std::optional<QString> name = ask(QStringLiteral("Add Profile"), QStringLiteral("Profile name:"), QString());
    // Cancelling gives no value, whereas OK on a blank entry gives an empty string; that string
    // goes on to the model, whose outcome is then handled.
    if (!name) return;
    after_profile_action(model_.add_profile(ss(*name)), true);
}

void ShortkeysUI::rename_profile() {
    // The current name may belong to no stored profile, as when the combo box shows it as a
    // placeholder; there is then nothing to rename and no prompt appears.
    if (!model_.has_profile(model_.cur())) return;
    const QString cur = this->cur();
    const std::optional<QString> name =
        ask(QStringLiteral("Rename Profile"), QStringLiteral("New name for '%1':").arg(cur), cur);
    if (!name) return;
    // The rows are not reloaded: unsaved edits stay on screen.
    after_profile_action(model_.rename_profile(ss(*name)), false);
}

void ShortkeysUI::delete_profile() {
    // The model is asked first so that the user is never asked to confirm a deletion that cannot
    // happen. The default profile gives a warning, an unstored one returns silently, and only Ask
    // goes on to the question.
    switch (model_.delete_check()) {
        case ShortkeysModel::DeleteCheck::Default:
            show_message(ShortkeysPrompts::Kind::Warning, QStringLiteral("Cannot delete the default profile."));
            return;
        case ShortkeysModel::DeleteCheck::NotStored: return;
        case ShortkeysModel::DeleteCheck::Ask: break;
    }
    if (!prompts.question ||
        !prompts.question(QStringLiteral("Shortkeys"), QStringLiteral("Delete profile '%1'?").arg(cur())))
        return;
    after_profile_action(model_.delete_profile(), true);
}

void ShortkeysUI::on_close() { close(); }

QString typed_text(const QPlainTextEdit* box) {
    // The raw text separates paragraphs by U+2029, which becomes "\n" here. toPlainText() would
    // also turn non-breaking spaces into plain ones and U+2028 into a line break, changing what
    // the user typed.
    QString text = box->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QString shown_text(const QString& stored) {
    QString text = stored;
    // The pair has to be replaced before the lone "\r". In the other order "a\r\nb" would become
    // "a\n\nb" and show an extra empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::optional<QString> ask_name_dialog(QWidget* parent, const QString& title, const QString& prompt,
                                       const QString& initial) {
    QDialog dlg(parent);
    dlg.setObjectName("ask_name");
    dlg.setWindowTitle(title);
    dlg.setWindowModality(Qt::ApplicationModal);
    fill_background(&dlg, palette::addon_base);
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
    // Return is bound below, for the whole dialog; no button is a default one.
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

    // Return confirms, as OK does (or cancels while Cancel has the focus);
    // Escape does nothing.
    bind_dialog_keys(
        &dlg,
        [&dlg, cancel] {
            if (dlg.focusWidget() == cancel) dlg.reject();
            else dlg.accept();
        },
        {});
    entry->setFocus();
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return entry->text().trimmed();
}

Result<ShortkeysUI*> open_addons_center(QWidget* root, const std::string& appdata_dir, InstantEngine& engine) {
    if (current_window) {
        current_window->show();
        current_window->raise();
        current_window->activateWindow();
        return current_window.data();
    }
    if (Result<std::filesystem::path> cfg = cfg_path(appdata_dir); !cfg) return cfg.error_value();
    auto* w = new ShortkeysUI(root, appdata_dir, engine);
    current_window = w;
    return w;
}

ShortkeysUI* shortkeys_singleton() { return current_window; }

}  // namespace zorv
