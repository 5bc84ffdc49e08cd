/*
 * Tests VLine on its own (defaults, moving with a tolerance and the moved signal, setters,
 * colours) and with a Chart: a band is only drawn for a line built with a width, and a deleted
 * line leaves the chart's list. The chart tests render to images and read the chart's private
 * list.
 */
#include "ChartTestSupport.h"

#include <plotbox/Chart.h>
#include <plotbox/VLine.h>

#include <QSignalSpy>
#include <QTest>

using namespace plotbox;
using ChartTestSupport::lineThrough;
using ChartTestSupport::render;

class tst_VLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction();
    void move_data();
    void move();
    void setWidthIgnoresFuzzyEqual();
    void propertiesAndColours();
    void bandIsFixedAtConstruction();
    void destructionLeavesTheChart();
};

void tst_VLine::construction()
{
    VLine line(2.5, QStringLiteral("Start"), 1.5);
    QCOMPARE(line.pos(), 2.5);
    QCOMPARE(line.caption(), QStringLiteral("Start"));
    QCOMPARE(line.width(), 1.5);
    QVERIFY(!line.selected());
    QVERIFY(line.visible());
    // The label rectangle stays null until the line is drawn on a chart.
    QVERIFY(line.rcLabel().isNull());
    QCOMPARE(line.color(false), QColor(Qt::black));
    QCOMPARE(line.color(true), QColor(Qt::blue));
}

void tst_VLine::move_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("moves");
    QTest::newRow("elsewhere") << 1.0 << 2.0 << true;
    QTest::newRow("same") << 1.0 << 1.0 << false;
    // The tolerance is relative: a change of 1e-10 at 1000 is ignored, but 1e-20 away from zero
    // counts as a move.
    QTest::newRow("fuzzy same") << 1000.0 << 1000.0 + 1e-10 << false;
    QTest::newRow("zero to tiny") << 0.0 << 1e-20 << true;
    QTest::newRow("negative") << 3.0 << -3.0 << true;
}

void tst_VLine::move()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(bool, moves);

    VLine line(from);
    QSignalSpy moved(&line, &VLine::moved);
    // move returns whether the position changed, and moved is emitted once, carrying the new
    // position.
    QCOMPARE(line.move(to), moves);
    QCOMPARE(line.pos(), moves ? to : from);
    QCOMPARE(moved.count(), moves ? 1 : 0);
    if (moves)
        QCOMPARE(moved.at(0).at(0).toDouble(), to);
}

void tst_VLine::setWidthIgnoresFuzzyEqual()
{
    VLine line(0, QString(), 2.0);
    // A change of 1e-14 counts as equal and leaves the width as it was.
    line.setWidth(2.0 + 1e-14);
    QCOMPARE(line.width(), 2.0);
    line.setWidth(3.0);
    QCOMPARE(line.width(), 3.0);
}

void tst_VLine::propertiesAndColours()
{
    VLine line(0);
    line.setCaption(QStringLiteral("Peak"));
    QCOMPARE(line.caption(), QStringLiteral("Peak"));
    line.setSelected(true);
    QVERIFY(line.selected());
    line.setVisible(false);
    QVERIFY(!line.visible());
    line.setColor(Qt::green, false);
    line.setColor(Qt::magenta, true);
    QCOMPARE(line.color(false), QColor(Qt::green));
    QCOMPARE(line.color(true), QColor(Qt::magenta));
}

void tst_VLine::bandIsFixedAtConstruction()
{
    Chart chart;
    QVERIFY(ChartTestSupport::showChart(chart, QSize(400, 300)));
    chart.addSeries(lineThrough({{0, 0}, {100, 100}}));
    auto line = new VLine(30, QStringLiteral("L"));
    chart.addVLine(line);
    const QImage single = render(chart, QSize(400, 300));
    // Widening the line afterwards changes width() but not the picture.
    line->setWidth(20);
    QCOMPARE(line->width(), 20.0);
    QCOMPARE(render(chart, QSize(400, 300)), single);

    // A band shows its second line.
    auto band = new VLine(30, QStringLiteral("L"), 20);
    // The first line is hidden, so any difference in the image comes from the band.
    line->setVisible(false);
    chart.addVLine(band);
    QVERIFY(render(chart, QSize(400, 300)) != single);
}

void tst_VLine::destructionLeavesTheChart()
{
    Chart chart;
    // Only resized, not shown; rendering still has to succeed after the line is gone.
    chart.resize(300, 200);
    chart.addSeries(lineThrough({{0, 0}, {10, 10}}));
    auto line = new VLine(5);
    QSignalSpy destroyed(line, &VLine::beforeDestroyed);
    chart.addVLine(line);
    chart.addVLine(line);
    // Adding the same line twice and adding null both leave a single entry.
    chart.addVLine(nullptr);
    QCOMPARE(ChartTestSupport::privateOf(chart)->vlines.size(), 1);
    delete line;
    // Deleting the line emits beforeDestroyed once, and the chart drops it from its list.
    QCOMPARE(destroyed.count(), 1);
    QVERIFY(ChartTestSupport::privateOf(chart)->vlines.isEmpty());
    QVERIFY(!render(chart, QSize(300, 200)).isNull());
}

QTEST_MAIN(tst_VLine)
#include "tst_vline.moc"
