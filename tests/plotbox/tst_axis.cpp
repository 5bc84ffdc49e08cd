/*
 * Exercises plotbox's Axis as a value type: label text for plain numbers, cycled numbers and
 * datetimes, the label size it reports, and how copies share one block of data. Most cases use a
 * bare Axis. The size cases use the axes a Chart owns, so adding series changes the range the
 * labels are measured against. The last two cases check two things: a datetime switch reaches the
 * chart's layout through a posted event, and an Axis copied out of a chart keeps working after the
 * chart is deleted.
 */
#include "ChartTestSupport.h"

#include <plotbox/Axis.h>
#include <plotbox/Chart.h>
#include <plotbox/LineSeries.h>

#include <QDateTime>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <memory>

using namespace plotbox;
using plotbox::ChartPrivate;

class tst_Axis : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void labelString_data();
    void labelString();
    void datetimeLabels();
    void datetimeDefaultFormatOnlyOnce();
    void outOfRangeDatetimeLabelsAreClamped();
    void customLabelsDecideTheSize();
    void labelSizeFollowsTheRange();
    void handlesShareTheirData();
    void datetimeRelaysOutTheChart();
    void handleOutlivesItsChart();
};

// Each row gives a cycle offset and period, a value, and whether the label is full; a zero period
// means no cycling. Worked rows: -1 wraps to 23 with period 24; 49 loses a single period, giving
// 25 rather than 1; with offset 3, 22 becomes 25 before wrapping to 1.
void tst_Axis::labelString_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("period");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("expected");

    // The short form rounds to a whole number (1234.5678 gives 1235), while the full form keeps
    // four decimals, as "15.0000" in the last row also shows.
    QTest::newRow("short") << 0.0 << 0.0 << 1234.5678 << false << "1235";
    QTest::newRow("full") << 0.0 << 0.0 << 1234.5678 << true << "1234.5678";
    QTest::newRow("cycle: above one period") << 0.0 << 24.0 << 25.0 << false << "1";
    QTest::newRow("cycle: negative") << 0.0 << 24.0 << -1.0 << false << "23";
    QTest::newRow("cycle: only one period removed") << 0.0 << 24.0 << 49.0 << false << "25";
    QTest::newRow("offset then cycle") << 3.0 << 24.0 << 22.0 << false << "1";
    QTest::newRow("offset without cycle") << 10.0 << 0.0 << 5.0 << true << "15.0000";
}

void tst_Axis::labelString()
{
    QFETCH(double, offset);
    QFETCH(double, period);
    QFETCH(double, value);
    QFETCH(bool, full);
    QFETCH(QString, expected);

    // A fresh Axis per row, so an offset set in one row never leaks into the next.
    Axis axis;
    axis.setCycleOffset(offset, period);
    QCOMPARE(axis.labelString(value, full), expected);
}

void tst_Axis::datetimeLabels()
{
    Axis axis;
    axis.setDatetime(true);
    axis.setDatetimeFormat(QStringLiteral("yyyy-MM-dd hh:mm"));
    // The QDateTime is built in local time, so the expected text matches only if the axis turns
    // seconds back into local time as well.
    const QDateTime time(QDate(2024, 5, 6), QTime(7, 8));
    QCOMPARE(axis.labelString(time.toSecsSinceEpoch(), false), QStringLiteral("2024-05-06 07:08"));
}

void tst_Axis::datetimeDefaultFormatOnlyOnce()
{
    Axis axis;
    QVERIFY(!axis.isDatetime());
    QVERIFY(axis.datetimeFormat().isEmpty());
    axis.setDatetime(true);
    QVERIFY(axis.isDatetime());
    // The default format, applied on the first switch to datetime, spans two lines separated by CR
    // LF.
    QCOMPARE(axis.datetimeFormat(), QStringLiteral("dd.MM.yyyy\r\nhh:mm:ss"));
    // Two lines: the label is taller than a number's.
    QVERIFY(axis.labelsHeight() > QFontMetrics(axis.labelsFont()).height());

    // A format the caller set is kept across switching datetime off and on; the default is not
    // reapplied over it.
    axis.setDatetimeFormat(QStringLiteral("hh:mm"));
    axis.setDatetime(false);
    axis.setDatetime(true);
    QCOMPARE(axis.datetimeFormat(), QStringLiteral("hh:mm"));
}

// Values the axis cannot convert are pinned to the ends. Values below zero and NaN give the
// epoch's year, and values above the range give the year at 4294967295 seconds, the largest
// unsigned 32-bit count.
void tst_Axis::outOfRangeDatetimeLabelsAreClamped()
{
    Axis axis;
    axis.setDatetime(true);
    axis.setDatetimeFormat(QStringLiteral("yyyy"));
    const QString epoch = QDateTime::fromSecsSinceEpoch(0).toString(QStringLiteral("yyyy"));
    const QString last = QDateTime::fromSecsSinceEpoch(4294967295LL).toString(QStringLiteral("yyyy"));
    QCOMPARE(axis.labelString(-1e20, false), epoch);
    QCOMPARE(axis.labelString(std::numeric_limits<double>::quiet_NaN(), false), epoch);
    QCOMPARE(axis.labelString(1e20, false), last);
}

// With custom labels present, their text alone sets the label size: the larger of the two bounding
// sizes, tabs expanded, and the newline making the second label two lines tall.
void tst_Axis::customLabelsDecideTheSize()
{
    Chart chart;
    Axis *axis = chart.xAxis();
    axis->setCustomLabel(0, QStringLiteral("start"));
    axis->setCustomLabel(10, QStringLiteral("a\tlonger\nlabel"));
    const QSize expected = QFontMetrics(axis->labelsFont())
                               .size(Qt::TextExpandTabs, QStringLiteral("start"))
                               .expandedTo(QFontMetrics(axis->labelsFont())
                                               .size(Qt::TextExpandTabs, QStringLiteral("a\tlonger\nlabel")));
    QCOMPARE(axis->labelsWidth(), expected.width());
    QCOMPARE(axis->labelsHeight(), expected.height());

    // A range whose numbers are far wider changes nothing.
    auto series = new LineSeries;
    series->addPoint(QPointF(-123456789.0, 0));
    series->addPoint(QPointF(987654321.0, 1));
    chart.addSeries(series);
    QCOMPARE(axis->labelsWidth(), expected.width());
    // Adding series must not drop or rebuild the custom labels.
    QCOMPARE(axis->customLabels().size(), 2);

    // Once the labels are reset, the width falls back to numbers from the -123456789 … 987654321
    // range, which are wider than either custom text.
    axis->resetCustomLabels();
    QVERIFY(axis->customLabels().isEmpty());
    QVERIFY(axis->labelsWidth() > expected.width());
}

void tst_Axis::labelSizeFollowsTheRange()
{
    Chart chart;
    Axis *axis = chart.yAxis();
    const QFontMetrics metrics(axis->labelsFont());
    // With no series, the y labels are measured on a zero with four decimals.
    QCOMPARE(axis->labelsWidth(), metrics.size(Qt::TextExpandTabs, QStringLiteral("0.0000")).width());

    auto series = new LineSeries;
    series->addPoint(QPointF(0, -5));
    series->addPoint(QPointF(1, 12345));
    chart.addSeries(series);
    // After data from -5 to 12345, the widest label is the largest value's full text,
    // "12345.0000".
    QCOMPARE(axis->labelsWidth(), metrics.size(Qt::TextExpandTabs, QStringLiteral("12345.0000")).width());
}

// Copies made by construction or by assignment are handles on one shared data block, so a change
// through any handle shows in all of them.
void tst_Axis::handlesShareTheirData()
{
    Axis first;
    Axis second(first);
    second.setCustomLabel(1, QStringLiteral("one"));
    QCOMPARE(first.customLabels().value(1), QStringLiteral("one"));

    Axis third;
    third = first;
    third.setDatetime(true);
    QVERIFY(first.isDatetime());
    // labelsFont() hands out a reference into the shared data, so changing the point size through
    // first is seen by second.
    first.labelsFont().setPointSize(20);
    QCOMPARE(second.labelsFont().pointSize(), 20);

    // The data outlives the handle it was made with.
    {
        Axis source;
        source.setCustomLabel(2, QStringLiteral("two"));
        // The assignment makes third share source's data; after the block ends, third is the only
        // holder.
        third = source;
    }
    QCOMPARE(third.customLabels().value(2), QStringLiteral("two"));
    third.clear();
    QVERIFY(third.customLabels().isEmpty());
}

void tst_Axis::datetimeRelaysOutTheChart()
{
    Chart chart;
    QVERIFY(ChartTestSupport::showChart(chart, QSize(300, 200)));
    ChartPrivate *d = ChartTestSupport::privateOf(chart);
    const int singleLineBottom = d->plotRect.bottom();

    chart.xAxis()->setDatetime(true);
    // Two-line labels need more room below the plot; the chart learns it
    // from a posted resize to its own size.
    const int expectedBottom = chart.height() - 1 - (chart.xAxis()->labelsHeight() + 3);
    QVERIFY(expectedBottom < singleLineBottom);
    QTRY_COMPARE_WITH_TIMEOUT(d->plotRect.bottom(), expectedBottom, 5000);
    // The relayout must not change the widget's own size.
    QCOMPARE(chart.size(), QSize(300, 200));
}

void tst_Axis::handleOutlivesItsChart()
{
    // The copy keeps the axis data alive after the chart is gone. processEvents lets any relayout
    // that setDatetime posts run, and that relayout must not reach the deleted chart.
    auto chart = std::make_unique<Chart>();
    Axis survivor = *chart->xAxis();
    chart.reset();
    survivor.setDatetime(true);
    QCoreApplication::processEvents();
    QVERIFY(survivor.isDatetime());
}

QTEST_MAIN(tst_Axis)
#include "tst_axis.moc"
