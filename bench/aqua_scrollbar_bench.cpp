// Cost of one full redraw of the aqua scrollbar: the trough shapes and the
// thumb image built anew, as happens on every scroll step of the view.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "qt_bench_main.h"

#include "widgets/aqua_scrollbar_widget.h"

namespace {

// thickness, and the visible part of the view (first, last fraction).
void BM_AquaScrollbarRedraw(benchmark::State& state) {
    const int thickness = static_cast<int>(state.range(0));
    const double last = state.range(1) / 100.0;
    zorv::AquaScrollbar bar(nullptr, Qt::Vertical, {}, 320, thickness);
    bar.resize(bar.thickness, 320);
    QImage target(bar.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        bar.set(0.0, last);  // rebuilds the thumb image
        QPainter p(&target);
        bar.paint_bar(p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(QString("thumb %1x%2").arg(bar.img_thumb.width()).arg(bar.img_thumb.height()).toStdString());
}
// 14 thick: the frames' bars (no gloss); 40 thick: gloss with its blur.
BENCHMARK(BM_AquaScrollbarRedraw)->Args({14, 30})->Args({14, 100})->Args({40, 30})->Args({40, 100})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

ZORV_QT_BENCHMARK_MAIN()
