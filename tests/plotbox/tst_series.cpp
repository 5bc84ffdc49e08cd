/*
 * Tests series data without a chart: bounding rectangles, rejection of non-finite points and
 * invalid times, conversion of date and time points to seconds along x, default point sizes, and
 * the bounds of bar and rectangle series. Each function builds its series on the stack.
 */
#include <plotbox/ColorHBoxSeries.h>
#include <plotbox/LineSeries.h>
#include <plotbox/PointSeries.h>
#include <plotbox/RectangleSeries.h>

#include <QDateTime>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace plotbox;

class tst_Series : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bound_data();
    void bound();
    void nonFinitePointsAreIgnored_data();
    void nonFinitePointsAreIgnored();
    void dateTimePointsUseUnsignedSeconds();
    void timeOfDayUsesToday();
    void invalidTimesAddNothing();
    void pointSizes();
    void colorHBoxPointIsZeroLengthBar();
    void colorHBoxBarsSpanBothEnds();
    void rectangleSeriesBoundsCorners();
};

void tst_Series::bound_data()
{
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<QRectF>("expected");

    // No points give a null QRectF, and a single point gives a rectangle of zero size at that
    // point. Order of insertion does not matter.
    QTest::newRow("none") << QVector<QPointF>{} << QRectF();
    QTest::newRow("single point: zero size") << QVector<QPointF>{{3, 4}} << QRectF(3, 4, 0, 0);
    QTest::newRow("flat, out of order") << QVector<QPointF>{{10, 5}, {5, 5}, {20, 5}} << QRectF(5, 5, 15, 0);
    QTest::newRow("grows every way") << QVector<QPointF>{{0, 0}, {-2, 3}, {4, -1}, {1, 7}}
                                     << QRectF(QPointF(-2, -1), QPointF(4, 7));
}

void tst_Series::bound()
{
    QFETCH(QVector<QPointF>, points);
    QFETCH(QRectF, expected);

    LineSeries line;
    PointSeries point;
    for (const QPointF &p : points) {
        line.addPoint(p);
        point.addPoint(p);
    }
    // LineSeries and PointSeries fed the same points must agree.
    QCOMPARE(line.bound(), expected);
    QCOMPARE(point.bound(), expected);
    QCOMPARE(line.pointCount(), points.size());
}

void tst_Series::nonFinitePointsAreIgnored_data()
{
    QTest::addColumn<QPointF>("point");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("NaN x") << QPointF(nan, 1);
    QTest::newRow("NaN y") << QPointF(1, nan);
    QTest::newRow("+inf x") << QPointF(inf, 1);
    QTest::newRow("-inf y") << QPointF(1, -inf);
}

void tst_Series::nonFinitePointsAreIgnored()
{
    QFETCH(QPointF, point);

    LineSeries line;
    line.addPoint(QPointF(1, 2));
    line.addPoint(QPointF(3, 4));
    // The bad point comes after two finite ones; the count stays at 2 and the bound is unchanged.
    line.addPoint(point);
    QCOMPARE(line.pointCount(), 2);
    QCOMPARE(line.bound(), QRectF(QPointF(1, 2), QPointF(3, 4)));

    ColorHBoxSeries bars;
    bars.addPoint(point);
    // A bar whose start and row come from the bad point, with its end at 1.
    bars.addBar(point.x(), 1, point.y(), QColor(Qt::red));
    // Neither addPoint nor addBar with the bad value leaves anything to bound.
    QVERIFY(bars.bound().isNull());

    RectangleSeries rects;
    rects.addPoint(point);
    QVERIFY(rects.bound().isNull());
}

void tst_Series::dateTimePointsUseUnsignedSeconds()
{
    const QDateTime after2038(QDate(2040, 1, 1), QTime(0, 0), Qt::UTC);
    LineSeries series;
    series.addPoint(after2038, 1.5);
    QCOMPARE(series.bound().left(), double(after2038.toSecsSinceEpoch()));
    // The x value is seconds since the epoch as a double, past what a signed 32-bit count can
    // hold.
    QVERIFY(series.bound().left() > double(std::numeric_limits<qint32>::max()));
    QCOMPARE(series.bound().top(), 1.5);
}

void tst_Series::timeOfDayUsesToday()
{
    const QTime time(13, 45, 10);
    PointSeries series;
    series.addPoint(time, 2.0);
    // Taken around midnight the date could change between the two calls.
    const double expectedToday = QDateTime(QDate::currentDate(), time).toSecsSinceEpoch();
    const double expectedYesterday = QDateTime(QDate::currentDate().addDays(-1), time).toSecsSinceEpoch();
    QVERIFY2(series.bound().left() == expectedToday || series.bound().left() == expectedYesterday,
             qPrintable(QString::number(series.bound().left(), 'f', 0)));
}

void tst_Series::invalidTimesAddNothing()
{
    LineSeries series;
    series.addPoint(QDateTime(), 1.0);
    // Hour 25 makes the QTime invalid, like the null QTime and null QDateTime around it.
    series.addPoint(QTime(25, 0), 1.0);
    series.addPoint(QTime(), 1.0);
    QCOMPARE(series.pointCount(), 0);
    QVERIFY(series.bound().isNull());
}

void tst_Series::pointSizes()
{
    QCOMPARE(PointSeries().pointSize(), QSize(7, 7));
    QCOMPARE(LineSeries().pointSize(), QSize(1, 1));
    // The 1 by 20 bar height here is the fixed height the render tests rely on.
    QCOMPARE(ColorHBoxSeries().pointSize(), QSize(1, 20));
    QCOMPARE(RectangleSeries().pointSize(), QSize(1, 1));
}

void tst_Series::colorHBoxPointIsZeroLengthBar()
{
    ColorHBoxSeries series;
    // Automatic height is on by default.
    QVERIFY(series.autoHeght());
    series.setAutHeght(false);
    QVERIFY(!series.autoHeght());
    // A point on a bar series bounds as a zero-length bar.
    series.addPoint(QPointF(4, 2));
    QCOMPARE(series.bound(), QRectF(4, 2, 0, 0));
}

void tst_Series::colorHBoxBarsSpanBothEnds()
{
    ColorHBoxSeries series;
    series.addBar(1, 5, 2, QColor(Qt::blue));
    series.addBar(3, 9, 4, QColor(Qt::blue), QColor(Qt::yellow));
    QLinearGradient gradient(0, 0, 1, 0);
    series.addBar(-2, 0, 3, gradient);
    series.addBar(0, 1, 3, QPixmap(4, 4));
    // The bound spans every bar's start and end, whatever the fill: plain colour, two colours,
    // gradient or pixmap.
    QCOMPARE(series.bound(), QRectF(QPointF(-2, 2), QPointF(9, 4)));
}

void tst_Series::rectangleSeriesBoundsCorners()
{
    RectangleSeries series;
    series.addRect({QRectF(1, 2, 3, 4), Qt::black, Qt::green, 0.5, QStringLiteral("A")});
    series.addPoint(QPointF(-1, 0));
    // The rectangle reaches (4, 6), and the extra point extends the bound left and up to (-1, 0).
    QCOMPARE(series.bound(), QRectF(QPointF(-1, 0), QPointF(4, 6)));
}

QTEST_MAIN(tst_Series)
#include "tst_series.moc"
