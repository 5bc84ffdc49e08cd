/*
 * Drives a shown Chart with synthetic mouse, wheel and key input and checks ChartPrivate's
 * interaction state: rubber-band zoom, middle-button panning, wheel zoom, press and double-click
 * signals, the guards that switch interaction off, and dragging VLine markers. init() gives every
 * test a fresh 400 × 300 chart over a 0 … 100 line, and cleanup() deletes it. Mouse helpers send
 * their events to the chart's window handle. MoveCountingChart counts the moves that reach the
 * widget's own handler, which tells which moves the chart consumed first.
 */
#include "ChartTestSupport.h"

#include <plotbox/Chart.h>
#include <plotbox/LineSeries.h>
#include <plotbox/PointSeries.h>
#include <plotbox/VLine.h>

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>

using namespace plotbox;
using ChartTestSupport::lineThrough;
using ChartTestSupport::privateOf;

// These enum types are used in data columns and read from signal arguments, so they must be known
// to the meta-type system.
Q_DECLARE_METATYPE(Qt::MouseButton)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

const QSize chartSize(400, 300);

// A chart that counts the mouse moves its event filter passes on.
class MoveCountingChart : public Chart
{
public:
    // Counts only the moves that get as far as mouseMoveEvent.
    int passedMoves = 0;

protected:
    void mouseMoveEvent(QMouseEvent *) override { ++passedMoves; }
};

} // namespace

class tst_ChartInteraction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void rubberBand_data();
    void rubberBand();
    void upAndLeftReturnsToAutomaticScaling();
    void escapeCancelsTheRubberBand();
    void middleDragPans();
    void panStopsWhenThePointerLeavesThePlot();
    void wheelZooms_data();
    void wheelZooms();
    void pressSignals_data();
    void pressSignals();
    void doubleClickSignals();
    void guards_data();
    void guards();
    void markerDrag_data();
    void markerDrag();
    void markerClickTogglesSelection();
    void pressOutsideDeselectsMarkers();
    void markerAtTheEdgeCannotBeGrabbed();

private:
    QWindow *window() const { return chart->windowHandle(); }
    // Events go to the window, not the widget, so they pass through window and widget delivery the
    // way real pointer input does. The chart is a top-level window, so the positions are the same
    // in widget coordinates.
    void press(Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(window(), button, modifiers, pos);
    }
    void move(QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseMove(window(), pos);
        // QTest::mouseMove takes no modifiers, so this argument is not passed on.
        Q_UNUSED(modifiers);
    }
    void release(Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseRelease(window(), button, modifiers, pos);
    }
    void wheel(int delta, Qt::KeyboardModifiers modifiers);
    QPoint plotPoint(double fx, double fy) const;

    // Recreated by init() for each test; d points into it and is stale after cleanup().
    MoveCountingChart *chart = nullptr;
    ChartPrivate *d = nullptr;
};

void tst_ChartInteraction::init()
{
    chart = new MoveCountingChart;
    chart->addSeries(lineThrough({{0, 0}, {50, 80}, {100, 100}}));
    QVERIFY(ChartTestSupport::showChart(*chart, chartSize));
    d = privateOf(*chart);
    QVERIFY(!d->gridInvalid);
}

void tst_ChartInteraction::cleanup()
{
    delete chart;
    chart = nullptr;
}

// A point of the plot at the fractions fx, fy of its width and height.
QPoint tst_ChartInteraction::plotPoint(double fx, double fy) const
{
    const QRect plot = d->plotRect;
    // Fractions are truncated to whole pixels; for example 0.4 of a 357-pixel-wide plot is 142.
    return QPoint(plot.left() + int(plot.width() * fx), plot.top() + int(plot.height() * fy));
}

void tst_ChartInteraction::wheel(int delta, Qt::KeyboardModifiers modifiers)
{
    // The chart asks the application for the modifiers, as a user's
    // keyboard would have set them.
    if (modifiers & Qt::ShiftModifier)
        QTest::keyPress(chart, Qt::Key_Shift, modifiers);
    if (modifiers & Qt::ControlModifier)
        QTest::keyPress(chart, Qt::Key_Control, modifiers);
    // The wheel event is aimed at the centre of the whole widget, with a vertical angle delta; 120
    // is one notch.
    const QPoint pos = chart->rect().center();
    QWheelEvent event(pos, chart->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &event);
    if (modifiers & Qt::ShiftModifier)
        QTest::keyRelease(chart, Qt::Key_Shift, Qt::NoModifier);
    if (modifiers & Qt::ControlModifier)
        QTest::keyRelease(chart, Qt::Key_Control, Qt::NoModifier);
    // No modifier may stay pressed, or it would reach the next test.
    QCOMPARE(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
}

void tst_ChartInteraction::rubberBand_data()
{
    // Drags start 40 % across and down the plot. The band needs at least 5 pixels each way: a drag
    // of 4 gives 5 and zooms, a drag of 3 gives 4 and is ignored. With shift, only the x extent is
    // tested.
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("zooms");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    // The band includes both end pixels: a drag by 4 pixels is 5 wide.
    QTest::newRow("down and right") << QPoint(100, 80) << none << true;
    QTest::newRow("up and right") << QPoint(100, -80) << none << true;
    QTest::newRow("down and left") << QPoint(-100, 80) << none << true;
    QTest::newRow("5 pixels wide") << QPoint(4, 80) << none << true;
    QTest::newRow("4 pixels wide: ignored") << QPoint(3, 80) << none << false;
    QTest::newRow("4 pixels high: ignored") << QPoint(100, 3) << none << false;
    QTest::newRow("shift: x only") << QPoint(100, 10) << shift << true;
    QTest::newRow("shift, up and left: x only, no reset") << QPoint(-100, -80) << shift << true;
    QTest::newRow("shift, 4 pixels wide: ignored") << QPoint(3, 80) << shift << false;
}

void tst_ChartInteraction::rubberBand()
{
    QFETCH(QPoint, drag);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, zooms);

    const QPoint start = plotPoint(0.4, 0.4);
    const QPoint end = start + drag;
    const QRectF range = d->worldRect;
    const QTransform before = d->inverseTransform;
    const bool xOnly = modifiers & Qt::ShiftModifier;
    QSignalSpy presses(chart, &Chart::mousePress);

    press(Qt::LeftButton, start, modifiers);
    QVERIFY(d->selecting);
    QCOMPARE(d->xOnlySelection, xOnly);
    QCOMPARE(chart->cursor().shape(), Qt::CrossCursor);
    move(end);
    release(Qt::LeftButton, end);
    QVERIFY(!d->selecting);
    QCOMPARE(chart->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(presses.count(), 1);

    // With shift, the band spans the whole plot height, so only x zooms. normalized() makes upward
    // or leftward drags give the same rectangle.
    const QRect band = xOnly ? QRect(QPoint(start.x(), d->plotRect.top()), QPoint(end.x(), d->plotRect.bottom()))
                             : QRect(start, end);
    const QRectF zoomed = before.mapRect(QRectF(band.normalized()));
    QCOMPARE(d->worldRect, zooms ? zoomed : range);
    // A zoom turns automatic scaling off; an ignored band leaves it on.
    QCOMPARE(d->autoScale, !zooms);
    if (zooms && xOnly) {
        // For an x-only zoom, the y range runs from one pixel below the plot's bottom row to its
        // top row, so the whole height is kept.
        QCOMPARE(d->worldRect.top(), before.map(QPointF(0, d->plotRect.bottom() + 1)).y());
        QCOMPARE(d->worldRect.bottom(), before.map(QPointF(0, d->plotRect.top())).y());
    }
}

void tst_ChartInteraction::upAndLeftReturnsToAutomaticScaling()
{
    // Zoom in first, then draw a band up and to the left.
    press(Qt::LeftButton, plotPoint(0.2, 0.2));
    move(plotPoint(0.5, 0.5));
    release(Qt::LeftButton, plotPoint(0.5, 0.5));
    QVERIFY(!d->autoScale);
    QVERIFY(d->worldRect != QRectF(0, 0, 100, 100));

    press(Qt::LeftButton, plotPoint(0.7, 0.7));
    move(plotPoint(0.3, 0.3));
    release(Qt::LeftButton, plotPoint(0.3, 0.3));
    // Without shift, an up-and-left band restores automatic scaling and the full 0 … 100 data
    // range.
    QVERIFY(d->autoScale);
    QCOMPARE(d->worldRect, QRectF(0, 0, 100, 100));
}

void tst_ChartInteraction::escapeCancelsTheRubberBand()
{
    const QRectF range = d->worldRect;
    press(Qt::LeftButton, plotPoint(0.2, 0.2));
    move(plotPoint(0.6, 0.6));
    // Escape ends the selection and clears the shift flag, so the later release changes nothing.
    QTest::keyPress(chart, Qt::Key_Escape);
    QVERIFY(!d->selecting);
    QVERIFY(!d->xOnlySelection);
    QCOMPARE(chart->cursor().shape(), Qt::ArrowCursor);
    release(Qt::LeftButton, plotPoint(0.6, 0.6));
    QCOMPARE(d->worldRect, range);
    QVERIFY(d->autoScale);
}

void tst_ChartInteraction::middleDragPans()
{
    const QPoint start = plotPoint(0.5, 0.5);
    const QPoint end = plotPoint(0.3, 0.6);
    const QRectF range = d->worldRect;
    // The view moves by the difference of the data points under start and end, so the data under
    // the pointer follows the pointer.
    const QPointF shift = d->inverseTransform.map(QPointF(start)) - d->inverseTransform.map(QPointF(end));

    press(Qt::MiddleButton, start);
    QVERIFY(d->panning);
    QCOMPARE(chart->cursor().shape(), Qt::ClosedHandCursor);
    move(end);
    QCOMPARE(d->worldRect, range.translated(shift));
    QVERIFY(!d->autoScale);
    // Dragged to the left and down: the view moved right and up in data.
    QVERIFY(shift.x() > 0);
    QVERIFY(shift.y() > 0);
    release(Qt::MiddleButton, end);
    QVERIFY(!d->panning);
    QCOMPARE(chart->cursor().shape(), Qt::ArrowCursor);
    // The chart consumed every move.
    QCOMPARE(chart->passedMoves, 0);
}

void tst_ChartInteraction::panStopsWhenThePointerLeavesThePlot()
{
    press(Qt::MiddleButton, plotPoint(0.5, 0.5));
    move(plotPoint(0.4, 0.5));
    const QRectF range = d->worldRect;
    // Leaving the plot ends panning; later moves back inside do not pan, even though the button is
    // still held.
    move(QPoint(d->plotRect.right() + 10, d->plotRect.center().y()));
    QVERIFY(!d->panning);
    QCOMPARE(chart->cursor().shape(), Qt::ArrowCursor);
    move(plotPoint(0.2, 0.5));
    QCOMPARE(d->worldRect, range);
    release(Qt::MiddleButton, plotPoint(0.2, 0.5));
}

void tst_ChartInteraction::wheelZooms_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<double>("fx");
    QTest::addColumn<double>("fy");

    // +120 widens both extents by 10 % and -120 narrows them to 90 %. Shift limits the zoom to x
    // and control limits it to y. The centre stays fixed in every row.
    QTest::newRow("away: out by 10 %") << 120 << Qt::KeyboardModifiers() << 1.1 << 1.1;
    QTest::newRow("towards: in to 90 %") << -120 << Qt::KeyboardModifiers() << 0.9 << 0.9;
    QTest::newRow("shift: x only") << -120 << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0.9 << 1.0;
    QTest::newRow("control: y only") << 120 << Qt::KeyboardModifiers(Qt::ControlModifier) << 1.0 << 1.1;
}

void tst_ChartInteraction::wheelZooms()
{
    QFETCH(int, delta);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(double, fx);
    QFETCH(double, fy);

    const QRectF range = d->worldRect;
    wheel(delta, modifiers);
    QCOMPARE(d->worldRect.center(), range.center());
    QCOMPARE(d->worldRect.width(), range.width() * fx);
    QCOMPARE(d->worldRect.height(), range.height() * fy);
    QVERIFY(!d->autoScale);
}

void tst_ChartInteraction::pressSignals_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("insidePlot");
    QTest::addColumn<bool>("emitted");

    // A left press outside the plot emits nothing, while a right press there still emits.
    QTest::newRow("left inside") << Qt::LeftButton << true << true;
    QTest::newRow("left outside") << Qt::LeftButton << false << false;
    QTest::newRow("right inside") << Qt::RightButton << true << true;
    QTest::newRow("right outside") << Qt::RightButton << false << true;
    QTest::newRow("middle inside") << Qt::MiddleButton << true << true;
}

void tst_ChartInteraction::pressSignals()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, insidePlot);
    QFETCH(bool, emitted);

    QSignalSpy presses(chart, &Chart::mousePress);
    const QPoint pos = insidePlot ? plotPoint(0.3, 0.4) : QPoint(d->plotRect.right() + 8, 8);
    press(button, pos);
    QCOMPARE(presses.count(), emitted ? 1 : 0);
    if (emitted) {
        QCOMPARE(presses.at(0).at(0).value<Qt::MouseButton>(), button);
        QCOMPARE(presses.at(0).at(1).toPoint(), pos);
        // The third argument is the data point under the pressed pixel.
        QCOMPARE(presses.at(0).at(2).toPointF(), d->inverseTransform.map(QPointF(pos)));
    }
    release(button, pos);
}

void tst_ChartInteraction::doubleClickSignals()
{
    QSignalSpy doubleClicks(chart, &Chart::mouseButtonDblClick);
    const QPoint pos = plotPoint(0.6, 0.2);
    // The double-click is emitted even with error text set, which blocks presses in guards(). It
    // is sent to the widget, not the window.
    chart->setError(QStringLiteral("No data"));
    QTest::mouseDClick(chart, Qt::RightButton, Qt::NoModifier, pos);
    QCOMPARE(doubleClicks.count(), 1);
    QCOMPARE(doubleClicks.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    QCOMPARE(doubleClicks.at(0).at(1).toPoint(), pos);
    QCOMPARE(doubleClicks.at(0).at(2).toPointF(), d->inverseTransform.map(QPointF(pos)));
}

void tst_ChartInteraction::guards_data()
{
    // Error text switches off every interaction, the wheel included. An invalid grid blocks the
    // mouse but still lets the wheel zoom.
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("wheelWorks");
    QTest::newRow("error text") << true << false;
    QTest::newRow("invalid grid") << false << true;
}

void tst_ChartInteraction::guards()
{
    QFETCH(bool, error);
    QFETCH(bool, wheelWorks);

    if (error) {
        chart->setError(QStringLiteral("No data"));
    } else {
        // A single point gives a zero-width x range, which leaves the grid invalid.
        chart->clear();
        auto single = new PointSeries;
        single->addPoint(QPointF(5, 7));
        chart->addSeries(single);
        QVERIFY(d->gridInvalid);
    }
    QSignalSpy presses(chart, &Chart::mousePress);
    const QRectF range = d->worldRect;

    press(Qt::LeftButton, plotPoint(0.2, 0.2));
    move(plotPoint(0.6, 0.6));
    QTest::keyPress(chart, Qt::Key_Escape);
    release(Qt::LeftButton, plotPoint(0.6, 0.6));
    press(Qt::MiddleButton, plotPoint(0.5, 0.5));
    move(plotPoint(0.4, 0.4));
    release(Qt::MiddleButton, plotPoint(0.4, 0.4));
    QCOMPARE(presses.count(), 0);
    QVERIFY(!d->selecting);
    QVERIFY(!d->panning);
    QCOMPARE(d->worldRect, range);
    // Moves reach the widget itself while the chart is guarded.
    QVERIFY(chart->passedMoves > 0);

    wheel(-120, Qt::NoModifier);
    QCOMPARE(d->worldRect != range, wheelWorks);
}

void tst_ChartInteraction::markerDrag_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("expected");

    // The expected positions are whole steps at or below where the pointer puts the marker. 1 +
    // 0.4 = 1.4 with step 0.5 gives 1.0, 1.6 gives 1.5, and 4 − 2.7 = 1.3 with step 2 gives 0.
    // With no step, the marker lands on 1.6.
    QTest::newRow("less than a step: stays") << 0.5 << 1.0 << 0.4 << 1.0;
    QTest::newRow("more than a step: snaps") << 0.5 << 1.0 << 0.6 << 1.5;
    QTest::newRow("snaps toward zero") << 2.0 << 4.0 << -2.7 << 0.0;
    QTest::newRow("no step: follows the pointer") << 0.0 << 1.0 << 0.6 << 1.6;
}

void tst_ChartInteraction::markerDrag()
{
    QFETCH(double, step);
    QFETCH(double, start);
    QFETCH(double, offset);
    QFETCH(double, expected);

    // A narrow range, so that one pixel is a small part of a step.
    chart->clear();
    chart->addSeries(lineThrough({{-5, 0}, {10, 10}}));
    // The marker's snapping step comes from the minimum x grid step.
    chart->setMinGridStepX(step);
    auto marker = new VLine(start, QStringLiteral("M"));
    chart->addVLine(marker);
    QSignalSpy moves(marker, &VLine::moved);
    QSignalSpy presses(chart, &Chart::mousePress);

    // The marker is grabbed by its caption rectangle, which lies outside the plot, so the press
    // does not emit mousePress.
    const QPoint grab = marker->rcLabel().center();
    QVERIFY(!d->plotRect.contains(grab));
    const double pixelsPerUnit = d->transform.m11();
    // The data offset is turned into pixels with the transform's x scale; the extra 5 pixels
    // downward show that vertical movement is ignored.
    const QPoint target = grab + QPoint(int(std::lround(offset * pixelsPerUnit)), 5);
    press(Qt::LeftButton, grab);
    QCOMPARE(presses.count(), 0);
    move((grab + target) / 2);
    move(target);
    const bool dragged = !qFuzzyCompare(expected, start);
    // A drag that changes the position selects the marker before the release; one that stays put
    // does not yet.
    QCOMPARE(marker->selected(), dragged);
    // moved fires only on release, once, carrying the final position.
    QCOMPARE(moves.count(), 0);
    release(Qt::LeftButton, target);

    // Without a step, the marker lands on the pixel under the pointer, so it is within one pixel,
    // in data units, of the target.
    const double tolerance = step > 0 ? 1e-9 : 1.0 / pixelsPerUnit;
    QVERIFY2(std::abs(marker->pos() - expected) <= tolerance, qPrintable(QString::number(marker->pos())));
    QCOMPARE(moves.count(), dragged ? 1 : 0);
    if (dragged)
        QCOMPARE(moves.at(0).at(0).toDouble(), marker->pos());
    // A drag selects; a press without one is a click, which toggles.
    QVERIFY(marker->selected());
}

void tst_ChartInteraction::markerClickTogglesSelection()
{
    // A click without a drag toggles the selection: the first selects, the second deselects, and
    // the position never changes.
    auto marker = new VLine(40, QStringLiteral("Marker"), 10);
    chart->addVLine(marker);
    QSignalSpy moves(marker, &VLine::moved);
    const QPoint grab = marker->rcLabel().center();
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, grab);
    QVERIFY(marker->selected());
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, grab);
    QVERIFY(!marker->selected());
    QCOMPARE(moves.count(), 0);
    QCOMPARE(marker->pos(), 40.0);
}

void tst_ChartInteraction::pressOutsideDeselectsMarkers()
{
    auto first = new VLine(30, QStringLiteral("A"));
    auto second = new VLine(70, QStringLiteral("B"));
    chart->addVLine(first);
    chart->addVLine(second);
    first->setSelected(true);
    second->setSelected(true);

    // On the second caption: it takes the press, the first is deselected.
    const QPoint grab = second->rcLabel().center();
    press(Qt::LeftButton, grab);
    QVERIFY(!first->selected());
    release(Qt::LeftButton, grab);
    // The release without a drag counts as a click and toggles the already selected second marker
    // off.
    QVERIFY(!second->selected());

    second->setSelected(true);
    // A click outside the plot and away from any caption deselects every marker.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, QPoint(d->plotRect.right() + 10, 5));
    QVERIFY(!second->selected());

    delete first;
    // Deleting a marker removes it from the chart's list.
    QCOMPARE(d->vlines, QList<VLine *>{second});
}

void tst_ChartInteraction::markerAtTheEdgeCannotBeGrabbed()
{
    // A marker on the right edge of the visible range: pressing 10 pixels above its foot and
    // dragging left neither moves nor selects it.
    auto marker = new VLine(d->visibleWorldRect.right(), QStringLiteral("Edge"));
    chart->addVLine(marker);
    QSignalSpy moves(marker, &VLine::moved);
    const QPoint place = d->transform.map(QPointF(marker->pos(), d->visibleWorldRect.bottom())).toPoint() - QPoint(0, 10);
    press(Qt::LeftButton, place);
    move(place - QPoint(40, 0));
    release(Qt::LeftButton, place - QPoint(40, 0));
    QCOMPARE(marker->pos(), d->visibleWorldRect.right());
    QVERIFY(!marker->selected());
    QCOMPARE(moves.count(), 0);
}

QTEST_MAIN(tst_ChartInteraction)
#include "tst_chartinteraction.moc"
