// A frame that shows a larger inner frame through a scrolling canvas, with
// two aqua scrollbars; the horizontal one shows only while the content is
// wider than the view. Also the application-wide mouse-wheel routing.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "widgets/aqua_scrollbar_widget.h"
#include "widgets/view_axis.h"

namespace zorv {

class WheelRouter;

// The canvas: a viewport onto one window item (the inner frame), placed at
// the canvas's origin and scrolled by moving it. The item is as tall as it
// asks to be and as wide as the item width set on it, or as it asks to be if
// that is wider, so scrolling sideways reveals all of it. The toolkit's own
// scrollbars do not exist here; the canvas reports its view to whoever
// listens (xscrollcommand / yscrollcommand) and answers the scrollbar
// protocol (xview / yview).
class ScrollCanvas : public QWidget {
    Q_OBJECT
public:
    ScrollCanvas(QWidget* parent, int width, int height);

    QSize sizeHint() const override { return requested_; }
    QSize minimumSizeHint() const override { return {0, 0}; }

    void set_window_item(QWidget* item);
    QWidget* window_item() const { return item_; }
    void set_item_width(int w);
    // The item's natural size: what its layout asks for.
    QSize item_requested_size() const;

    void set_scroll_region(int w, int h);
    void xview(const ViewCommand& c);
    void yview(const ViewCommand& c);
    void xview_moveto(double fraction);
    void yview_moveto(double fraction);
    void xview_scroll(int count, ScrollWhat what);
    void yview_scroll(int count, ScrollWhat what);
    const ViewAxis& x_axis() const { return x_; }
    const ViewAxis& y_axis() const { return y_; }

    std::function<void(double, double)> xscrollcommand;
    std::function<void(double, double)> yscrollcommand;
    std::function<void()> on_configure;       // after every size change
    std::function<void()> on_content_request; // the item's natural size may have changed

    // Puts the item where the view says, at its current size.
    void place_item();

protected:
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent*) override;

private:
    void changed();
    void report();

    QSize requested_;
    QPointer<QWidget> item_;
    int item_width_ = -1;
    ViewAxis x_, y_;
};

class ScrollableFrame;

// The frames made so far, in creation order (a destroyed frame's entry reads
// null), and the application's one wheel binding. One registry serves the
// program; reset() gives a test the state of a program that has just started.
class FrameRegistry {
public:
    const std::vector<QPointer<ScrollableFrame>>& frames() const { return frames_; }
    void add(ScrollableFrame* frame) { frames_.emplace_back(frame); }

    bool bound() const { return bound_; }
    // The router the binding installed, or null.
    WheelRouter* router() const;
    // Binds the wheel on the first call only; later calls change nothing.
    void bind(ScrollableFrame* default_frame);
    // Unbinds the wheel (the router goes) and forgets every frame.
    void reset();

private:
    std::vector<QPointer<ScrollableFrame>> frames_;
    bool bound_ = false;
    QPointer<WheelRouter> router_;
};

class ScrollableFrame : public QFrame {
    Q_OBJECT
public:
    explicit ScrollableFrame(QWidget* container, int width = 260, int height = 320);

    ScrollCanvas* canvas;
    QWidget* scrollable_frame;  // holds the content; give it a layout
    AquaScrollbar* vsb;
    AquaScrollbar* hsb;
    QFrame* corner;

    // Every frame made and the wheel binding.
    static FrameRegistry& registry();

    // Routes the mouse wheel for the whole application: the frame under the
    // pointer scrolls (the innermost one), text panes, lists and tree views
    // scroll themselves, elsewhere default_frame scrolls. Only the first call
    // does anything.
    static void bind_global_mousewheel(QWidget* root, ScrollableFrame* default_frame);
    // The router the first call installed, or null.
    static WheelRouter* global_router();

    static int steps_from_delta(int delta);
    // True when ancestor is widget itself or one of its parents.
    static bool is_descendant(const QWidget* widget, const QWidget* ancestor);

    void toggle_hsb();
    void on_frame_configure();
    void on_canvas_configure();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace zorv
