// A tooltip in the dark look: a small frameless always-on-top window with a
// one-pixel accent border that fades in beside the pointer, follows it, and
// fades out when the pointer leaves or a button is pressed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

#include "widgets/tooltip_fade.h"
#include "widgets/palette.h"

class QTimer;

namespace zorv {

class FadyTooltip : public TooltipHost {
public:
    FadyTooltip(QWidget* root, const QString& text = {}, const QString& bg = palette::addon_card,
                const QString& fg = "#cfe6ff", const QString& border = palette::accent);
    ~FadyTooltip() override;  // a window still showing goes with it
    FadyTooltip(const FadyTooltip&) = delete;
    FadyTooltip& operator=(const FadyTooltip&) = delete;

    void show(int x, int y) { fade_.show(x, y); }
    void move(int x, int y) { fade_.move(x, y); }
    void hide(bool immediate = false) { fade_.hide(immediate); }
    void cancel_fade() { fade_.cancel_fade(); }
    void fade_to(double target, double step = kFadeStep, bool destroy_on_end = false) {
        fade_.fade_to(target, step, destroy_on_end);
    }
    double alpha() const { return fade_.alpha(); }
    // Runs the pending fade step now instead of when its timer fires.
    void run_pending_step();

    QPointer<QWidget> root;
    QString text;
    QString bg;
    QString fg;
    QString border;
    QPointer<QWidget> tw;      // the tooltip window while it exists
    QPointer<QTimer> fade_job; // the owner's timer for the pending step

    // Whether the new window's opacity can be set (and sets it to 0.0 where
    // it can); the default asks the platform: offscreen and framebuffer
    // platforms cannot.
    std::function<bool(QWidget*)> opacity_probe;
    static bool platform_supports_opacity(QWidget* window);

    // TooltipHost
    bool create_window(int x, int y) override;
    void destroy_window() override;
    void move_window(int x, int y) override;
    void set_opacity(double alpha) override;
    void schedule_step(int delay_ms) override;
    void cancel_step() override;

private:
    bool opacity_ok_ = false;
    TooltipFade fade_{*this};
};

// Gives widget a fading tooltip with text, owned by root_ref (when null, the
// window the widget is in when the pointer first enters it). Adds to the widget's own enter, leave, move and press
// handling through an event filter; the widget still gets every event.
void attach_fady_tooltip(QWidget* widget, const QString& text, QWidget* root_ref = nullptr);

// Gives the parts of a widget that paints several controls itself fading
// tooltips: text_at(point) is the text at a point of the widget, empty where
// there is none. Moving from one part to another is leaving the one and
// entering the other.
void attach_fady_tooltip(QWidget* widget, std::function<QString(const QPoint&)> text_at, QWidget* root_ref = nullptr);

// The event filter attach_fady_tooltip installs; it owns the tooltip and
// lives as long as the widget.
class FadyTooltipBinding : public QObject {
    Q_OBJECT
public:
    FadyTooltipBinding(QWidget* widget, std::unique_ptr<FadyTooltip> tip);
    FadyTooltip* tooltip() const { return tip_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<FadyTooltip> tip_;
};

// The event filter of a widget with tooltips by part; it owns one tooltip
// per text, so that one fades out while the next fades in.
class FadyRegionTooltipBinding : public QObject {
    Q_OBJECT
public:
    FadyRegionTooltipBinding(QWidget* widget, std::function<QString(const QPoint&)> text_at, QWidget* root_ref);
    // The tooltip of a text, once it has been shown; null before.
    FadyTooltip* tooltip(const QString& text) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void point_at(const QPointF& local, const QPointF& global);
    void leave_current();

    std::function<QString(const QPoint&)> text_at_;
    QPointer<QWidget> root_;
    std::map<QString, std::unique_ptr<FadyTooltip>> tips_;
    QString current_;
};

}  // namespace zorv
