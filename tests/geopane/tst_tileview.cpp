/*
 * Qt Test suite that drives TileView from outside and checks its zoom arithmetic, wheel and
 * fit-in-view behaviour, opacity clamping, enabled-area path, mouse and key signals, and
 * tile-server list. Tests reach the private object through findChild and read fields such as
 * firstPaintDone, tileHeightDeg and current directly. Signal spies record the int and double
 * zoomChanged overloads separately. The helpers flatten each spy's first arguments into lists so a
 * whole emission sequence can be compared at once. Tests that depend on viewport geometry call
 * showAndPaint first, because the first paint applies the zoom to the sized viewport again.
 */
#include <geopane/GeoPane.h>
#include <geopane/TileMath_p.h>
#include <geopane/TileView_p.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Upper bound in milliseconds for the QTRY wait on the view's first paint.
constexpr int Timeout = 10000;
// The default zoom is a whole level plus one sixth (10 + 1/6), and in the wheel rows each notch
// moves zoomF by one sixth.
constexpr double Sixth = 1.0 / 6.0;

using IntList = QList<int>;
using DoubleList = QList<double>;

// Returns the first TileViewPrivate among the view's descendants, or null if there is none;
// callers dereference it without checking, so each test assumes the view has one.
TileViewPrivate *privateOf(TileView &view)
{
    return view.findChild<TileViewPrivate *>();
}

// Width of one tile column in pixels at the view's scale.
double tilePixels(const TileView &view)
{
    // m11 is pixels per scene degree horizontally, so multiplying it by one column's width in
    // degrees at the integer level gives that column's on-screen width, 256 at the default zoom.
    return view.transform().m11() * TileMath::tileWidthDegrees(view.zoom());
}

// Collects the first argument of each recorded emission as an int, in emission order, so a spy can
// be checked against an IntList in one QCOMPARE.
IntList intsOf(const QSignalSpy &spy)
{
    IntList values;
    for (const QList<QVariant> &arguments : spy)
        values << arguments.at(0).toInt();
    return values;
}

// Same for doubles; the result is compared with fuzzyEqual so rounding in the zoom arithmetic does
// not fail a row.
DoubleList doublesOf(const QSignalSpy &spy)
{
    DoubleList values;
    for (const QList<QVariant> &arguments : spy)
        values << arguments.at(0).toDouble();
    return values;
}

// Element-wise comparison with an absolute tolerance of 1e-9; lists of different length never
// match, so a missing or extra emission fails.
bool fuzzyEqual(const DoubleList &actual, const DoubleList &expected)
{
    if (actual.size() != expected.size())
        return false;
    for (int i = 0; i < actual.size(); ++i) {
        if (std::abs(actual.at(i) - expected.at(i)) > 1e-9)
            return false;
    }
    return true;
}

// Gives the view a fixed 800x600 size, shows it, and waits until the private object reports its
// first paint, failing after Timeout.
void showAndPaint(TileView &view)
{
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY_WITH_TIMEOUT(privateOf(view)->firstPaintDone, Timeout);
}

void sendMouse(QWidget *target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
    Qt::KeyboardModifiers modifiers, QPoint pos)
{
    // Builds the event with both local and global positions and delivers it synchronously, so the
    // view's handlers have run and their signals have fired before this returns.
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Each private slot is one test; a slot ending in _data fills the table that the slot of the same
// name reads row by row through QFETCH.
class TestTileView : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void setZoom_data();
    void setZoom();
    void wheel_data();
    void wheel();
    void fitInView_data();
    void fitInView();
    void opacity_data();
    void opacity();
    void enabledPath();
    void mouse_data();
    void mouse();
    void keys();
    void tileServers();
};

void TestTileView::construction()
{
    TileView view;
    // Defaults expected before anything is shown: integer level 10, fractional zoom 10 + 1/6,
    // limits 5 to 19 and half opacity.
    QCOMPARE(view.zoom(), 10);
    QCOMPARE(view.zoomF(), 10 + Sixth);
    QCOMPARE(view.zoomMin(), 5);
    QCOMPARE(view.zoomMax(), 19);
    QCOMPARE(view.opacity(), 0.5);
    QVERIFY(std::abs(tilePixels(view) - 256) < 1e-9);
    // The scene covers the whole world in degrees: longitude -180..180 and latitude -90..90.
    QCOMPARE(view.sceneRect(), QRectF(-180, -90, 360, 180));
    QCOMPARE(view.dragMode(), QGraphicsView::ScrollHandDrag);
    QCOMPARE(view.transformationAnchor(), QGraphicsView::AnchorUnderMouse);
    // A negative vertical scale flips the axis, so larger latitudes are drawn higher on screen.
    QVERIFY(view.transform().m22() < 0);
    QCOMPARE(view.tileServerCount(), 0);

    // The first paint applies the zoom to the sized viewport once more.
    QSignalSpy zoomSpy(&view, qOverload<double>(&TileView::zoomChanged));
    QSignalSpy levelSpy(&view, qOverload<int>(&TileView::zoomChanged));
    showAndPaint(view);
    QCOMPARE(doublesOf(zoomSpy), DoubleList { 10 + Sixth });
    // Only the double overload fires on first paint; the level does not change, so the int
    // overload stays silent.
    QCOMPARE(levelSpy.size(), 0);
}

void TestTileView::setZoom_data()
{
    // Columns: the zoom limit to set, the starting level, whether to call the int or the double
    // overload, the requested value, then the expected zoomF, level, column width in pixels, and
    // the int and double signal sequences.
    QTest::addColumn<int>("zoomMax");
    QTest::addColumn<int>("startLevel");
    QTest::addColumn<bool>("asLevel");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("zoomF");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<IntList>("levelSignals");
    QTest::addColumn<DoubleList>("zoomSignals");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("level 12") << 19 << 10 << true << 12.0 << 12 + Sixth << 12 << 256 << IntList { 12 }
                              << DoubleList { 12 + Sixth };
    // Setting the current level again emits nothing on either overload.
    QTest::newRow("same level") << 19 << 10 << true << 10.0 << 10 + Sixth << 10 << 256 << IntList {} << DoubleList {};
    QTest::newRow("fraction of a level") << 19 << 10 << false << 10.5 << 10.5 << 10 << 320 << IntList {}
                                         << DoubleList { 10.5 };
    // The integer level switches at 10 + 11/12: 10.9166 stays at level 10 with 400-pixel columns,
    // while 10.9167 in the next row moves to level 11 with 209-pixel columns and one level signal.
    QTest::newRow("just below 10 + 11/12")
        << 19 << 10 << false << 10.9166 << 10.9166 << 10 << 400 << IntList {} << DoubleList { 10.9166 };
    QTest::newRow("at 10 + 11/12") << 19 << 10 << false << 10.9167 << 10.9167 << 11 << 209 << IntList { 11 }
                                   << DoubleList { 10.9167 };
    // Clamping to zoomMax through the int overload from level 10 is expected to emit the level
    // signal twice. It emits only once when the view already sits at 19 or when the double
    // overload is used. The clamped zoomF is 19 + 5/6, with 384-pixel columns.
    QTest::newRow("25 clamps to 19") << 19 << 10 << true << 25.0 << 19 + 5 * Sixth << 19 << 384 << IntList { 19, 19 }
                                     << DoubleList { 19 + 5 * Sixth };
    QTest::newRow("25 clamps, already at 19")
        << 19 << 19 << true << 25.0 << 19 + 5 * Sixth << 19 << 384 << IntList { 19 } << DoubleList { 19 + 5 * Sixth };
    QTest::newRow("fractional 25 clamps to 19")
        << 19 << 10 << false << 25.0 << 19 + 5 * Sixth << 19 << 384 << IntList { 19 } << DoubleList { 19 + 5 * Sixth };
    // Below zoomMin the int overload clamps to exactly 5.0, not 5 + 1/6, giving 224-pixel columns
    // and two level signals.
    QTest::newRow("0 clamps to 5") << 19 << 10 << true << 0.0 << 5.0 << 5 << 224 << IntList { 5, 5 }
                                   << DoubleList { 5.0 };
    // Raising zoomMax first lets level 21 through unclamped.
    QTest::newRow("raised limit") << 21 << 10 << true << 21.0 << 21 + Sixth << 21 << 256 << IntList { 21 }
                                  << DoubleList { 21 + Sixth };
    // A request within 1e-14 of the current zoom counts as unchanged and emits nothing, and NaN in
    // the next row is ignored the same way.
    QTest::newRow("fuzzy-equal zoom") << 19 << 10 << false << 10 + Sixth + 1e-14 << 10 + Sixth << 10 << 256
                                      << IntList {} << DoubleList {};
    QTest::newRow("not a number") << 19 << 10 << false << nan << 10 + Sixth << 10 << 256 << IntList {} << DoubleList {};
}

void TestTileView::setZoom()
{
    QFETCH(int, zoomMax);
    QFETCH(int, startLevel);
    QFETCH(bool, asLevel);
    QFETCH(double, value);
    QFETCH(double, zoomF);
    QFETCH(int, level);
    QFETCH(int, pixels);
    QFETCH(IntList, levelSignals);
    QFETCH(DoubleList, zoomSignals);

    TileView view;
    // The view is sized but never shown, so no first paint reapplies the zoom during this test.
    view.resize(800, 600);
    view.setZoomMax(zoomMax);
    view.setZoom(startLevel);
    // Spies are attached after the starting level is set, so they record only the call under test.
    QSignalSpy levelSpy(&view, qOverload<int>(&TileView::zoomChanged));
    QSignalSpy zoomSpy(&view, qOverload<double>(&TileView::zoomChanged));
    // int(value) selects the integer overload; the values used in those rows convert exactly.
    if (asLevel)
        view.setZoom(int(value));
    else
        view.setZoom(value);

    QVERIFY(std::abs(view.zoomF() - zoomF) < 1e-12);
    QCOMPARE(view.zoom(), level);
    QVERIFY2(std::abs(tilePixels(view) - pixels) < 1e-6, qPrintable(QString::number(tilePixels(view))));
    // The row under the top edge is as high as a column is wide.
    const double rowPixels = view.transform().m22() * privateOf(view)->tileHeightDeg;
    QVERIFY2(std::abs(rowPixels - pixels) < 1e-6, qPrintable(QString::number(rowPixels)));
    QCOMPARE(intsOf(levelSpy), levelSignals);
    QVERIFY2(
        fuzzyEqual(doublesOf(zoomSpy), zoomSignals), qPrintable(QString::number(doublesOf(zoomSpy).value(0), 'g', 17)));
}

void TestTileView::wheel_data()
{
    QTest::addColumn<int>("notches");
    QTest::addColumn<double>("zoomF");
    QTest::addColumn<int>("level");
    QTest::addColumn<IntList>("levelSignals");

    // From the default 10 + 1/6 each notch adds or subtracts one sixth. Five forward land on
    // exactly 11.0, which already switches the level. Thirty-six back would reach 4 + 1/6 but stop
    // at 5.0, emitting each level passed on the way.
    QTest::newRow("one forward") << 1 << 10 + 2 * Sixth << 10 << IntList {};
    QTest::newRow("four forward") << 4 << 10 + 5 * Sixth << 10 << IntList {};
    QTest::newRow("five forward: level changes") << 5 << 11.0 << 11 << IntList { 11 };
    QTest::newRow("six forward: one level") << 6 << 11 + Sixth << 11 << IntList { 11 };
    QTest::newRow("six back") << -6 << 9 + Sixth << 9 << IntList { 9 };
    QTest::newRow("thirty-six back stop at 5") << -36 << 5.0 << 5 << IntList { 9, 8, 7, 6, 5 };
}

void TestTileView::wheel()
{
    QFETCH(int, notches);
    QFETCH(double, zoomF);
    QFETCH(int, level);
    QFETCH(IntList, levelSignals);

    TileView view;
    // Shown and painted first, so the wheel acts on a sized viewport with the first-paint zoom
    // already applied.
    showAndPaint(view);
    QSignalSpy levelSpy(&view, qOverload<int>(&TileView::zoomChanged));
    const QPoint centre = view.viewport()->rect().center();
    // One event per notch, each with a 120-unit vertical angle delta, the size of one standard
    // wheel step; the sign sets the direction.
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent event(centre, view.viewport()->mapToGlobal(centre), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
        // The view must accept every notch, including those sent after the zoom limit is reached.
        QVERIFY(event.isAccepted());
    }
    QVERIFY2(std::abs(view.zoomF() - zoomF) < 1e-9, qPrintable(QString::number(view.zoomF(), 'g', 17)));
    QCOMPARE(view.zoom(), level);
    QCOMPARE(intsOf(levelSpy), levelSignals);
}

void TestTileView::fitInView_data()
{
    // A maxZoom of -1 selects fitInView; any other value calls fitInViewZ with that ceiling.
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<int>("maxZoom");
    QTest::addColumn<int>("level");

    const QRectF moscow(37.0, 55.5, 1.0, 0.5);
    QTest::newRow("fitInView") << moscow << -1 << 10;
    QTest::newRow("fitInViewZ") << moscow << 19 << 10;
    // A ceiling of 6 caps the level even though the same area fits at level 10 without one.
    QTest::newRow("fitInViewZ, limited") << moscow << 6 << 6;
    QTest::newRow("fitInView, a country") << QRectF(20.0, 41.0, 20.0, 15.0) << -1 << 5;
    QTest::newRow("fitInViewZ, a district") << QRectF(37.6, 55.7, 0.05, 0.02) << 19 << 14;
    // Degenerate rectangles leave the level at 10 and only recentre the view on the rectangle's
    // centre.
    QTest::newRow("zero width keeps the zoom") << QRectF(37.5, 55.0, 0.0, 1.0) << -1 << 10;
    QTest::newRow("zero size keeps the zoom") << QRectF(37.5, 55.0, 0.0, 0.0) << 19 << 10;
}

void TestTileView::fitInView()
{
    QFETCH(QRectF, rect);
    QFETCH(int, maxZoom);
    QFETCH(int, level);

    TileView view;
    showAndPaint(view);
    if (maxZoom < 0)
        view.fitInView(rect);
    else
        view.fitInViewZ(rect, maxZoom);
    QCOMPARE(view.zoom(), level);
    const QPointF shownCentre = view.mapToScene(view.viewport()->rect().center());
    // One two-hundredth of a column in degrees, roughly one screen pixel since columns are drawn
    // about 200 or more pixels wide; the centre may be off by two of these.
    const double pixel = TileMath::tileWidthDegrees(view.zoom()) / 200;
    QVERIFY2(std::abs(shownCentre.x() - rect.center().x()) < 2 * pixel,
        qPrintable(QStringLiteral("%1, %2").arg(shownCentre.x()).arg(shownCentre.y())));
    QVERIFY2(std::abs(shownCentre.y() - rect.center().y()) < 2 * pixel,
        qPrintable(QStringLiteral("%1, %2").arg(shownCentre.x()).arg(shownCentre.y())));
    // Fit is checked only for plain fitInView with a non-zero width: the rectangle must lie inside
    // the viewport and fill more than three quarters of it in at least one direction.
    if (rect.width() > 0 && maxZoom < 0) {
        const QRectF shown = view.mapFromScene(rect).boundingRect();
        const QRect viewport = view.viewport()->rect();
        QVERIFY(shown.width() <= viewport.width() && shown.height() <= viewport.height());
        QVERIFY(shown.width() > viewport.width() * 0.75 || shown.height() > viewport.height() * 0.75);
    }
}

void TestTileView::opacity_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("stored");
    QTest::addColumn<int>("percent");

    // Values outside 0..1 are clamped when stored, and the percent sent with opacityChanged is
    // truncated, so 0.257 reports 25, not 26.
    QTest::newRow("quarter") << 0.25 << 0.25 << 25;
    QTest::newRow("truncated percent") << 0.257 << 0.257 << 25;
    QTest::newRow("above 1") << 1.5 << 1.0 << 100;
    QTest::newRow("below 0") << -0.5 << 0.0 << 0;
}

void TestTileView::opacity()
{
    QFETCH(double, value);
    QFETCH(double, stored);
    QFETCH(int, percent);

    TileView view;
    // opacityChanged is a signal of the private object and carries an int percent.
    QSignalSpy spy(privateOf(view), &TileViewPrivate::opacityChanged);
    view.setOpacity(value);
    QCOMPARE(view.opacity(), stored);
    // Exactly one emission per call, including the clamped cases.
    QCOMPARE(intsOf(spy), IntList { percent });
}

void TestTileView::enabledPath()
{
    TileView view;
    QPainterPath first;
    first.addRect(30, 50, 10, 10);
    QPainterPath second;
    second.addRect(45, 50, 10, 10);

    // Uniting into an empty enabled path leaves it empty; a union only extends a path that has
    // already been set.
    view.uniteEnabledPath(first);
    QVERIFY(view.enabledPath().isEmpty());

    view.setEnabledPath(first);
    // The stored path uses WindingFill, whatever rule the path passed in had.
    QCOMPARE(view.enabledPath().fillRule(), Qt::WindingFill);
    QVERIFY(view.enabledPath().contains(QPointF(35, 55)));
    view.uniteEnabledPath(second);
    QVERIFY(view.enabledPath().contains(QPointF(35, 55)));
    QVERIFY(view.enabledPath().contains(QPointF(50, 55)));
    // x = 42 lies in the gap between the squares spanning 30..40 and 45..55, so the union did not
    // fill it.
    QVERIFY(!view.enabledPath().contains(QPointF(42, 55)));

    view.setEnabledPath(QPainterPath());
    QVERIFY(view.enabledPath().isEmpty());
}

void TestTileView::mouse_data()
{
    // Button and modifiers are stored as ints in the table and cast back to Qt types in the test.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("clicked");

    // A drag with the hand or the middle button moves the map with the
    // cursor, so the release lands on the pressed scene point: a click.
    QTest::newRow("left click") << int(Qt::LeftButton) << int(Qt::NoModifier) << QPoint() << true;
    QTest::newRow("right click") << int(Qt::RightButton) << int(Qt::NoModifier) << QPoint() << true;
    QTest::newRow("middle click") << int(Qt::MiddleButton) << int(Qt::NoModifier) << QPoint() << true;
    QTest::newRow("left drag") << int(Qt::LeftButton) << int(Qt::NoModifier) << QPoint(40, 30) << true;
    QTest::newRow("middle drag") << int(Qt::MiddleButton) << int(Qt::NoModifier) << QPoint(40, 30) << true;
    // Shift with the left button and a right-button drag report a press and a release but no
    // click.
    QTest::newRow("shift rubber band") << int(Qt::LeftButton) << int(Qt::ShiftModifier) << QPoint(40, 30) << false;
    QTest::newRow("right drag") << int(Qt::RightButton) << int(Qt::NoModifier) << QPoint(40, 30) << false;
}

void TestTileView::mouse()
{
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(QPoint, offset);
    QFETCH(bool, clicked);

    TileView view;
    showAndPaint(view);
    QWidget *viewport = view.viewport();
    const Qt::MouseButton mouseButton = Qt::MouseButton(button);
    const Qt::KeyboardModifiers keys(modifiers);
    const QPoint press(300, 200);
    // Scene point under the press, taken before any drag; every reported point is compared with
    // it.
    const QPointF pressPoint = view.mapToScene(press);
    QSignalSpy pressed(&view, &TileView::mousePressed);
    QSignalSpy released(&view, &TileView::mouseReleased);
    QSignalSpy clicks(&view, &TileView::mouseClicked);

    sendMouse(viewport, QEvent::MouseButtonPress, mouseButton, mouseButton, keys, press);
    if (!offset.isNull()) {
        // Two moves, first halfway and then to the end, so the drag passes an intermediate
        // position.
        sendMouse(viewport, QEvent::MouseMove, Qt::NoButton, mouseButton, keys, press + offset / 2);
        sendMouse(viewport, QEvent::MouseMove, Qt::NoButton, mouseButton, keys, press + offset);
    }
    sendMouse(viewport, QEvent::MouseButtonRelease, mouseButton, Qt::NoButton, keys, press + offset);

    QCOMPARE(pressed.size(), 1);
    QCOMPARE(pressed.at(0).at(0).toInt(), button);
    QCOMPARE(pressed.at(0).at(1).toPointF(), pressPoint);
    QCOMPARE(released.size(), 1);
    QCOMPARE(released.at(0).at(0).toInt(), button);
    // The release is reported at the pressed scene point in every row, including the rubber band
    // and the right drag.
    QCOMPARE(released.at(0).at(1).toPointF(), pressPoint);
    QCOMPARE(clicks.size(), clicked ? 1 : 0);
    if (clicked) {
        QCOMPARE(clicks.at(0).at(0).toInt(), button);
        QCOMPARE(clicks.at(0).at(1).toPointF(), pressPoint);
    }
    // After any gesture the view is interactive and back in hand-drag mode.
    QVERIFY(view.isInteractive());
    QCOMPARE(view.dragMode(), QGraphicsView::ScrollHandDrag);
}

void TestTileView::keys()
{
    TileView view;
    QSignalSpy pressed(&view, &TileView::keyPressed);
    QSignalSpy released(&view, &TileView::keyReleased);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    // Sent to the view itself rather than its viewport; each signal carries the key and the
    // modifiers as ints.
    QApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(&view, &release);
    QCOMPARE(pressed.size(), 1);
    QCOMPARE(pressed.at(0).at(0).toInt(), int(Qt::Key_A));
    QCOMPARE(pressed.at(0).at(1).toInt(), int(Qt::ControlModifier));
    QCOMPARE(released.size(), 1);
    QCOMPARE(released.at(0).at(0).toInt(), int(Qt::Key_A));
    QCOMPARE(released.at(0).at(1).toInt(), int(Qt::ControlModifier));
}

void TestTileView::tileServers()
{
    TileView view;
    TileViewPrivate *d = privateOf(view);
    QSignalSpy changed(d, &TileViewPrivate::tileServerChanged);
    view.addTileServer(
        QStringLiteral("first"), QStringLiteral("/tmp/first"), QStringLiteral("http://127.0.0.1:1/%1/%2/%3.png"));
    // A second server named first is ignored: the count stays 2, and the signal still carries the
    // first folder and URL.
    view.addTileServer(QStringLiteral("first"), QStringLiteral("/tmp/other"), QStringLiteral("http://127.0.0.1:2/"));
    // The flag true and the format "jpeg" come back as the second and fourth values of the signal.
    view.addTileServer(
        QStringLiteral("second"), QStringLiteral("/tmp/second"), QStringLiteral("bing"), true, QStringLiteral("jpeg"));
    QCOMPARE(view.tileServerCount(), 2);
    // The first server added becomes current and is announced once; later additions do not change
    // the current server.
    QCOMPARE(d->current->name, QStringLiteral("first"));
    QCOMPARE(changed.size(), 1);
    // The signal values are URL, flag, folder and format, with the format empty when it is not
    // given.
    QCOMPARE(changed.at(0),
        QVariantList(
            { QStringLiteral("http://127.0.0.1:1/%1/%2/%3.png"), false, QStringLiteral("/tmp/first"), QString() }));

    // Switching goes through the private object, looking the server up by name.
    d->setCurrentTileServer(d->findTileServer(QStringLiteral("second")));
    QCOMPARE(changed.at(1),
        QVariantList({ QStringLiteral("bing"), true, QStringLiteral("/tmp/second"), QStringLiteral("jpeg") }));

    view.clearTileServers();
    QCOMPARE(view.tileServerCount(), 0);
    QVERIFY(!d->current);
    // Clearing sets the current server to null and announces empty values.
    QCOMPARE(changed.at(2), QVariantList({ QString(), false, QString(), QString() }));
}

QTEST_MAIN(TestTileView)
#include "tst_tileview.moc"
