#include "widgets/wheel_router_widget.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetrics>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTreeView>
#include <QWheelEvent>

#include "widgets/scroll_math.h"
#include "widgets/scrollable_frame_widget.h"

namespace zorv {

namespace {

bool marked_self_scrolling(const QWidget* w) { return w->property("wheel_scrolls_itself").toBool(); }

// Text panes, lists and tree views keep the wheel to themselves, and so do
// scroll areas marked as scrolling themselves.
QAbstractScrollArea* self_scrolling(QWidget* w) {
    if (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QListView*>(w) ||
        qobject_cast<QTreeView*>(w) || (qobject_cast<QAbstractScrollArea*>(w) && marked_self_scrolling(w)))
        return static_cast<QAbstractScrollArea*>(w);
    return nullptr;
}

// A text pane that has nothing to scroll, inside a marked scroll area: the
// wheel goes on to that area (a list of short text boxes scrolls as a list).
bool passes_wheel_on(QAbstractScrollArea* area) {
    if (marked_self_scrolling(area)) return false;
    const QScrollBar* bar = area->verticalScrollBar();
    if (bar && bar->maximum() > bar->minimum()) return false;
    for (QWidget* p = area->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<QAbstractScrollArea*>(p) && marked_self_scrolling(p)) return true;
    return false;
}

bool is_canvas_of_a_frame(const QWidget* w) {
    for (const auto& f : ScrollableFrame::registry().frames())
        if (f && f->canvas == w) return true;
    return false;
}

// One unit is one line: a text block, a list row, or a line of the pane's font
// where the pane scrolls by pixels.
void scroll_lines(QAbstractScrollArea* area, int steps) {
    QScrollBar* bar = area->verticalScrollBar();
    if (!bar) return;
    const int unit = qobject_cast<QTextEdit*>(area) ? QFontMetrics(area->font()).lineSpacing() : bar->singleStep();
    bar->setValue(bar->value() + steps * unit);
}

}  // namespace

WheelRouter::WheelRouter(ScrollableFrame* default_frame, QObject* parent, Lookup lookup)
    : QObject(parent), default_frame_(default_frame), lookup_(std::move(lookup)) {
    if (!lookup_) lookup_ = [](const QPoint& g) { return QApplication::widgetAt(g); };
}

WheelTarget WheelRouter::pick_frame_under_cursor(QWidget* under_pointer, ScrollableFrame* default_frame) {
    for (QWidget* w = under_pointer; w; w = w->parentWidget()) {
        if (is_canvas_of_a_frame(w)) break;
        if (QAbstractScrollArea* area = self_scrolling(w); area && !passes_wheel_on(area)) return {nullptr, area};
    }
    if (under_pointer) {
        const auto& frames = ScrollableFrame::registry().frames();
        for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
            ScrollableFrame* f = *it;
            if (!f) continue;
            if (ScrollableFrame::is_descendant(under_pointer, f->canvas) ||
                ScrollableFrame::is_descendant(under_pointer, f->scrollable_frame))
                return {f, nullptr};
        }
    }
    return {default_frame, nullptr};
}

WheelTarget WheelRouter::pick(const QPoint& global) const {
    return pick_frame_under_cursor(lookup_ ? lookup_(global) : nullptr, default_frame_);
}

int WheelRouter::steps(const WheelTarget& t, int delta, bool sideways) {
    QObject* target = t.widget ? static_cast<QObject*>(t.widget) : static_cast<QObject*>(t.frame);
    if (target != pending_target_) {
        pending_y_ = pending_x_ = 0;
        pending_target_ = target;
    }
    return steps_from_delta(delta, sideways ? pending_x_ : pending_y_);
}

bool WheelRouter::on_wheel(const QPoint& global, int delta) {
    const WheelTarget t = pick(global);
    const int steps = this->steps(t, delta, false);
    if (t.widget) {
        scroll_lines(t.widget, steps);
        return true;
    }
    if (t.frame) {
        t.frame->canvas->yview_scroll(steps, ScrollWhat::Units);
        return true;
    }
    return false;
}

bool WheelRouter::on_shift_wheel(const QPoint& global, int delta) {
    const WheelTarget t = pick(global);
    // A text pane, list or tree scrolls nothing sideways. The event is still
    // taken, or the widget would page itself down on Shift+wheel.
    if (t.widget) return true;
    if (t.frame) {
        t.frame->canvas->xview_scroll(steps(t, delta, true), ScrollWhat::Units);
        return true;
    }
    return false;
}

bool WheelRouter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    auto* we = static_cast<QWheelEvent*>(event);
    const QPoint global = we->globalPosition().toPoint();
    const QPoint d = we->angleDelta();
    // A sideways wheel (or a tilted one) counts as Shift+wheel.
    const bool sideways = (we->modifiers() & Qt::ShiftModifier) || (d.y() == 0 && d.x() != 0);
    const int delta = d.y() != 0 ? d.y() : d.x();
    const bool handled = sideways ? on_shift_wheel(global, delta) : on_wheel(global, delta);
    // Accepted, so that Qt does not hand the event on to the parents.
    if (handled) we->accept();
    return handled;
}

}  // namespace zorv
