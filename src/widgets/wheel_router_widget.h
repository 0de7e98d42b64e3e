// The application-wide mouse-wheel routing behind
// ScrollableFrame::bind_global_mousewheel: an event filter on the
// application that looks at the widget under the pointer for every wheel
// event.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;
class QWidget;

namespace zorv {

class ScrollableFrame;

// Where a wheel event goes: a frame, a widget that scrolls itself, or neither.
struct WheelTarget {
    ScrollableFrame* frame = nullptr;
    QAbstractScrollArea* widget = nullptr;
};

class WheelRouter : public QObject {
    Q_OBJECT
public:
    // Finds the widget at a screen position; QApplication::widgetAt by default.
    using Lookup = std::function<QWidget*(const QPoint& global)>;

    explicit WheelRouter(ScrollableFrame* default_frame, QObject* parent = nullptr, Lookup lookup = {});

    ScrollableFrame* default_frame() const { return default_frame_; }

    // Text panes, lists and tree views under the pointer scroll themselves,
    // even inside a frame; otherwise the newest frame holding the widget
    // (hence the innermost), else the default frame. A scroll area marked
    // with the property "wheel_scrolls_itself" scrolls itself too, and a text
    // pane inside it that has nothing to scroll leaves the wheel to it.
    static WheelTarget pick_frame_under_cursor(QWidget* under_pointer, ScrollableFrame* default_frame);

    // The handlers; each returns whether it scrolled something (and so
    // handled the event). X11 wheel buttons 4 and 5 reach Qt as wheel events
    // of +120 and -120, so on_wheel serves them too: one unit up or down.
    bool on_wheel(const QPoint& global, int delta);
    bool on_shift_wheel(const QPoint& global, int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WheelTarget pick(const QPoint& global) const;

    // Steps of the deltas under a notch, per direction; they add up while the
    // wheel keeps turning over the same target.
    int steps(const WheelTarget& t, int delta, bool sideways);

    QPointer<ScrollableFrame> default_frame_;
    Lookup lookup_;
    int pending_y_ = 0;
    int pending_x_ = 0;
    QPointer<QObject> pending_target_;
};

}  // namespace zorv
