// main() of the benchmark programs that need a QApplication: offscreen when
// there is no display, then the usual Google Benchmark run.
#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

// Expands to a complete main(), so a program uses it once, at file scope. The platform variable is
// set before QApplication is constructed, because Qt picks its platform plugin there; a
// QT_QPA_PLATFORM that is already set is kept. QApplication takes its own options out of argv and
// Initialize takes the benchmark ones, so any argument still left is unknown and ends the run with
// 1.
#define ZORV_QT_BENCHMARK_MAIN()                                                                 \
    int main(int argc, char** argv) {                                                            \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                             \
        QApplication app(argc, argv);                                                            \
        benchmark::Initialize(&argc, argv);                                                      \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;                        \
        benchmark::RunSpecifiedBenchmarks();                                                     \
        benchmark::Shutdown();                                                                   \
        return 0;                                                                                \
    }
