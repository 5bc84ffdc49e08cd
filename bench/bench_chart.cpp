// Adding points to a line series, one full paint into an 800 × 600 image and
// the heap taken per point, next to QCustomPlot on the same data in the same
// run.

#include "ChartBenchSupport.h"

#include <QImage>

#include <cstdio>
#include <map>

using namespace ChartBench;

namespace {

// Caches each size's data so that all four benchmarks and the heap measurements see the same
// points and generate them once; the returned reference stays valid because std::map never moves
// its nodes.
const Data &dataOf(int count)
{
    static std::map<int, Data> cache;
    auto found = cache.find(count);
    if (found == cache.end())
        found = cache.emplace(count, makeData(count)).first;
    return found->second;
}

// Only addPoints is timed: creating the series and removing it again run with the timer paused,
// and the chart itself is built once outside the loop.
void chartAdd(benchmark::State &state)
{
    const Data &data = dataOf(int(state.range(0)));
    auto chart = makeChart();
    for (auto _ : state) {
        state.PauseTiming();
        auto series = new plotbox::LineSeries;
        chart->addSeries(series);
        state.ResumeTiming();
        addPoints(series, data);
        state.PauseTiming();
        chart->removeAllSeries();
        state.ResumeTiming();
    }
    secondsPerRun(state);
}

// Mirrors chartAdd: a fresh graph per iteration, cleared again untimed, so only addData is
// measured.
void customPlotAdd(benchmark::State &state)
{
    const Data &data = dataOf(int(state.range(0)));
    auto plot = makeCustomPlot();
    for (auto _ : state) {
        state.PauseTiming();
        QCPGraph *graph = plot->addGraph();
        graph->setAntialiased(false);
        state.ResumeTiming();
        addPoints(graph, data);
        state.PauseTiming();
        plot->clearGraphs();
        state.ResumeTiming();
    }
    secondsPerRun(state);
}

// Points are added and the axes rescaled once before the loop, so each iteration times the white
// fill plus one full render of the same view.
void chartPaint(benchmark::State &state)
{
    const Data &data = dataOf(int(state.range(0)));
    auto chart = makeChart();
    auto series = new plotbox::LineSeries;
    chart->addSeries(series);
    addPoints(series, data);
    rescaleNow(*chart);
    QImage image(chartSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        // The chart does not fill its background; the image is white already.
        chart->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    secondsPerRun(state);
}

// The axes are fitted once, so every replot draws the whole data set, as chartPaint does.
void customPlotReplot(benchmark::State &state)
{
    const Data &data = dataOf(int(state.range(0)));
    auto plot = makeCustomPlot();
    plot->show();
    addPoints(plot->graph(0), data);
    plot->rescaleAxes();
    for (auto _ : state)
        plot->replot(QCustomPlot::rpQueuedRefresh);
    secondsPerRun(state);
}

// Heap per point of one series of count points, container slack included.
double chartBytesPerPoint(int count)
{
    const Data &data = dataOf(count);
    auto chart = makeChart();
    // The chart is made before the first reading, so only the series and its points count towards
    // the difference.
    const size_t before = heapInUse();
    auto series = new plotbox::LineSeries;
    chart->addSeries(series);
    addPoints(series, data);
    return double(heapInUse() - before) / count;
}

double customPlotBytesPerPoint(int count)
{
    const Data &data = dataOf(count);
    auto plot = makeCustomPlot();
    const size_t before = heapInUse();
    QCPGraph *graph = plot->addGraph();
    addPoints(graph, data);
    return double(heapInUse() - before) / count;
}

// Each benchmark runs once per size, e.g. 10000 points gives the run "chartAdd/points:10000".
const std::vector<int64_t> sizes = {10000, 100000, 1000000};

} // namespace

BENCHMARK(chartAdd)->ArgName("points")->ArgsProduct({sizes})->Apply(fastestOfRepetitions);
BENCHMARK(customPlotAdd)->ArgName("points")->ArgsProduct({sizes})->Apply(fastestOfRepetitions);
BENCHMARK(chartPaint)->ArgName("points")->ArgsProduct({sizes})->Apply(fastestOfRepetitions);
BENCHMARK(customPlotReplot)->ArgName("points")->ArgsProduct({sizes})->Apply(fastestOfRepetitions);

int main(int argc, char **argv)
{
    ensureOffscreen();
    QApplication app(argc, argv);
    GoalReporter reporter;
    runBenchmarks(argc, argv, reporter);

    // Builds the name Google Benchmark gives the fastest-repetition aggregate: ArgName,
    // MinTime(0.1), Repetitions(5), UseRealTime and the "min" statistic from fastestOfRepetitions,
    // e.g. "chartAdd/points:10000/min_time:0.100/repeats:5/real_time_min"; a name that does not
    // match makes counter() return 0.
    auto seconds = [&](const char *name, int64_t count) {
        return reporter.counter(std::string(name) + "/points:" + std::to_string(count) + "/min_time:0.100/repeats:5/real_time_min", "seconds");
    };
    std::printf("\n%10s %14s %14s %6s %14s %14s %6s %10s %10s\n", "points", "add (ms)", "qcp add (ms)", "ratio",
                "paint (ms)", "qcp replot(ms)", "ratio", "B/point", "qcp B/pt");
    // Declared outside the loop so that after the last size it still holds the 1,000,000-point
    // figure for the goal line.
    double bytesPerPoint = 0;
    for (int64_t count : sizes) {
        const double add = seconds("chartAdd", count);
        const double customAdd = seconds("customPlotAdd", count);
        const double paint = seconds("chartPaint", count);
        const double replot = seconds("customPlotReplot", count);
        // Measured after all benchmarks have finished, outside any timing.
        bytesPerPoint = chartBytesPerPoint(int(count));
        const double customBytes = customPlotBytesPerPoint(int(count));
        // A ratio below 1 means the chart took less time than QCustomPlot for that size.
        std::printf("%10lld %14.3f %14.3f %6.2f %14.3f %14.3f %6.2f %10.1f %10.1f\n", static_cast<long long>(count),
                    add * 1e3, customAdd * 1e3, add / customAdd, paint * 1e3, replot * 1e3, paint / replot,
                    bytesPerPoint, customBytes);
    }
    const int64_t million = 1000000;
    // Each goal is the chart-to-QCustomPlot time ratio at a million points, so a value of 0.80
    // means the chart needed 80% of QCustomPlot's time.
    std::printf("goal chart_paint_1m_vs_qcustomplot: %.2f (target <= 1)\n",
                seconds("chartPaint", million) / seconds("customPlotReplot", million));
    std::printf("goal chart_add_1m_vs_qcustomplot: %.2f (target <= 1)\n",
                seconds("chartAdd", million) / seconds("customPlotAdd", million));
    std::printf("goal chart_bytes_per_point: %.1f (target <= 24)\n", bytesPerPoint);
    return 0;
}
