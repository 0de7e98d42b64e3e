// The code-rain background: a canvas under every other child of the window
// that draws the glyphs of a CodeRain model and ticks it every 70 ms.
#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QStaticText>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "widgets/code_rain.h"

namespace zorv {

class CodeRainCanvas : public QWidget {
    Q_OBJECT
public:
    // Glyphs are born in the w x h area; the canvas covers root and follows
    // its size.
    CodeRainCanvas(QWidget* root, int w, int h, std::unique_ptr<RainRandom> rng = std::make_unique<Mt19937Random>());

    QSize sizeHint() const override { return requested_; }
    const CodeRain& model() const { return rain_; }
    // One tick: the model advances, the touched glyphs repaint, and the next
    // tick is scheduled after this one's work.
    void tick();
    // The rectangle a glyph centred on (x, y) is drawn in.
    QRect glyph_rect(int x, int y) const;
    // False while the window is minimised or hidden: no ticks then, and the
    // animation goes on where it stopped when the window shows again.
    bool running() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // How a glyph is drawn: where, which character, which colour.
    struct Drawn {
        QRect rect;
        char ch = 0;
        std::string color;
        bool operator==(const Drawn&) const = default;
    };
    Drawn drawn(const Glyph& g) const;
    // The font's metrics and the laid-out symbols, made on first use (the
    // first paint, after the window is up) rather than at start-up.
    void prepare_symbols() const;
    bool window_visible() const;
    void schedule_next();
    void pause_or_resume();
    QRegion changed_glyphs(const std::vector<std::pair<int, Drawn>>& before) const;
    // The part of the canvas that no opaque widget covers; glyphs elsewhere
    // are hidden and need no repaint. Kept until the window's layout changes.
    const QRegion& uncovered_region();

    QSize requested_;
    CodeRain rain_;
    QFont font_;
    mutable QSize cell_;
    // Laid out once per symbol; drawing them skips text shaping on each tick.
    mutable std::vector<std::pair<char, QStaticText>> symbols_;
    // Until the first paint nothing is on screen, so a tick repaints nothing.
    bool painted_ = false;
    bool paused_ = false;  // a tick is due as soon as the window shows
    QTimer timer_;
    QPointer<QWidget> root_;
    QRegion uncovered_;
    bool uncovered_known_ = false;
};

// Declares that widget (anywhere in the window) paints its whole rectangle
// but for rounded corners of corner_radius pixels, so the code rain neither
// repaints what it hides nor makes it repaint: a glyph under it stays hidden
// exactly as before.
void mark_rain_cover(QWidget* widget, int corner_radius = 0);

// Creates the background canvas on root, runs the first tick at once and
// returns the canvas.
QWidget* init_matrix_fireflies(QWidget* root, int w = 440, int h = 800);

}  // namespace zorv
