/*
 * Draws one account row as a single button widget: prefix and name on the left, a running mark
 * after the name, chips at the right edge. parts() works out the rectangles from the current size,
 * and painting, hover, presses, tooltips and accessibility read them from there, so what is drawn
 * and what reacts stay in step. Mouse events go through point_at(), which keeps the hover state
 * that the colours depend on. A left press on a chip runs that chip's callback, while other clicks
 * take the usual button path. Two accessibility classes present the row and its chips as separate
 * buttons.
 */
#include "accounts/account_row_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "ui/theme_qt.h"
#include "widgets/mono_glyph_label_widget.h"
#include "widgets/palette.h"

namespace zorv {

namespace {

const QColor kBase(palette::base);
const QColor kHover("#0d1520");
const QColor kName(palette::account_name);
const QColor kGlyph("#4fa3c8");
const QColor kAccent(palette::accent);
const QColor kRunning("#21c964");

// Space around the row inside its box (left and right, above and below),
// the name's left inset, the gap after it and between the chips.
constexpr int kMarginX = 16;
constexpr int kMarginY = 6;
constexpr int kNameInset = 8;
constexpr int kAfterName = 8;
constexpr int kChipGap = 10;
// The chip's border and the gap inside it around its glyph, per side.
constexpr int kChipFrame = 2;
const QMargins kGlyphMargins(6, 3, 6, 3);
// The name's padding, as the list's style sheet gives the name button.
constexpr int kNamePadX = 10;
constexpr int kNamePadY = 6;
const QMargins kMarkMargins(6, 0, 0, 0);

// What a running mark's text asks for, as a label of the mark's font.
QSize mark_text_size(const QString& text, const QFont& font) {
    // Filled as texts come up and kept for the life of the process, keyed by text and font, so "●
    // 2" and "● 3" are measured once each per font. The measuring makes a QLabel, so this belongs
    // on the UI thread.
    static QHash<QString, QSize> sizes;
    const QString key = text + QLatin1Char('|') + font.key();
    auto it = sizes.constFind(key);
    if (it != sizes.constEnd()) return *it;
    QLabel probe(text);
    probe.setFont(font);
    probe.setContentsMargins(kMarkMargins);
    return sizes[key] = probe.sizeHint();
}

// A row as assistive technology sees it: a button named after the account
// (its press is the name's action) with one button per chip, named by the
// chip's tooltip.
class ChipAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Has no QObject of its own, as a chip is only a rectangle of the row. The QPointer turns null
    // when the row is destroyed, after which isValid() is false and the other methods must do
    // without the row.
    ChipAccessible(AccountRow* row, size_t index) : row_(row), index_(index) {}
    bool isValid() const override { return row_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return row_ ? row_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(row_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        // Asks for the tooltip at the chip's own centre, so the name read out is the text that
        // hovering shows there.
        return row_ && (t == QAccessible::Name || t == QAccessible::Description) ? row_->tooltip_at(row_->chip_rect(index_).center())
                                                                                   : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!row_) return {};
        const QRect r = row_->chip_rect(index_);
        return QRect(row_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = !row_ || !row_->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override {
        if (!row_ || name != pressAction()) return;
        // Takes the same way as a mouse: a left press at the chip's centre, which
        // mousePressEvent() turns into the chip's callback. Chips act on the press, so no release
        // has to follow. sendEvent() delivers before it returns, which is why the event may live
        // on the stack.
        const QPoint at = row_->chip_rect(index_).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, row_->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(row_.data(), &press);
    }

private:
    QPointer<AccountRow> row_;
    size_t index_;
};

class RowAccessible : public QAccessibleWidget {
public:
    explicit RowAccessible(AccountRow* row) : QAccessibleWidget(row, QAccessible::Button) {
        // The accessibility cache owns the registered interfaces, so only their ids are kept here
        // and the destructor must give each one back. The chips are read once, so the row has to
        // have them before its interface is first asked for.
        for (size_t i = 0; i < row->chip_count(); ++i)
            chips_.push_back(QAccessible::registerAccessibleInterface(new ChipAccessible(row, i)));
    }
    ~RowAccessible() override {
        for (QAccessible::Id id : chips_) QAccessible::deleteAccessibleInterface(id);
    }
    AccountRow* row() const { return static_cast<AccountRow*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        QString name = row()->text();
        // The button text holds a literal ampersand doubled, to keep it from marking a shortcut
        // letter. Undone for the spoken name: "A && B" is read as "A & B".
        return name.replace(QStringLiteral("&&"), QStringLiteral("&"));
    }
    int childCount() const override { return int(chips_.size()); }
    QAccessibleInterface* child(int i) const override {
        return i >= 0 && i < childCount() ? QAccessible::accessibleInterface(chips_[i]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        for (int i = 0; i < childCount(); ++i)
            if (child(i) == c) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // x and y are screen coordinates, as are the chips' rectangles, which
        // ChipAccessible::rect() maps to global.
        for (int i = 0; i < childCount(); ++i)
            if (child(i)->rect().contains(x, y)) return child(i);
        return nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // click() emits clicked, the signal a mouse click gives, so the account's action runs the
        // same way for both.
        if (name == pressAction()) row()->click();
    }

private:
    std::vector<QAccessible::Id> chips_;
};

QAccessibleInterface* row_accessible(const QString& class_name, QObject* object) {
    // Qt passes the class name from the meta-object, namespace included, so this string must
    // follow any rename of the class; otherwise the row falls back to a plain button without
    // chips. Null for other classes lets Qt go on to its other factories.
    if (class_name == QLatin1String("zorv::AccountRow") && object && object->isWidgetType())
        return new RowAccessible(static_cast<AccountRow*>(object));
    return nullptr;
}

}  // namespace

AccountRow::AccountRow(const QString& prefix, const QString& name, std::vector<Chip> chips, QWidget* parent)
    : QPushButton(parent), prefix_(prefix), name_(drawable_text(name, arial(12, true))), chips_(std::move(chips)),
      glyph_font_(with_symbol_fonts(arial(11, true))), mark_font_(with_symbol_fonts(arial(10, true))) {
    // Before the text is set: setting it may already ask for the row's
    // accessible interface.
    static const bool factory = (QAccessible::installFactory(&row_accessible), true);
    (void)factory;
    // The list's style sheet finds the row by this name (QPushButton#name). Its padding of 6px
    // 10px has to match kNamePadX and kNamePadY, which paintEvent() uses to place the text.
    setObjectName("name");
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setFont(arial(12, true));
    // name_ stays unescaped for eliding and for the tooltip; only the button's text carries the
    // escaped form.
    setText(prefix_ + literal_text(name_));
    // Without tracking, moves arrive only while a button is held, and the hover would not follow
    // the pointer from chip to chip.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int AccountRow::name_min_width() const {
    // Room for the prefix and 40 pixels more, but no more than the whole name takes. With a prefix
    // of 20, a name 150 wide may shrink to 60, while one 45 wide keeps its 45.
    return std::min(name_size().width(), fontMetrics().horizontalAdvance(prefix_) + 40);
}

QSize AccountRow::mark_size() const { return mark_.isEmpty() ? QSize(0, 0) : mark_text_size(mark_, mark_font_); }

QSize AccountRow::chip_size(size_t i) const {
    return MonoGlyphLabel::size_for(chips_[i].glyph, glyph_font_, kGlyphMargins) +
           QSize(2 * kChipFrame, 2 * kChipFrame);
}

int AccountRow::line_height() const { return std::max(name_size().height(), mark_size().height()); }

QSize AccountRow::sizeHint() const {
    // As wide as the row's least: a long name never makes the list wider.
    int w = 2 * kMarginX + kNameInset + name_min_width() + kAfterName;
    // The 2 extra pixels are for the underline, which parts() puts right below the line.
    int h = line_height() + 2;
    for (size_t i = 0; i < chips_.size(); ++i) {
        const QSize c = chip_size(i);
        // Mirrors the sums in parts(): at exactly this width the holder comes out as
        // name_min_width(). The mark is not counted; it takes its room from the name. A change to
        // the spacing has to be made in both methods.
        w += kChipGap + c.width();
        h = std::max(h, c.height());
    }
    return {w, h + 2 * kMarginY};
}

// The layout may not squeeze the row below its hint, which keeps the chips clear of the shortest
// name.
QSize AccountRow::minimumSizeHint() const { return sizeHint(); }

// Computed afresh on each call from the widget's size, name, mark and chips, so there is no stored
// layout to go stale.
AccountRow::Parts AccountRow::parts() const {
    Parts p;
    p.row = QRect(kMarginX, kMarginY, width() - 2 * kMarginX, height() - 2 * kMarginY);
    // QRect::right() is the last pixel inside, so the 1 makes x the edge just past the row. Chips
    // are placed leftwards from there, the first one rightmost. At width 400 with three chips 30
    // wide, x starts at 384 and the chips begin at 354, 314 and 274.
    int x = p.row.right() + 1;
    p.chips.resize(chips_.size());
    for (size_t i = 0; i < chips_.size(); ++i) {
        const int w = chip_size(i).width();
        x -= w;
        p.chips[i] = QRect(x, p.row.y(), w, p.row.height());
        x -= kChipGap;
    }
    const int holder_x = p.row.x() + kNameInset;
    // Continuing that example, x is 264 after the last gap, so the holder runs from 24 for 264 - 8
    // - 24 = 232 pixels. The floor of 0 covers a row too narrow for its chips.
    p.holder = QRect(holder_x, p.row.y(), std::max(0, x - kAfterName - holder_x), p.row.height());
    const QSize mark = mark_size();
    const QSize name = name_size();
    // The name gives way to the mark, down to its minimum, and never grows past its full width. In
    // a holder of 232 with a mark 30 wide, a name of 250 is cut to 202 and the mark starts right
    // behind it; a name of 100 keeps 100.
    const int name_w = std::min(name.width(), std::max(name_min_width(), p.holder.width() - mark.width()));
    const int line = line_height();
    p.name = QRect(holder_x, p.row.y() + (line - name.height()) / 2, name_w, name.height());
    p.mark = QRect(holder_x + name_w, p.row.y() + (line - mark.height()) / 2, mark.width(), mark.height());
    // Width 0 on purpose: paintEvent() widens it by underline_width().
    p.underline = QRect(holder_x, p.row.y() + line, 0, 2);
    return p;
}

QRect AccountRow::row_rect() const { return parts().row; }
QRect AccountRow::name_rect() const { return parts().name; }
// An index past the last chip throws, as at() checks it.
QRect AccountRow::chip_rect(size_t i) const { return parts().chips.at(i); }
QRect AccountRow::mark_rect() const { return parts().mark; }

int AccountRow::underline_width() const {
    if (!row_hover_) return 0;
    return std::max(0, std::min(name_rect().width(), name_size().width()) - 4);
}

bool AccountRow::name_shortened() const { return name_rect().width() < name_size().width(); }

QColor AccountRow::name_colour() const { return row_hover_ || isDown() ? kAccent : kName; }

QColor AccountRow::glyph_colour(size_t i) const {
    // The chips lie inside the row, so hovering anywhere on the row lights all the glyphs; the
    // frame in paint_chip() is what singles out the chip under the pointer.
    return row_hover_ || chip_hover_ == static_cast<int>(i) ? kAccent : kGlyph;
}

QString AccountRow::tooltip_at(const QPoint& pos) const {
    const Parts p = parts();
    for (size_t i = 0; i < p.chips.size(); ++i)
        if (p.chips[i].contains(pos)) return chips_[i].tip;
    if (!mark_.isEmpty() && p.mark.contains(pos)) return mark_tip_;
    return {};
}

void AccountRow::set_running(const QString& mark, const QString& tip) {
    if (mark == mark_ && tip == mark_tip_) return;
    mark_ = mark;
    mark_tip_ = tip;
    // A mark takes width from the name, so its coming or going can shorten the name or free it
    // again. In a holder of 232, a name of 220 fits until a mark 30 wide leaves it 202.
    setToolTip(name_shortened() ? name_ : QString());
    update();
}

void AccountRow::point_at(const QPoint& pos) {
    const Parts p = parts();
    const bool row = p.row.contains(pos);
    int chip = -1;
    for (size_t i = 0; i < p.chips.size(); ++i)
        if (p.chips[i].contains(pos)) chip = static_cast<int>(i);
    // Moves within the same part end here, so the row is repainted only when the hover changes.
    if (row == row_hover_ && chip == chip_hover_) return;
    row_hover_ = row;
    chip_hover_ = chip;
    setCursor(row || chip >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

bool AccountRow::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::Enter:
        point_at(static_cast<QEnterEvent*>(e)->position().toPoint());
        break;
    case QEvent::Leave:
        // Lies outside the row's rectangle, which starts at the margins, so this clears both
        // hovers and brings back the arrow cursor.
        point_at(QPoint(-1, -1));
        break;
    case QEvent::ToolTip:
        // The full name of a shortened name, over the name only.
        if (!name_rect().contains(static_cast<QHelpEvent*>(e)->pos())) {
            // The button's own tooltip would otherwise come up anywhere on the widget. Chips and
            // mark have their texts from tooltip_at() instead, so a name tooltip still open is
            // hidden and the event goes no further here.
            QToolTip::hideText();
            e->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QPushButton::event(e);
}

void AccountRow::mouseMoveEvent(QMouseEvent* e) {
    point_at(e->position().toPoint());
    QPushButton::mouseMoveEvent(e);
}

void AccountRow::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        const Parts p = parts();
        for (size_t i = 0; i < p.chips.size(); ++i) {
            if (!p.chips[i].contains(e->position().toPoint())) continue;
            // The base class does not see a press on a chip, so the button never goes down and
            // clicked, the account's action, is not emitted. A chip without a callback swallows
            // the press as well.
            if (chips_[i].press) chips_[i].press();
            e->accept();
            return;
        }
    }
    QPushButton::mousePressEvent(e);
}

void AccountRow::resizeEvent(QResizeEvent* e) {
    QPushButton::resizeEvent(e);
    // The width decides whether the name is shortened; when it fits, the empty text leaves no
    // tooltip.
    setToolTip(name_shortened() ? name_ : QString());
}

QString AccountRow::shown_name(int width) const {
    if (width >= name_size().width()) return text();
    const int room = width - 2 * kNamePadX - fontMetrics().horizontalAdvance(prefix_);
    // Elided first and escaped after, so the cut cannot split a doubled ampersand, and the prefix
    // stays whole. At width 202 with a prefix of 20, the name gets 202 - 20 - 20 = 162 pixels.
    return prefix_ + literal_text(fontMetrics().elidedText(name_, Qt::ElideMiddle, std::max(0, room)));
}

void AccountRow::paint_chip(QPainter& p, size_t i, const QRect& r) const {
    const bool lit = chip_hover_ == static_cast<int>(i);
    p.fillRect(r, lit ? kHover : kBase);
    p.setPen(lit ? kAccent : kBase);
    // drawRect() with a one-pixel pen reaches one pixel further right and down than the
    // rectangle's size, hence the -1.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    const QRect g = r.adjusted(kChipFrame, kChipFrame, -kChipFrame, -kChipFrame);
    p.fillRect(g, row_hover_ ? kHover : kBase);
    // Relative to the glyph box, whose corner is passed separately. A chip of 30 by 24 has a box
    // of 26 by 20 inside its frame and 14 by 14 left for the glyph.
    const QRect content(kGlyphMargins.left(), kGlyphMargins.top(), g.width() - kGlyphMargins.left() - kGlyphMargins.right(),
                        g.height() - kGlyphMargins.top() - kGlyphMargins.bottom());
    MonoGlyphLabel::draw_glyph(p, g.topLeft(), g.size(), content, Qt::AlignLeft | Qt::AlignVCenter, chips_[i].glyph,
                               glyph_font_, glyph_colour(i));
}

// Changes only the look. Clicks still come through, and AccountListView::when_listed() holds them
// back until the live listing is there.
void AccountRow::set_checking(bool checking) {
    if (checking_ == checking) return;
    checking_ = checking;
    update();
}

void AccountRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Parts parts = this->parts();
    // The base class's painting is not called, so everything visible comes from here, starting
    // with the whole background.
    p.fillRect(rect(), kBase);
    if (row_hover_) p.fillRect(parts.row, kHover);
    // The name, with the colours of the name button: pressed, it shows the
    // accent on the base colour.
    p.fillRect(parts.name, row_hover_ && !isDown() ? kHover : kBase);
    // Set after the row's backgrounds, which stay solid, and left on for the rest: name,
    // underline, chips and mark are all dimmed while checking.
    if (checking_) p.setOpacity(0.45);
    p.setFont(font());
    p.setPen(name_colour());
    // TextShowMnemonic makes the doubled ampersands of shown_name() come out as single ones.
    p.drawText(parts.name.adjusted(kNamePadX, kNamePadY, -kNamePadX, -kNamePadY),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, shown_name(parts.name.width()));
    if (row_hover_) p.fillRect(parts.underline.adjusted(0, 0, underline_width(), 0), kAccent);
    for (size_t i = 0; i < chips_.size(); ++i) paint_chip(p, i, parts.chips[i]);
    if (!mark_.isEmpty()) {
        p.setFont(mark_font_);
        p.setPen(kRunning);
        p.drawText(parts.mark.marginsRemoved(kMarkMargins), Qt::AlignLeft | Qt::AlignVCenter, mark_);
    }
}

}  // namespace zorv
