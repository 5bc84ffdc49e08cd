#ifndef BENCH_CHARTBENCHSUPPORT_H
#define BENCH_CHARTBENCHSUPPORT_H

// Shared by the chart benchmarks: the data, the two charts set up alike, and
// heap measurement.

#include "GoalReporter.h"

#include <plotbox/Chart.h>
#include <plotbox/LineSeries.h>

#include <qcustomplot.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QVector>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ChartBench {

const QSize chartSize(800, 600);

// Monotonic x, noisy y: a slow wave with noise on top.
struct Data
{
    QVector<double> x;
    QVector<double> y;
};

inline Data makeData(int count)
{
    QRandomGenerator random(count);
    Data data;
    data.x.resize(count);
    data.y.resize(count);
    for (int i = 0; i < count; ++i) {
        data.x[i] = i;
        data.y[i] = std::sin(i * 20.0 / count) * 100 + random.bounded(30.0);
    }
    return data;
}

inline size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// A chart that gathers rescales: adding points must not rescale each time.
inline std::unique_ptr<plotbox::Chart> makeChart()
{
    auto chart = std::make_unique<plotbox::Chart>();
    chart->resize(chartSize);
    chart->setRefreshTimeout(1000);
    return chart;
}

inline void addPoints(plotbox::LineSeries *series, const Data &data)
{
    for (int i = 0; i < data.x.size(); ++i)
        series->addPoint(QPointF(data.x[i], data.y[i]));
}

// Rescales now instead of waiting for the refresh timer.
inline void rescaleNow(plotbox::Chart &chart)
{
    chart.setRefreshTimeout(-1);
    chart.setRefreshTimeout(1000);
}

// QCustomPlot set up like our chart: one aliased graph with a one-pixel line.
inline std::unique_ptr<QCustomPlot> makeCustomPlot()
{
    auto plot = std::make_unique<QCustomPlot>();
    plot->resize(chartSize);
    QCPGraph *graph = plot->addGraph();
    graph->setAntialiased(false);
    graph->setPen(QPen(Qt::red));
    return plot;
}

inline void addPoints(QCPGraph *graph, const Data &data)
{
    for (int i = 0; i < data.x.size(); ++i)
        graph->addData(data.x[i], data.y[i]);
}

inline void ensureOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Reports the seconds of one run as the counter "seconds", which the goal
// lines read back from the reporter.
inline void secondsPerRun(benchmark::State &state)
{
    state.counters["seconds"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate
                                                          | benchmark::Counter::kInvert);
}

// Other work on the machine only ever adds time, so each benchmark is
// repeated and its fastest repetition kept: the "<name>_min" aggregate.
inline void fastestOfRepetitions(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.1)
        ->Repetitions(5)
        ->ComputeStatistics("min",
                            [](const std::vector<double> &values) {
                                return *std::min_element(values.begin(), values.end());
                            })
        ->ReportAggregatesOnly(true);
}

inline void runBenchmarks(int &argc, char **argv, GoalReporter &reporter)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

} // namespace ChartBench

#endif
