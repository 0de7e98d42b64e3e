/*
 * Shows tooltips that fade in and out as separate top-level windows. Event filters on the target
 * widget turn enter, move, leave and press events into show, move and hide calls, which the
 * tooltip hands to its fade object. That object acts through the TooltipHost overrides, which
 * manage the window, its opacity and a single-shot timer whose timeout runs the next step. One
 * binding holds a single tooltip, the other looks the text up by pointer position and keeps a
 * tooltip for each text shown. The owner widget is the parent of windows and timers, so QPointers
 * track them in case it goes first.
 */
#include "widgets/fady_tooltip_widget.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

FadyTooltip::FadyTooltip(QWidget* root_, const QString& text_, const QString& bg_, const QString& fg_,
                         const QString& border_)
    : root(root_), text(text_), bg(bg_), fg(fg_), border(border_), opacity_probe(&platform_supports_opacity) {}

// The timer goes first because its callback holds this. Both pointers are already null if the
// owner widget deleted its children earlier, which avoids a double delete.
FadyTooltip::~FadyTooltip() {
    if (fade_job) delete fade_job.data();
    if (tw) delete tw.data();
}

bool FadyTooltip::platform_supports_opacity(QWidget* window) {
    const QString p = QGuiApplication::platformName();
    if (p == "offscreen" || p == "minimal" || p == "minimalegl" || p == "linuxfb" || p == "eglfs" || p == "vnc" ||
        p == "vkkhrdisplay")
        return false;
    if (!window) return false;
    window->setWindowOpacity(0.0);
    return std::fabs(window->windowOpacity()) < 0.01;
}

// Expects no window to exist, since tw is simply overwritten at the end. The returned answer is
// also kept in opacity_ok_, which set_opacity checks.
bool FadyTooltip::create_window(int x, int y) {
    auto* w = new QWidget(root, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w->setObjectName("fady_tooltip");
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    // Sets the opacity to 0.0 where it can be set.
    opacity_ok_ = opacity_probe ? opacity_probe(w) : false;
    // A replaced opacity_probe may answer true without touching the window, so it is made
    // transparent here as well, before show.
    if (opacity_ok_) w->setWindowOpacity(0.0);

    auto* frame = new QFrame(w);
    frame->setObjectName("fady_tooltip_frame");
    // The object name in the selector keeps the border off the label: QLabel derives from QFrame,
    // so a plain QFrame rule would match it too.
    frame->setStyleSheet(QString("QFrame#fady_tooltip_frame { background: %1; border: 1px solid %2; }").arg(bg, border));
    auto* label = new QLabel(text, frame);
    label->setObjectName("fady_tooltip_label");
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFont(QFont("Consolas", 10));
    label->setStyleSheet(QString("QLabel { background: %1; color: %2; padding: 6px 10px; border: none; }").arg(bg, fg));
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(label);
    auto* outer = new QVBoxLayout(w);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    w->adjustSize();
    w->move(x, y);
    w->show();
    tw = w;
    return opacity_ok_;
}

void FadyTooltip::destroy_window() {
    if (tw) delete tw.data();
    tw = nullptr;
}

void FadyTooltip::move_window(int x, int y) {
    if (tw) tw->move(x, y);
}

void FadyTooltip::set_opacity(double alpha) {
    // Where the platform refuses opacity the window stays fully opaque.
    if (tw && opacity_ok_) tw->setWindowOpacity(alpha);
}

void FadyTooltip::schedule_step(int delay_ms) {
    if (!fade_job) {
        // The timer belongs to the owner window and goes with it.
        fade_job = new QTimer(root);
        fade_job->setSingleShot(true);
        // The connection has no context object, so only deleting the timer ends it; the destructor
        // relies on that.
        QObject::connect(fade_job, &QTimer::timeout, [this] { fade_.run_step(); });
    }
    // Starting a running timer restarts it, so at most one step is waiting.
    fade_job->start(delay_ms);
}

void FadyTooltip::cancel_step() {
    if (fade_job) fade_job->stop();
}

void FadyTooltip::run_pending_step() {
    if (!fade_.fade_pending()) return;
    // Stopped before the step runs: otherwise the timeout would run it a second time, and stopping
    // afterwards would cancel a follow-up step it had just scheduled.
    if (fade_job) fade_job->stop();
    fade_.run_step();
}

// ---- attaching ------------------------------------------------------------

FadyTooltipBinding::FadyTooltipBinding(QWidget* widget, std::unique_ptr<FadyTooltip> tip)
    : QObject(widget), tip_(std::move(tip)) {
    // Moves without a button held are needed for the tooltip to follow.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

bool FadyTooltipBinding::eventFilter(QObject* watched, QEvent* event) {
    (void)watched;
    switch (event->type()) {
    case QEvent::Enter: {
        // Without an owner given, the widget's window owns the tooltip; it is
        // looked up now, when the widget is on screen in its final window.
        if (!tip_->root) tip_->root = static_cast<QWidget*>(parent())->window();
        const QPointF g = static_cast<QEnterEvent*>(event)->globalPosition();
        // Global coordinates, because the tooltip is a window of its own and not placed inside the
        // widget.
        tip_->show(int(g.x()) + kTooltipOffsetX, int(g.y()) + kTooltipOffsetY);
        break;
    }
    case QEvent::Leave:
        tip_->hide();
        break;
    case QEvent::MouseMove: {
        const QPointF g = static_cast<QMouseEvent*>(event)->globalPosition();
        tip_->move(int(g.x()) + kTooltipOffsetX, int(g.y()) + kTooltipOffsetY);
        break;
    }
    // The moves that follow a press call move, not show; the next show comes with the next Enter.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        tip_->hide();
        break;
    default:
        break;
    }
    return false;  // the widget's own handling goes on
}

void attach_fady_tooltip(QWidget* widget, const QString& text, QWidget* root_ref) {
    if (!widget) return;
    // Not a leak: the binding makes itself a child of the widget, which deletes it.
    new FadyTooltipBinding(widget, std::make_unique<FadyTooltip>(root_ref, text));
}

FadyRegionTooltipBinding::FadyRegionTooltipBinding(QWidget* widget, std::function<QString(const QPoint&)> text_at,
                                                   QWidget* root_ref)
    : QObject(widget), text_at_(std::move(text_at)), root_(root_ref) {
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

FadyTooltip* FadyRegionTooltipBinding::tooltip(const QString& text) const {
    // Uses find rather than operator[], so that asking for an unknown text adds no empty entry to
    // the map.
    auto it = tips_.find(text);
    return it == tips_.end() ? nullptr : it->second.get();
}

void FadyRegionTooltipBinding::leave_current() {
    if (FadyTooltip* tip = tooltip(current_)) tip->hide();
    current_.clear();
}

void FadyRegionTooltipBinding::point_at(const QPointF& local, const QPointF& global) {
    const QString text = text_at_ ? text_at_(local.toPoint()) : QString();
    const int x = int(global.x()) + kTooltipOffsetX;
    const int y = int(global.y()) + kTooltipOffsetY;
    if (text == current_) {
        if (FadyTooltip* tip = tooltip(text)) tip->move(x, y);
        return;
    }
    // Must come before current_ changes, because it finds the tooltip to hide through the old
    // text. Going from "Open" to "Close" hides the first, then shows the second.
    leave_current();
    current_ = text;
    if (text.isEmpty()) return;
    // The slot is created empty on the first visit to a text and filled below; later visits reuse
    // the tooltip, even one still fading out.
    std::unique_ptr<FadyTooltip>& tip = tips_[text];
    if (!tip) {
        // Without an owner given, the widget's window owns the tooltips.
        QWidget* root = root_ ? root_.data() : static_cast<QWidget*>(parent())->window();
        tip = std::make_unique<FadyTooltip>(root, text);
    }
    tip->show(x, y);
}

bool FadyRegionTooltipBinding::eventFilter(QObject* watched, QEvent* event) {
    (void)watched;
    switch (event->type()) {
    case QEvent::Enter: {
        auto* e = static_cast<QEnterEvent*>(event);
        point_at(e->position(), e->globalPosition());
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        point_at(e->position(), e->globalPosition());
        break;
    }
    case QEvent::Leave:
        leave_current();
        break;
    // Unlike on Leave, current_ is kept, so further moves over the same text take the early return
    // in point_at. Clearing it would show the tooltip again at the next move.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Hidden until the pointer reaches another part.
        if (FadyTooltip* tip = tooltip(current_)) tip->hide();
        break;
    default:
        break;
    }
    return false;
}

void attach_fady_tooltip(QWidget* widget, std::function<QString(const QPoint&)> text_at, QWidget* root_ref) {
    if (!widget) return;
    new FadyRegionTooltipBinding(widget, std::move(text_at), root_ref);
}

}  // namespace zorv
