// A host that knows plotbox only through its installed package.
#include <plotbox/PlotBox.h>

#include <QApplication>

#include <cstdio>

// Qt 5.15's offscreen platform plugin never frees its screen; under
// LeakSanitizer only allocations from inside that plugin are let through.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    plotbox::Chart chart;
    auto series = new plotbox::LineSeries;
    series->addPoint(QPointF(0, 0));
    series->addPoint(QPointF(10, 5));
    const int id = chart.addSeries(series);
    chart.addVLine(new plotbox::VLine(5, QStringLiteral("marker")));
    chart.xAxis()->setCustomLabel(5, QStringLiteral("five"));
    if (id != 1 || chart.findSeries(1) != series || chart.xAxis()->customLabels().size() != 1) {
        std::fprintf(stderr, "installed plotbox misbehaves\n");
        return 1;
    }
    return 0;
}
