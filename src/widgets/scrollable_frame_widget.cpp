#include "widgets/scrollable_frame_widget.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QResizeEvent>

#include <algorithm>

#include "widgets/background_qt.h"
#include "widgets/scroll_math.h"
#include "widgets/wheel_router_widget.h"
#include "widgets/palette.h"

namespace zorv {

namespace {

const char* const kBackground = palette::base;
constexpr int kBarThickness = 14;
constexpr int kCornerSize = 12;

}  // namespace

// ---- ScrollCanvas ---------------------------------------------------------

ScrollCanvas::ScrollCanvas(QWidget* parent, int width, int height) : QWidget(parent), requested_(width, height) {
    fill_background(this, kBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ScrollCanvas::set_window_item(QWidget* item) {
    item_ = item;
    if (item_ && item_->parentWidget() != this) item_->setParent(this);
    place_item();
}

void ScrollCanvas::set_item_width(int w) {
    item_width_ = w;
    place_item();
}

// The natural size of the content. A widget without a layout may give an invalid hint of -1, which
// counts as 0 before the minimum size is applied.
QSize ScrollCanvas::item_requested_size() const {
    if (!item_) return {0, 0};
    QSize hint = item_->sizeHint();
    if (!hint.isValid()) hint = QSize(0, 0);
    return hint.expandedTo(item_->minimumSize()).expandedTo(QSize(0, 0));
}

void ScrollCanvas::place_item() {
    x_.set_view(width());
    y_.set_view(height());
    if (!item_) return;
    const QSize req = item_requested_size();
    // A negative item_width_ means natural width. Otherwise the content fills the given width but
    // never shrinks below its request: with 300 given, a request of 200 becomes 300 and one of 420
    // stays 420.
    const int w = std::max(item_width_ < 0 ? req.width() : item_width_, req.width());
    const QRect want(-x_.origin(), -y_.origin(), w, req.height());
    // In a ScrollableFrame the resize this causes comes back here through eventFilter and
    // toggle_hsb; the comparison ends that round once the geometry fits.
    if (item_->geometry() != want) item_->setGeometry(want);
}

void ScrollCanvas::set_scroll_region(int w, int h) {
    x_.set_region(w);
    y_.set_region(h);
    changed();
}

void ScrollCanvas::xview(const ViewCommand& c) {
    x_.apply(c);
    changed();
}

void ScrollCanvas::yview(const ViewCommand& c) {
    y_.apply(c);
    changed();
}

void ScrollCanvas::xview_moveto(double fraction) {
    x_.moveto(fraction);
    changed();
}

void ScrollCanvas::yview_moveto(double fraction) {
    y_.moveto(fraction);
    changed();
}

void ScrollCanvas::xview_scroll(int count, ScrollWhat what) {
    x_.scroll(count, what);
    changed();
}

void ScrollCanvas::yview_scroll(int count, ScrollWhat what) {
    y_.scroll(count, what);
    changed();
}

// Scroll commands, region changes and resizes all finish here. The content is placed before the
// report, so the callbacks run when it is already in its new position.
void ScrollCanvas::changed() {
    x_.set_view(width());
    y_.set_view(height());
    place_item();
    report();
}

void ScrollCanvas::report() {
    if (xscrollcommand) {
        auto [a, b] = x_.fractions();
        xscrollcommand(a, b);
    }
    if (yscrollcommand) {
        auto [a, b] = y_.fractions();
        yscrollcommand(a, b);
    }
}

void ScrollCanvas::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    changed();
    // Runs after the canvas has taken its new size, since the handler reads width() to set the
    // item width.
    if (on_configure) on_configure();
}

bool ScrollCanvas::event(QEvent* e) {
    // A child whose natural size changed asks its parent to lay it out again.
    if (e->type() == QEvent::LayoutRequest) {
        place_item();
        if (on_content_request) on_content_request();
    }
    return QWidget::event(e);
}

// ---- ScrollableFrame ------------------------------------------------------

ScrollableFrame::ScrollableFrame(QWidget* container, int width, int height) : QFrame(container) {
    canvas = new ScrollCanvas(this, width, height);
    scrollable_frame = new QWidget(canvas);
    fill_background(scrollable_frame, kBackground);
    canvas->set_window_item(scrollable_frame);

    ScrollCanvas* c = canvas;
    vsb = new AquaScrollbar(this, Qt::Vertical, [c](const ViewCommand& v) { c->yview(v); }, height, kBarThickness,
                            kBackground);
    hsb = new AquaScrollbar(this, Qt::Horizontal, [c](const ViewCommand& v) { c->xview(v); }, width, kBarThickness,
                            kBackground);
    canvas->yscrollcommand = [b = vsb](double lo, double hi) { b->set(lo, hi); };
    canvas->xscrollcommand = [b = hsb](double lo, double hi) { b->set(lo, hi); };

    corner = new QFrame(this);
    corner->setMinimumSize(kCornerSize, kCornerSize);
    fill_background(corner, kBackground);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(canvas, 0, 0);
    grid->addWidget(vsb, 0, 1);
    grid->addWidget(hsb, 1, 0);
    grid->addWidget(corner, 1, 1);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
    corner->hide();  // keeps its cell; shown again by toggle_hsb

    canvas->on_configure = [this] { on_canvas_configure(); };
    canvas->on_content_request = [this] { toggle_hsb(); };
    scrollable_frame->installEventFilter(this);

    registry().add(this);
}

// Sees layout requests sent to the inner frame itself; those sent to the canvas arrive through
// ScrollCanvas::event instead.
bool ScrollableFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollable_frame) {
        if (event->type() == QEvent::Resize) {
            on_frame_configure();
        } else if (event->type() == QEvent::LayoutRequest) {
            // Rows added to or removed from the inner frame's layout.
            canvas->place_item();
            toggle_hsb();
        }
    }
    return QFrame::eventFilter(watched, event);
}

void ScrollableFrame::on_frame_configure() { toggle_hsb(); }

void ScrollableFrame::on_canvas_configure() {
    // The width comes first, so that content narrower than the canvas is stretched to fill it.
    canvas->set_item_width(canvas->width());
    toggle_hsb();
}

void ScrollableFrame::toggle_hsb() {
    const QSize req = canvas->item_requested_size();
    canvas->set_scroll_region(req.width(), req.height());
    // One pixel of slack: on a canvas 300 wide, a request of 301 shows no bar and 302 does.
    // Showing the bar takes height from the canvas, not width, so the resize that follows reaches
    // the same answer.
    const bool need = req.width() > canvas->width() + 1;
    if (need) {
        // isHidden tells only whether the bar itself was hidden; isVisible would also be false
        // while the window is not yet shown.
        if (hsb->isHidden()) hsb->show();
    } else {
        if (!hsb->isHidden()) hsb->hide();
        // Back to the left edge, or content scrolled earlier would stay shifted with no bar to
        // bring it back.
        canvas->xview_moveto(0.0);
    }
    if (need && !vsb->isHidden()) {
        if (corner->isHidden()) corner->show();
    } else if (!corner->isHidden()) {
        corner->hide();
    }
}

// Keeps no pending sum between calls, so a delta under a notch, such as 30, gives 0 steps.
int ScrollableFrame::steps_from_delta(int delta) { return zorv::steps_from_delta(delta); }

// A widget counts as its own descendant; a null on either side gives false.
bool ScrollableFrame::is_descendant(const QWidget* widget, const QWidget* ancestor) {
    if (!ancestor) return false;
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

FrameRegistry& ScrollableFrame::registry() {
    static FrameRegistry one;
    return one;
}

void ScrollableFrame::bind_global_mousewheel(QWidget* root, ScrollableFrame* default_frame) {
    (void)root;  // the filter sits on the application, which outlives every window
    registry().bind(default_frame);
}

WheelRouter* ScrollableFrame::global_router() { return registry().router(); }

// ---- FrameRegistry --------------------------------------------------------

WheelRouter* FrameRegistry::router() const { return router_.data(); }

void FrameRegistry::bind(ScrollableFrame* default_frame) {
    if (bound_ || !qApp) return;
    bound_ = true;
    router_ = new WheelRouter(default_frame, qApp);
    qApp->installEventFilter(router_);
}

void FrameRegistry::reset() {
    delete router_.data();  // its destructor takes it off the application's filters
    router_ = nullptr;
    bound_ = false;
    frames_.clear();
}

}  // namespace zorv
