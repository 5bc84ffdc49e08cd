/*
 * Drives plotbox's Chart and its ChartPrivate directly: series ownership and ids, grid-step and
 * transform arithmetic, automatic scaling, the refresh timer that batches rescales, clear(), and
 * saving to SVG and image files. Most cases read private fields through privateOf instead of
 * rendering. layOutPlot picks a widget rectangle whose plot area comes out at an exact pixel size,
 * so that grid and transform expectations can be stated in whole numbers. It calls layout() and
 * then updateTransformAndGrid() itself, so the grid fields are current when they are read.
 */
#include "ChartTestSupport.h"

#include <plotbox/Axis.h>
#include <plotbox/Chart.h>
#include <plotbox/ColorHBoxSeries.h>
#include <plotbox/LineSeries.h>
#include <plotbox/PointSeries.h>
#include <plotbox/VLine.h>

#include <QFile>
#include <QSignalSpy>
#include <QSvgGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

using namespace plotbox;
using ChartTestSupport::lineThrough;
using ChartTestSupport::privateOf;

namespace {

// Lays the chart out so that its plot is exactly plotWidth × plotHeight pixels.
void layOutPlot(ChartPrivate *d, int plotWidth, int plotHeight)
{
    // The left band holds the y labels plus the horizontal gap, and the bottom band holds the x
    // labels plus the vertical gap. The extra 20 pixels on the right and on top make the plot
    // exactly plotWidth × plotHeight, which gridX confirms.
    const int left = int(d->yAxis.labelsWidth() + d->labelGapX);
    const int below = int(d->xAxis.labelsHeight() + d->labelGapY);
    d->layout(QRect(0, 0, left + plotWidth + 20, 20 + plotHeight + below));
    d->updateTransformAndGrid();
}

} // namespace

class tst_Chart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialState();
    void addSeriesPicksSmallestFreeId();
    void addSeriesWithTakenIdChangesNothing();
    void addSeriesRejectsNullAndDuplicates();
    void findSeriesSearchesFromTheLast();
    void seriesDeletedElsewhereLeavesTheChart();
    void niceStep_data();
    void niceStep();
    void gridX_data();
    void gridX();
    void gridYStartsOnNiceStep();
    void labelStepWidensForWideLabels();
    void transformMapsWorldIntoPlot();
    void flatDataGetsTenPercent_data();
    void flatDataGetsTenPercent();
    void singlePointLeavesGridInvalid();
    void autoScaleValueShrinksTheData();
    void autoScaleValueIgnoresNonsense_data();
    void autoScaleValueIgnoresNonsense();
    void hiddenSeriesLeavesTheScale();
    void refreshTimerCoalescesABurst();
    void negativeRefreshTimeoutFlushesPendingRescale();
    void removeAllSeriesKeepsTheRange();
    void clearResetsLabelsAndSteps();
    void hugeValuesWithTinyRangeStayBounded();
    void sizeHint();
    void svgHasSizeAndViewBox_data();
    void svgHasSizeAndViewBox();
    void saveReportsFailure_data();
    void saveReportsFailure();
};

// A new chart starts with an invalid grid, automatic scaling on and refreshTimeout -1; the
// refresh-timer cases below show that -1 means rescaling at once.
void tst_Chart::initialState()
{
    Chart chart;
    ChartPrivate *d = privateOf(chart);
    QVERIFY(d);
    QVERIFY(d->gridInvalid);
    QVERIFY(d->autoScale);
    QCOMPARE(d->refreshTimeout, -1);
    QCOMPARE(chart.bgColor(), QColor(Qt::darkCyan));
    QCOMPARE(chart.focusPolicy(), Qt::WheelFocus);
    QVERIFY(!chart.autoFillBackground());
    // The axes handed out are the chart's own members inside the private data, so changes made
    // through xAxis() reach the layout.
    QCOMPARE(chart.xAxis(), &d->xAxis);
    QCOMPARE(chart.yAxis(), &d->yAxis);
}

// With ids 1 and 3 taken, automatic ids fill the gap first (2), then continue past the highest
// (4). The private object becomes each series' parent and so owns it.
void tst_Chart::addSeriesPicksSmallestFreeId()
{
    Chart chart;
    auto one = new LineSeries;
    auto three = new LineSeries;
    chart.addSeries(one, 1);
    chart.addSeries(three, 3);
    QCOMPARE(chart.addSeries(new LineSeries), 2);
    QCOMPARE(chart.addSeries(new PointSeries), 4);
    QCOMPARE(one->parent(), privateOf(chart));
    QCOMPARE(three->id(), 3);
}

// A taken id rejects the series entirely: it is not reparented, its id stays 0 and the list is
// unchanged. That matters here, because other lives on the stack.
void tst_Chart::addSeriesWithTakenIdChangesNothing()
{
    Chart chart;
    chart.addSeries(lineThrough({{0, 0}, {1, 1}}), 2);
    LineSeries other;
    chart.addSeries(&other, 2);
    QCOMPARE(other.parent(), nullptr);
    QCOMPARE(other.id(), 0);
    QCOMPARE(privateOf(chart)->seriesList.size(), 1);
}

// Null is refused with -1 whether or not an id is given. Re-adding a series already in the chart
// returns its existing id 1 and ignores the requested 7.
void tst_Chart::addSeriesRejectsNullAndDuplicates()
{
    Chart chart;
    QCOMPARE(chart.addSeries(nullptr), -1);
    chart.addSeries(nullptr, 5);
    auto series = new LineSeries;
    QCOMPARE(chart.addSeries(series), 1);
    // Adding it again would make the chart delete it twice.
    QCOMPARE(chart.addSeries(series), 1);
    chart.addSeries(series, 7);
    QCOMPARE(privateOf(chart)->seriesList.size(), 1);
    QCOMPARE(series->id(), 1);
}

void tst_Chart::findSeriesSearchesFromTheLast()
{
    Chart chart;
    QCOMPARE(chart.findSeries(1), nullptr);
    auto first = new LineSeries;
    chart.addSeries(first, 1);
    QCOMPARE(chart.findSeries(1), first);
    QCOMPARE(chart.findSeries(2), nullptr);
    Series *invoked = nullptr;
    // findSeries must also be callable through the meta-object with a Series* return type.
    QVERIFY(QMetaObject::invokeMethod(&chart, "findSeries", Q_RETURN_ARG(plotbox::Series *, invoked), Q_ARG(int, 1)));
    QCOMPARE(invoked, first);
}

// Deleting a series from outside removes it from seriesList, so the chart follows the destruction
// of the series it holds.
void tst_Chart::seriesDeletedElsewhereLeavesTheChart()
{
    Chart chart;
    auto series = lineThrough({{0, 0}, {1, 1}});
    chart.addSeries(series);
    delete series;
    QCOMPARE(chart.findSeries(1), nullptr);
    QVERIFY(privateOf(chart)->seriesList.isEmpty());
}

// The expectations round the mantissa to 1, 5 or 10 and keep the power of ten: below 3 gives 1
// (2.99), 3 up to below 8 gives 5 (7.9), and 8 gives 10. 0.29 becomes 0.1, 1234 becomes 1000, and
// -42 becomes -50 with its sign kept.
void tst_Chart::niceStep_data()
{
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("expected");
    QTest::newRow("1") << 1.0 << 1.0;
    QTest::newRow("2.99 -> 1") << 2.99 << 1.0;
    QTest::newRow("3 -> 5") << 3.0 << 5.0;
    QTest::newRow("7.9 -> 5") << 7.9 << 5.0;
    QTest::newRow("8 -> 10") << 8.0 << 10.0;
    QTest::newRow("0.29 -> 0.1") << 0.29 << 0.1;
    QTest::newRow("1234 -> 1000") << 1234.0 << 1000.0;
    QTest::newRow("negative keeps sign") << -42.0 << -50.0;
    QTest::newRow("zero") << 0.0 << 0.0;
}

void tst_Chart::niceStep()
{
    QFETCH(double, raw);
    QFETCH(double, expected);
    QCOMPARE(ChartPrivate::niceStep(raw), expected);
}

// cells is max(2, width / 50): 120 gives 2, 260 gives 5, 60 gives 1 raised to 2, and 520 gives 10.
// The steps match a nice step of about 100 / cells: 50 gives 50, 20 gives 10, 10 gives 10. A
// minimum step wins only when it is larger: 25 replaces 10, but 5 leaves it.
void tst_Chart::gridX_data()
{
    QTest::addColumn<int>("plotWidth");
    QTest::addColumn<double>("minStep");
    QTest::addColumn<int>("cells");
    QTest::addColumn<double>("step");

    // Data 0 … 100; the 1-pixel point margins widen it a little.
    QTest::newRow("120 px: 2 cells") << 120 << 0.0 << 2 << 50.0;
    QTest::newRow("260 px: 5 cells") << 260 << 0.0 << 5 << 10.0;
    QTest::newRow("60 px: at least 2 cells") << 60 << 0.0 << 2 << 50.0;
    QTest::newRow("520 px: 10 cells") << 520 << 0.0 << 10 << 10.0;
    QTest::newRow("minimum step larger") << 260 << 25.0 << 5 << 25.0;
    QTest::newRow("minimum step smaller") << 260 << 5.0 << 5 << 10.0;
}

void tst_Chart::gridX()
{
    QFETCH(int, plotWidth);
    QFETCH(double, minStep);
    QFETCH(int, cells);
    QFETCH(double, step);

    Chart chart;
    ChartPrivate *d = privateOf(chart);
    chart.addSeries(lineThrough({{0, 0}, {100, 100}}));
    chart.setMinGridStepX(minStep);
    layOutPlot(d, plotWidth, 200);

    QCOMPARE(d->plotRect.width(), plotWidth);
    QVERIFY(!d->gridInvalid);
    // The cell count is recomputed from the actual plot width, confirming that the layout produced
    // the width the row assumes.
    QCOMPARE(std::max(2, d->plotRect.width() / 50), cells);
    QCOMPARE(d->gridStepX, step);
    // The first line sits on 0, a multiple of the step, even though the margins push the visible
    // range slightly below 0.
    QCOMPARE(d->firstGridX, 0.0);
    // Labels go on a subset of the grid lines, so the label step is a whole multiple of the grid
    // step.
    QVERIFY(d->labelStepX >= d->gridStepX);
    QCOMPARE(std::fmod(d->labelStepX, d->gridStepX), 0.0);
}

// y data 5 … 105 in a 260-pixel plot give step 10, with the first line at 10, the first multiple
// of 10 inside the slightly padded range.
void tst_Chart::gridYStartsOnNiceStep()
{
    Chart chart;
    ChartPrivate *d = privateOf(chart);
    chart.addSeries(lineThrough({{0, 5}, {100, 105}}));
    layOutPlot(d, 300, 260);
    QCOMPARE(d->gridStepY, 10.0);
    QCOMPARE(d->firstGridY, 10.0);

    // Setting the minimum alone recomputes the grid, with no new layOutPlot call.
    chart.setMinGridStepY(30);
    QCOMPARE(d->gridStepY, 30.0);
    QVERIFY(d->labelStepY >= 30.0);
    // Lines at 10, 40, 70, 100: a multiple of the nice step, then the minimum.
    QCOMPARE(d->firstGridY, 10.0);
}

void tst_Chart::labelStepWidensForWideLabels()
{
    Chart chart;
    ChartPrivate *d = privateOf(chart);
    chart.xAxis()->setCustomLabel(0, QString(40, QLatin1Char('W')));
    chart.addSeries(lineThrough({{0, 0}, {100, 100}}));
    layOutPlot(d, 520, 200);
    // The 40-character label's pixel width is converted into x data units. The label step must
    // cover that width but exceed it by less than one grid step, so it is the smallest grid
    // multiple that fits.
    const double labelWidth = d->inverseTransform.mapRect(QRectF(0, 0, d->xAxis.labelsWidth(), 1)).width();
    QVERIFY(labelWidth > d->gridStepX);
    QVERIFY(d->labelStepX >= labelWidth);
    QVERIFY(d->labelStepX - d->gridStepX < labelWidth);
}

void tst_Chart::transformMapsWorldIntoPlot()
{
    Chart chart;
    ChartPrivate *d = privateOf(chart);
    // Data x -10 … 30 and y 2 … 6 in a 402 × 202 plot: the 1-pixel margins leave 400 × 200 pixels,
    // giving 10 pixels per x unit and 50 per y unit.
    chart.addSeries(lineThrough({{-10, 2}, {30, 6}}));
    layOutPlot(d, 402, 202);
    // Lower-left data corner at the plot's bottom left, inside the 1-pixel margins.
    QCOMPARE(d->transform.map(QPointF(-10, 2)), QPointF(d->plotRect.left() + 1, d->plotRect.bottom() - 1));
    QCOMPARE(d->transform.map(QPointF(30, 6)),
             QPointF(d->plotRect.left() + 1 + 400, d->plotRect.bottom() - 1 - 200));
    // The inverse transform undoes the forward one exactly at (7, 3).
    QCOMPARE(d->inverseTransform.map(d->transform.map(QPointF(7, 3))), QPointF(7, 3));
    QCOMPARE(d->visibleWorldRect.left(), d->paddedWorldRect.left());
}

// Flat data get ±10 % of the value: 10 gives 9 … 11, and -5 gives -5.5 … -4.5, with top kept below
// bottom for negative values too.
void tst_Chart::flatDataGetsTenPercent_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::newRow("positive") << 10.0 << 9.0 << 11.0;
    QTest::newRow("negative stays upright") << -5.0 << -5.5 << -4.5;
}

void tst_Chart::flatDataGetsTenPercent()
{
    QFETCH(double, value);
    QFETCH(double, top);
    QFETCH(double, bottom);

    Chart chart;
    // With a size set on the hidden widget, adding the series alone brings the grid up to date, as
    // the gridInvalid check shows.
    chart.resize(300, 200);
    ChartPrivate *d = privateOf(chart);
    chart.addSeries(lineThrough({{0, value}, {4, value}}));
    QCOMPARE(d->worldRect.top(), top);
    QCOMPARE(d->worldRect.bottom(), bottom);
    QVERIFY(!d->gridInvalid);
    // y grows upwards on screen whatever the sign.
    QVERIFY(d->transform.map(QPointF(0, bottom)).y() < d->transform.map(QPointF(0, top)).y());
}

// One point: y still gets ±10 % (7 gives 6.3 … 7.7), but x has zero width, so no grid is built and
// it stays invalid.
void tst_Chart::singlePointLeavesGridInvalid()
{
    Chart chart;
    chart.resize(300, 200);
    ChartPrivate *d = privateOf(chart);
    auto series = new PointSeries;
    series->addPoint(QPointF(5, 7));
    chart.addSeries(series);
    QCOMPARE(d->worldRect.top(), 7 * 0.9);
    QCOMPARE(d->worldRect.bottom(), 7 * 1.1);
    QCOMPARE(d->worldRect.width(), 0.0);
    QVERIFY(d->gridInvalid);
}

void tst_Chart::autoScaleValueShrinksTheData()
{
    Chart chart;
    ChartPrivate *d = privateOf(chart);
    chart.resize(400, 300);
    chart.addSeries(lineThrough({{0, 0}, {100, 40}}));
    // 0.5 makes the data fill half the range. Factor 2 doubles both extents about the centre: 0 …
    // 100 becomes -50 … 150, and 0 … 40 becomes -20 … 60. In the 400 × 200 inner plot that is 2
    // pixels per x unit and 2.5 per y unit, so (0, 0) lands 100 right and 50 up.
    chart.setAutoScaleValue(0.5);
    QCOMPARE(d->autoScaleFactor, 2.0);
    QCOMPARE(d->worldRect, QRectF(-50, -20, 200, 80));
    layOutPlot(d, 402, 202);
    // The data fill the middle half of the plot both ways.
    QCOMPARE(d->transform.map(QPointF(0, 0)), QPointF(d->plotRect.left() + 1 + 100, d->plotRect.bottom() - 1 - 50));
    QCOMPARE(d->transform.map(QPointF(100, 40)),
             QPointF(d->plotRect.left() + 1 + 300, d->plotRect.bottom() - 1 - 150));
}

// Zero, negative, infinite and NaN values are ignored, leaving factor 1 and the range equal to the
// data.
void tst_Chart::autoScaleValueIgnoresNonsense_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -2.0;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
}

void tst_Chart::autoScaleValueIgnoresNonsense()
{
    QFETCH(double, value);
    Chart chart;
    chart.resize(400, 300);
    chart.addSeries(lineThrough({{0, 0}, {100, 40}}));
    chart.setAutoScaleValue(value);
    QCOMPARE(privateOf(chart)->autoScaleFactor, 1.0);
    QCOMPARE(privateOf(chart)->worldRect, QRectF(0, 0, 100, 40));
}

void tst_Chart::hiddenSeriesLeavesTheScale()
{
    Chart chart;
    chart.resize(400, 300);
    ChartPrivate *d = privateOf(chart);
    chart.addSeries(lineThrough({{0, 0}, {10, 10}}));
    auto wide = new PointSeries;
    wide->addPoint(QPointF(-100, -100));
    wide->addPoint(QPointF(100, 100));
    chart.addSeries(wide);
    QCOMPARE(d->worldRect, QRectF(-100, -100, 200, 200));
    QCOMPARE(d->padX, 7);

    // Only visible series set the range: hiding the wide one brings back 0 … 10, and padX changes
    // from 7 to 1, so the padding follows the visible data too.
    wide->setVisible(false);
    QCOMPARE(d->worldRect, QRectF(0, 0, 10, 10));
    QCOMPARE(d->padX, 1);
}

void tst_Chart::refreshTimerCoalescesABurst()
{
    Chart chart;
    chart.resize(400, 300);
    ChartPrivate *d = privateOf(chart);
    QSignalSpy rescales(d, &ChartPrivate::rescaled);
    // With a 20 ms timeout, 5000 additions cause no rescale while they run; they only arm the
    // timer. The single rescale that follows covers every point, so the right edge is 4999.
    chart.setRefreshTimeout(20);
    auto series = new LineSeries;
    chart.addSeries(series);
    for (int i = 0; i < 5000; ++i)
        series->addPoint(QPointF(i, std::sin(i / 100.0)));
    QCOMPARE(rescales.count(), 0);
    QVERIFY(d->refreshTimer.isActive());

    QVERIFY(rescales.wait(5000));
    QCOMPARE(rescales.count(), 1);
    QVERIFY(!d->refreshTimer.isActive());
    QCOMPARE(d->worldRect.right(), 4999.0);
    QVERIFY(!d->gridInvalid);
}

void tst_Chart::negativeRefreshTimeoutFlushesPendingRescale()
{
    Chart chart;
    chart.resize(400, 300);
    ChartPrivate *d = privateOf(chart);
    // A 60-second timeout keeps the rescale pending. Switching to -1 runs it at once and stops the
    // timer.
    chart.setRefreshTimeout(60000);
    QSignalSpy rescales(d, &ChartPrivate::rescaled);
    chart.addSeries(lineThrough({{0, 0}, {3, 3}}));
    QCOMPARE(rescales.count(), 0);

    chart.setRefreshTimeout(-1);
    QCOMPARE(rescales.count(), 1);
    QVERIFY(!d->refreshTimer.isActive());
    QCOMPARE(d->worldRect, QRectF(0, 0, 3, 3));

    // From now on every point rescales at once.
    static_cast<LineSeries *>(chart.findSeries(1))->addPoint(QPointF(5, 5));
    QCOMPARE(rescales.count(), 2);
}

void tst_Chart::removeAllSeriesKeepsTheRange()
{
    Chart chart;
    chart.resize(400, 300);
    ChartPrivate *d = privateOf(chart);
    QPointer<Series> series = lineThrough({{0, 0}, {3, 3}});
    chart.addSeries(series);
    // removeAllSeries is called by name, so it is reachable through the meta-object. It deletes
    // the series, which nulls the QPointer, but leaves the range at 0 … 3.
    QMetaObject::invokeMethod(&chart, "removeAllSeries");
    QVERIFY(series.isNull());
    QVERIFY(d->seriesList.isEmpty());
    QCOMPARE(d->worldRect, QRectF(0, 0, 3, 3));
}

void tst_Chart::clearResetsLabelsAndSteps()
{
    Chart chart;
    chart.resize(400, 300);
    ChartPrivate *d = privateOf(chart);
    auto marker = new VLine(1, QStringLiteral("M"));
    chart.addVLine(marker);
    QPointer<Series> series = lineThrough({{0, 0}, {3, 3}});
    chart.addSeries(series);
    chart.xAxis()->setCustomLabel(1, QStringLiteral("one"));
    chart.yAxis()->setCustomLabel(1, QStringLiteral("one"));
    chart.setMinGridStepX(1);
    chart.setMinGridStepY(1);
    // autoScale is switched off directly in the private data so that clear() can be seen restoring
    // it.
    d->autoScale = false;

    // clear() deletes the series, resets custom labels, minimum steps, autoScale and the grid, but
    // keeps the vertical lines, which stay children of the widget itself.
    chart.clear();
    QVERIFY(series.isNull());
    QVERIFY(chart.xAxis()->customLabels().isEmpty());
    QVERIFY(chart.yAxis()->customLabels().isEmpty());
    QCOMPARE(d->minGridStepX, 0.0);
    QCOMPARE(d->minGridStepY, 0.0);
    QVERIFY(d->autoScale);
    QVERIFY(d->gridInvalid);
    QCOMPARE(d->vlines.size(), 1);
    QCOMPARE(marker->parent(), &chart);
}

void tst_Chart::hugeValuesWithTinyRangeStayBounded()
{
    // Grid steps far below the values' precision must not hang the grid loops.
    Chart chart;
    chart.resize(400, 300);
    // Adjacent doubles near 1e17 are 16 apart, so a 64-wide range holds only a few representable
    // values, and adding a small step may not change a value at all. The test passes if rendering
    // returns.
    chart.addSeries(lineThrough({{1e17, 1e17}, {1e17 + 64, 1e17 + 64}}));
    const QImage image = ChartTestSupport::render(chart, QSize(400, 300));
    QVERIFY(!image.isNull());
}

void tst_Chart::sizeHint()
{
    // A default-constructed chart hints 200 × 100.
    QCOMPARE(Chart().sizeHint(), QSize(200, 100));
}

void tst_Chart::svgHasSizeAndViewBox_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("millimetres");
    QTest::addColumn<QSize>("pixels");

    // pixels is the expected viewBox. In millimetre mode the size is converted at the generator's
    // resolution, with 25.4 mm per inch, so 100 mm gives int(100 × resolution / 25.4). An empty
    // size falls back to the widget's 320 × 240, and the capitalised suffix must still choose SVG.
    const int resolution = QSvgGenerator().resolution();
    QTest::newRow("pixels") << "chart.svg" << QSize(400, 300) << false << QSize(400, 300);
    QTest::newRow("millimetres, suffix in capitals")
        << "chart.SVG" << QSize(100, 50) << true
        << QSize(int(100 * resolution / 25.4), int(resolution * 50 / 25.4));
    QTest::newRow("empty size: the widget's") << "chart.svg" << QSize() << false << QSize(320, 240);
}

void tst_Chart::svgHasSizeAndViewBox()
{
    QFETCH(QString, fileName);
    QFETCH(QSize, size);
    QFETCH(bool, millimetres);
    QFETCH(QSize, pixels);

    Chart chart;
    chart.resize(320, 240);
    chart.addSeries(lineThrough({{0, 0}, {10, 5}}));
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QVERIFY(chart.saveAsSvg(path, size, millimetres));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QStringLiteral("svg"));
    const QXmlStreamAttributes attributes = xml.attributes();
    QCOMPARE(attributes.value(QStringLiteral("viewBox")).toString(),
             QStringLiteral("0 0 %1 %2").arg(pixels.width()).arg(pixels.height()));
    const int resolution = QSvgGenerator().resolution();
    const QString width = attributes.value(QStringLiteral("width")).toString();
    QVERIFY(width.endsWith(QLatin1String("mm")));
    // The width attribute is written in millimetres even for pixel exports; converting it back at
    // the same resolution and rounding must give the viewBox width.
    QCOMPARE(qRound(width.chopped(2).toDouble() * resolution / 25.4), pixels.width());
    // The whole document is read so that an error anywhere after the root element is caught.
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    // The widget's own layout is back after saving.
    QCOMPARE(privateOf(chart)->plotRect.width(), 320 - int(chart.yAxis()->labelsWidth() + 3) - 20);
}

// Each row must make saving return false: a zero or negative size, an oversized image, an unknown
// format, and a missing folder for both raster and SVG output.
void tst_Chart::saveReportsFailure_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QSize>("size");
    QTest::newRow("empty size") << "chart.png" << QSize(0, 10);
    QTest::newRow("negative size") << "chart.png" << QSize(-5, -5);
    QTest::newRow("absurd size") << "chart.png" << QSize(100000, 100000);
    QTest::newRow("unknown format") << "chart.nosuchformat" << QSize(50, 50);
    QTest::newRow("missing folder") << "no/such/folder/chart.png" << QSize(50, 50);
    QTest::newRow("missing folder, svg") << "no/such/folder/chart.svg" << QSize(50, 50);
}

void tst_Chart::saveReportsFailure()
{
    QFETCH(QString, fileName);
    QFETCH(QSize, size);

    Chart chart;
    chart.resize(320, 240);
    chart.addSeries(lineThrough({{0, 0}, {10, 5}}));
    // The plot rectangle is captured before saving and must be the same afterwards, so every
    // failure path restores the widget's layout.
    const QRect plotRect = privateOf(chart)->plotRect;
    QTemporaryDir dir;
    QVERIFY(!chart.saveAsImage(dir.filePath(fileName), size));
    QCOMPARE(privateOf(chart)->plotRect, plotRect);
}

QTEST_MAIN(tst_Chart)
#include "tst_chart.moc"
