/*
 * Draws a Chart with series into an image and checks single pixels against the geometry the
 * chart's private data reports: the plot rectangle, the data-to-device transform, and the grid
 * start and step. init creates and shows a fresh Chart for each test function and keeps its
 * private pointer d, and cleanup deletes it, so every slot starts from an empty chart. Most tests
 * add series, call render, and only then read d, so the fields are read in the state that drawing
 * left them. Positions come from pixelOf and are compared by exact colour.
 */
#include "ChartTestSupport.h"

#include <plotbox/Chart.h>
#include <plotbox/ColorHBoxSeries.h>
#include <plotbox/LineSeries.h>
#include <plotbox/PointSeries.h>
#include <plotbox/RectangleSeries.h>
#include <plotbox/VLine.h>

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

using namespace plotbox;
using ChartTestSupport::countColour;
using ChartTestSupport::lineThrough;
using ChartTestSupport::privateOf;
using ChartTestSupport::render;

namespace {

// The same size is used to show the widget and to render it, so widgetPaintsWhatTheImageShows can
// compare a grab with a render pixel for pixel.
const QSize imageSize(400, 300);
// Tests compare exact pixels against this colour, so it has to match the chart's plot fill.
const QColor background(Qt::darkCyan);

// The pixel an aliased one-pixel line through the data point covers.
QPoint pixelOf(ChartPrivate *d, const QPointF &data)
{
    const QPointF device = d->transform.map(data);
    // Uses floor, not rounding: a device x of 120.7 lies in pixel 120, which covers 120 to 121,
    // while rounding would give 121.
    return QPoint(int(std::floor(device.x())), int(std::floor(device.y())));
}

// What drawText of the chart's own painter would give on a white image.
QImage centredText(const QString &text)
{
    // Has the same size and white fill as a rendered chart, so QCOMPARE can compare the two images
    // whole.
    QImage image(imageSize, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Centred in the whole image rather than the plot rectangle, with the painter's default font
    // and pen.
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    return image;
}

} // namespace

class tst_ChartRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void backgroundFillsThePlotOnly();
    void frameIsBlack();
    void gridLinesFollowTheNiceStep();
    void horizontalGridStartsOnNiceStep();
    void pointMarkerIsCentredOnItsPoint();
    void twoColourBarShowsBothHalves();
    void barHeightKeepsRowsApart_data();
    void barHeightKeepsRowsApart();
    void rectangleSeriesHonoursVisibility_data();
    void rectangleSeriesHonoursVisibility();
    void messageReplacesTheChart_data();
    void messageReplacesTheChart();
    void emptyChartDrawsNothing();
    void markerLineIsDrawnInsideTheRange_data();
    void markerLineIsDrawnInsideTheRange();
    void denseLineDrawsTheSamePixels_data();
    void denseLineDrawsTheSamePixels();
    void widgetPaintsWhatTheImageShows();

private:
    Chart *chart = nullptr;
    // Valid only while chart lives; init sets it again for every test.
    ChartPrivate *d = nullptr;
};

void tst_ChartRender::init()
{
    chart = new Chart;
    // The result is verified, so a chart that fails to show aborts the test before anything is
    // drawn.
    QVERIFY(ChartTestSupport::showChart(*chart, imageSize));
    d = privateOf(*chart);
}

void tst_ChartRender::cleanup()
{
    delete chart;
    chart = nullptr;
}

// The series runs from (0, 0) to (100, 0.5), so a point half a grid step across and 2.5 steps up
// crosses neither a grid line nor the line.
void tst_ChartRender::backgroundFillsThePlotOnly()
{
    chart->addSeries(lineThrough({{0, 0}, {100, 0.5}}));
    const QImage image = render(*chart, imageSize);
    QVERIFY(!image.isNull());
    // Halfway between grid lines, away from the series.
    const double x = d->firstGridX + d->gridStepX / 2;
    const double y = d->firstGridY + d->gridStepY * 2.5;
    QCOMPARE(image.pixelColor(pixelOf(d, {x, y})), background);
    // Outside the plot the image stays white.
    QCOMPARE(image.pixelColor(imageSize.width() - 5, 5), QColor(Qt::white));
    QCOMPARE(countColour(image, QRect(0, 0, imageSize.width(), d->plotRect.top()), background), 0);
    // Starts at right() + 2 to skip the frame column at right() + 1, which frameIsBlack shows is
    // black.
    QCOMPARE(countColour(image, QRect(d->plotRect.right() + 2, 0, 100, imageSize.height()), background), 0);
}

void tst_ChartRender::frameIsBlack()
{
    chart->addSeries(lineThrough({{0, 0}, {100, 50}}));
    const QImage image = render(*chart, imageSize);
    const QRect plot = d->plotRect;
    const int midX = plot.center().x() + 3;
    const int midY = plot.center().y() + 3;
    // QRect::right() is left + width - 1, so the right edge of the frame lies one pixel further
    // out, at right() + 1.
    QCOMPARE(image.pixelColor(plot.left(), midY), QColor(Qt::black));
    QCOMPARE(image.pixelColor(plot.right() + 1, midY), QColor(Qt::black));
    QCOMPARE(image.pixelColor(midX, plot.top()), QColor(Qt::black));
    QCOMPARE(image.pixelColor(midX, plot.bottom()), QColor(Qt::black));
    // The bottom and left edges are drawn thicker than the others.
    QCOMPARE(countColour(image, QRect(midX, plot.top() - 2, 1, 5), Qt::black), 1);
    QCOMPARE(countColour(image, QRect(plot.right() - 1, midY, 5, 1), Qt::black), 1);
    QVERIFY(countColour(image, QRect(midX, plot.bottom() - 2, 1, 5), Qt::black) >= 2);
    QVERIFY(countColour(image, QRect(plot.left() - 2, midY, 5, 1), Qt::black) >= 2);
}

void tst_ChartRender::gridLinesFollowTheNiceStep()
{
    chart->addSeries(lineThrough({{0, 0}, {100, 100}}));
    const QImage image = render(*chart, imageSize);
    // The grid fields only describe drawn lines when the grid is valid.
    QVERIFY(!d->gridInvalid);
    const QRect plot = d->plotRect;
    const int column = pixelOf(d, {d->firstGridX + d->gridStepX, 0}).x();
    // Spans top + 1 to bottom - 1, so the frame rows are excluded from the count.
    const QRect lineColumn(column, plot.top() + 1, 1, plot.height() - 2);
    // Dashes: most of the column is light grey; the columns beside it only
    // where horizontal lines cross.
    QVERIFY(countColour(image, lineColumn, Qt::lightGray) > plot.height() / 2);
    QVERIFY(countColour(image, lineColumn.translated(-2, 0), Qt::lightGray) < plot.height() / 8);
    QVERIFY(countColour(image, lineColumn.translated(2, 0), Qt::lightGray) < plot.height() / 8);

    // Every grid line clear of the frame, and nothing else.
    QList<int> expected;
    // Keeps only pixels strictly between left + 1 and right, the same range the scan below covers,
    // so lines that touch the frame are left out of both lists.
    for (double x = d->firstGridX; x < d->paddedWorldRect.right(); x += d->gridStepX) {
        const int pixel = pixelOf(d, {x, 0}).x();
        if (pixel > plot.left() + 1 && pixel < plot.right())
            expected.append(pixel);
    }
    QList<int> columns;
    for (int x = plot.left() + 2; x < plot.right(); ++x) {
        // Counts only the top third of each column. With a plot 240 pixels high that is 80 rows,
        // and a column qualifies above 30 grey pixels.
        if (countColour(image, QRect(x, plot.top() + 1, 1, plot.height() / 3), Qt::lightGray) > plot.height() / 8)
            columns.append(x);
    }
    // Requires at least five lines, so two short lists cannot match trivially.
    QVERIFY(expected.size() >= 5);
    QCOMPARE(columns, expected);
}

void tst_ChartRender::horizontalGridStartsOnNiceStep()
{
    chart->addSeries(lineThrough({{0, 5}, {100, 105}}));
    // The data spans 5 to 105 in y, and the automatic step the chart would pick there comes out
    // below 30.
    chart->setMinGridStepY(30);
    const QImage image = render(*chart, imageSize);
    // Recomputes the automatic step: one division per 50 pixels of plot height, and never fewer
    // than 2. A plot 250 pixels high gives 5 divisions.
    const double nice = ChartPrivate::niceStep(d->paddedWorldRect.height() / std::max(2, d->plotRect.height() / 50));
    QVERIFY(nice < 30);
    // The first horizontal line sits on the first multiple of the automatic step at or above the
    // padded top. The lines that follow are 30 units apart.
    QCOMPARE(d->firstGridY, std::ceil(d->paddedWorldRect.top() / nice) * nice);
    for (int k = 0; k < 3; ++k) {
        const int row = pixelOf(d, {0, d->firstGridY + 30 * k}).y();
        // Inset 40 pixels on each side. More than half of the row must be grey, because dashes and
        // crossing vertical lines keep it below full.
        const QRect line(d->plotRect.left() + 40, row, d->plotRect.width() - 80, 1);
        QVERIFY2(countColour(image, line, Qt::lightGray) > line.width() / 2, qPrintable(QString::number(k)));
    }
}

void tst_ChartRender::pointMarkerIsCentredOnItsPoint()
{
    auto series = new PointSeries;
    series->addPoint(QPointF(0, 0));
    series->addPoint(QPointF(5, 3));
    series->addPoint(QPointF(10, 10));
    chart->addSeries(series);
    const QImage image = render(*chart, imageSize);

    const QPointF centre = d->transform.map(QPointF(5, 3));
    // A 21 by 21 window centred on the mapped point; the loops build the bounding box of all red
    // pixels inside it.
    const QRect around(centre.toPoint() - QPoint(10, 10), QSize(21, 21));
    QRect red;
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x) {
            if (image.pixelColor(x, y) == QColor(Qt::red))
                red |= QRect(x, y, 1, 1);
        }
    }
    QCOMPARE(red.size(), QSize(7, 7));
    // All 49 pixels of the 7 by 7 box are red, so the marker is filled.
    QCOMPARE(countColour(image, red, Qt::red), 49);
    // Pixel x covers x … x + 1, so the marker's middle is at left + 3.5.
    QVERIFY(std::abs(red.left() + 3.5 - centre.x()) <= 0.5);
    QVERIFY(std::abs(red.top() + 3.5 - centre.y()) <= 0.5);
}

void tst_ChartRender::twoColourBarShowsBothHalves()
{
    auto bars = new ColorHBoxSeries;
    bars->addBar(0, 10, 1, QColor(Qt::blue), QColor(Qt::yellow));
    chart->addSeries(bars);
    const QImage image = render(*chart, imageSize);
    QVERIFY(!d->gridInvalid);
    // Half a grid step across keeps the sampled column clear of vertical grid lines. y = 1 is the
    // bar's row.
    const QPoint middle = pixelOf(d, {d->firstGridX + d->gridStepX / 2, 1});
    // Blue fills the upper half of the bar and yellow the lower half.
    QCOMPARE(image.pixelColor(middle - QPoint(0, 5)), QColor(Qt::blue));
    QCOMPARE(image.pixelColor(middle + QPoint(0, 5)), QColor(Qt::yellow));
    // 20 pixels high in all, with the black outline.
    QCOMPARE(image.pixelColor(middle - QPoint(0, 14)), background);
    QCOMPARE(image.pixelColor(middle + QPoint(0, 14)), background);
}

void tst_ChartRender::barHeightKeepsRowsApart_data()
{
    QTest::addColumn<bool>("autoHeight");
    QTest::newRow("limited") << true;
    QTest::newRow("fixed") << false;
}

void tst_ChartRender::barHeightKeepsRowsApart()
{
    QFETCH(bool, autoHeight);
    auto bars = new ColorHBoxSeries;
    bars->setAutHeght(autoHeight);
    for (int row = 1; row <= 30; ++row)
        bars->addBar(0, 10, row, QColor(Qt::blue));
    chart->addSeries(bars);
    const QImage image = render(*chart, imageSize);
    // m22 is the vertical scale in pixels per data unit, so this is the pixel distance between
    // adjacent rows. Below 20, fixed-height bars must overlap.
    const double rowDistance = std::abs(d->transform.m22());
    QVERIFY(rowDistance < 20);
    // The blue inside of one bar, between its outlines, in a column clear of the grid.
    const int x = pixelOf(d, {d->firstGridX + d->gridStepX / 2, 0}).x();
    // Row 15 is sampled; the loops below widen its blue run up and down until they reach the
    // outline or something else.
    const int y = pixelOf(d, {0, 15}).y();
    auto isBlue = [&](int row) { return image.pixelColor(x, row) == QColor(Qt::blue); };
    QVERIFY(isBlue(y));
    int top = y;
    while (isBlue(top - 1))
        --top;
    int bottom = y;
    while (isBlue(bottom + 1))
        ++bottom;
    const int blue = bottom - top + 1;
    // Limited bars leave a gap to the next row; fixed ones are 20 pixels high
    // and overlap, which the top row shows above its centre.
    const int topRow = pixelOf(d, {0, 30}).y();
    if (autoHeight) {
        QVERIFY2(blue <= int(rowDistance) - 2, qPrintable(QString::number(blue)));
        // Eight pixels above the centre of row 30 lies inside a fixed bar, which reaches 10 pixels
        // up. A limited bar's blue run must stay under rowDistance - 2 and ends short of it.
        QVERIFY(!isBlue(topRow - 8));
    } else {
        QVERIFY(isBlue(topRow - 8));
    }
}

void tst_ChartRender::rectangleSeriesHonoursVisibility_data()
{
    QTest::addColumn<bool>("visible");
    QTest::newRow("shown") << true;
    QTest::newRow("hidden") << false;
}

void tst_ChartRender::rectangleSeriesHonoursVisibility()
{
    QFETCH(bool, visible);
    chart->addSeries(lineThrough({{0, 0}, {100, 100}}));
    auto rects = new RectangleSeries;
    rects->addRect({QRectF(20, 20, 40, 40), Qt::black, Qt::green, 1.0, QString()});
    rects->setVisible(visible);
    chart->addSeries(rects);
    const QImage image = render(*chart, imageSize);
    // The rectangle covers 20 to 60 on both axes. At x = 25 the diagonal line is at y = 25, so
    // (25, 45) is inside the rectangle and off the line.
    const QPoint inside = pixelOf(d, {25, 45});
    QCOMPARE(image.pixelColor(inside), visible ? QColor(Qt::green) : background);
}

void tst_ChartRender::messageReplacesTheChart_data()
{
    QTest::addColumn<bool>("singlePoint");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("expected");
    // One point gives an invalid grid. When error text is set, it is shown in place of the grid
    // message.
    QTest::newRow("single point: invalid grid") << true << QString() << "Invalid grid parameters";
    QTest::newRow("error text") << false << "Connection lost" << "Connection lost";
    QTest::newRow("error text over invalid grid") << true << "Connection lost" << "Connection lost";
}

void tst_ChartRender::messageReplacesTheChart()
{
    QFETCH(bool, singlePoint);
    QFETCH(QString, error);
    QFETCH(QString, expected);

    auto series = new PointSeries;
    series->addPoint(QPointF(5, 7));
    if (!singlePoint)
        series->addPoint(QPointF(9, 9));
    chart->addSeries(series);
    chart->setError(error);
    const QImage image = render(*chart, imageSize);
    // Equality with the whole image means nothing but the text is drawn: no plot, frame or grid.
    QCOMPARE(image, centredText(expected));

    // An empty error returns to normal drawing.
    chart->setError(QString());
    // With a single point the grid stays invalid, so only the two-point case returns to a filled
    // plot.
    if (!singlePoint)
        QVERIFY(countColour(render(*chart, imageSize), d->plotRect, background) > 0);
}

void tst_ChartRender::emptyChartDrawsNothing()
{
    QImage white(imageSize, QImage::Format_ARGB32);
    white.fill(Qt::white);
    // With no series, not even the frame or a message is drawn.
    QCOMPARE(render(*chart, imageSize), white);
}

void tst_ChartRender::markerLineIsDrawnInsideTheRange_data()
{
    QTest::addColumn<double>("pos");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("inside") << 40.0 << 0.0 << true;
    QTest::newRow("band") << 40.0 << 20.0 << true;
    // The negative value is replaced below by the left edge of the visible range, which is only
    // known after the first render. A line exactly on that edge is not drawn.
    QTest::newRow("left edge of the shown range") << -2.0 << 0.0 << false;
    QTest::newRow("outside") << 500.0 << 0.0 << false;
}

void tst_ChartRender::markerLineIsDrawnInsideTheRange()
{
    QFETCH(double, pos);
    QFETCH(double, width);
    QFETCH(bool, drawn);

    chart->addSeries(lineThrough({{0, 0}, {100, 100}}));
    const QImage withoutMarker = render(*chart, imageSize);
    if (pos < 0)
        pos = d->visibleWorldRect.left();
    auto marker = new VLine(pos, QStringLiteral("M"), width);
    chart->addVLine(marker);
    // addVLine takes the marker as a child, so deleting the chart in cleanup also deletes it.
    QCOMPARE(marker->parent(), chart);
    const QImage image = render(*chart, imageSize);
    QCOMPARE(image != withoutMarker, drawn);
    const int x = pixelOf(d, {pos, 0}).x();
    const QRect column(x, d->plotRect.top() + 5, 1, d->plotRect.height() - 10);
    // At or left of the plot's left edge the frame is black anyway, so that column would tell
    // nothing.
    if (x > d->plotRect.left())
        QCOMPARE(countColour(image, column, Qt::black) > column.height() / 2, drawn);
    if (width > 0) {
        // A band also draws a line at pos + width.
        const int x2 = pixelOf(d, {pos + width, 0}).x();
        QVERIFY(countColour(image, column.translated(x2 - x, 0), Qt::black) > column.height() / 2);
    }
    if (drawn) {
        // The caption sits above the plot.
        QVERIFY(marker->rcLabel().bottom() < d->plotRect.top() + 1);
        QVERIFY(countColour(image, marker->rcLabel(), Qt::black) > 0);
    }
}

void tst_ChartRender::denseLineDrawsTheSamePixels_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("monotonic");
    QTest::newRow("sparse") << 50 << true;
    QTest::newRow("dense, monotonic") << 200000 << true;
    // Steps of 0.9 to 1.1 back or forward, so x repeatedly turns back on itself.
    QTest::newRow("dense, random walk in x") << 20000 << false;
}

void tst_ChartRender::denseLineDrawsTheSamePixels()
{
    QFETCH(int, count);
    QFETCH(bool, monotonic);

    // A fixed seed keeps the points the same on every run.
    QRandomGenerator random(7);
    QVector<QPointF> points;
    double x = 0;
    for (int i = 0; i < count; ++i) {
        x += monotonic ? 1.0 : random.bounded(2.0) - 0.9;
        // A slow sine of amplitude 50 plus up to 20 of noise.
        points.append(QPointF(x, std::sin(i / 5000.0) * 50 + random.bounded(20.0)));
    }
    LineSeries series;
    for (const QPointF &p : qAsConst(points))
        series.addPoint(p);

    // Zoomed so that part of the line runs outside the clip.
    const QRectF bound = series.bound();
    const QRect clip(20, 10, 360, 280);
    QTransform transform;
    transform.translate(clip.left() - 30, clip.bottom());
    // 1.2 times the clip width, starting 30 pixels left of it. With a 360-pixel clip the line
    // spans 432 pixels, from x = -10 to 422, so both ends leave the clip. The negative y scale
    // puts the smallest y at the clip bottom.
    transform.scale(clip.width() * 1.2 / bound.width(), -clip.height() / bound.height());
    transform.translate(-bound.left(), -bound.top());

    auto draw = [&](auto &&drawLine) {
        QImage image(imageSize, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setClipRect(clip);
        painter.setTransform(transform);
        drawLine(painter);
        painter.end();
        return image;
    };
    const QImage reduced = draw([&](QPainter &painter) { series.draw(painter); });
    // The reference draws every point as a plain cosmetic one-pixel red polyline, with the same
    // clip and transform as the series' own drawing.
    const QImage full = draw([&](QPainter &painter) {
        QPen pen(Qt::red);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPolyline(points.constData(), points.size());
    });
    const int drawn = countColour(full, full.rect(), Qt::red);
    int differing = 0;
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x)
            differing += full.pixel(x, y) != reduced.pixel(x, y);
    }
    QVERIFY(drawn > 100);
    // Rounding of the end points may move a stray pixel; nothing more.
    QVERIFY2(differing <= drawn / 500, qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(drawn)));
}

void tst_ChartRender::widgetPaintsWhatTheImageShows()
{
    chart->addSeries(lineThrough({{0, 0}, {100, 50}}));
    const QImage saved = render(*chart, imageSize);
    const QImage grabbed = chart->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(grabbed.size(), imageSize);
    // Only the plot interior is compared, one pixel inside the frame.
    const QRect plot = d->plotRect.adjusted(1, 1, -1, -1);
    QCOMPARE(grabbed.copy(plot), saved.copy(plot));
}

QTEST_MAIN(tst_ChartRender)
#include "tst_chartrender.moc"
