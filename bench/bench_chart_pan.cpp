// One pan step with a 1,000,000-point line series on the chart: a middle-button
// move event, then the repaint into an 800 × 600 image. QCustomPlot's replot
// after the same range change on the same data is measured in the same run.

#include "ChartBenchSupport.h"

#include <QImage>
#include <QMouseEvent>

#include <cstdio>

using namespace ChartBench;

namespace {

constexpr int pointCount = 1000000;
// Back and forth by this many pixels, so the view stays where it started.
constexpr int stepPixels = 3;

const Data &data()
{
    static const Data data = makeData(pointCount);
    return data;
}

void sendMouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::MiddleButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void chartPanStep(benchmark::State &state)
{
    auto chart = makeChart();
    auto series = new plotbox::LineSeries;
    chart->addSeries(series);
    addPoints(series, data());
    rescaleNow(*chart);
    chart->show();
    QImage image(chartSize, QImage::Format_ARGB32_Premultiplied);

    const QPoint centre = chart->rect().center();
    sendMouse(chart.get(), QEvent::MouseButtonPress, centre, Qt::MiddleButton);
    int direction = 1;
    for (auto _ : state) {
        direction = -direction;
        sendMouse(chart.get(), QEvent::MouseMove, centre + QPoint(direction * stepPixels, 0), Qt::MiddleButton);
        image.fill(Qt::white);
        // The chart does not fill its background; the image is white already.
        chart->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    sendMouse(chart.get(), QEvent::MouseButtonRelease, centre, Qt::NoButton);
    secondsPerRun(state);
}

void customPlotPanStep(benchmark::State &state)
{
    auto plot = makeCustomPlot();
    plot->show();
    addPoints(plot->graph(0), data());
    plot->rescaleAxes();
    plot->replot();
    const double step = plot->xAxis->range().size() * stepPixels / plot->axisRect()->width();
    double direction = 1;
    for (auto _ : state) {
        direction = -direction;
        plot->xAxis->moveRange(direction * step);
        plot->replot(QCustomPlot::rpQueuedRefresh);
    }
    secondsPerRun(state);
}

} // namespace

BENCHMARK(chartPanStep)->Apply(fastestOfRepetitions);
BENCHMARK(customPlotPanStep)->Apply(fastestOfRepetitions);

int main(int argc, char **argv)
{
    ensureOffscreen();
    QApplication app(argc, argv);
    GoalReporter reporter;
    runBenchmarks(argc, argv, reporter);

    const double chart = reporter.counter("chartPanStep/min_time:0.100/repeats:5/real_time_min", "seconds");
    const double customPlot = reporter.counter("customPlotPanStep/min_time:0.100/repeats:5/real_time_min", "seconds");
    std::printf("\npan step with 1,000,000 points: chart %.3f ms, QCustomPlot %.3f ms\n", chart * 1e3,
                customPlot * 1e3);
    std::printf("goal chart_pan_vs_qcustomplot: %.2f (target <= 1)\n", chart / customPlot);
    return 0;
}
