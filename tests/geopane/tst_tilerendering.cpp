/*
 * Drives a real TileView against a local HTTP tile server and checks the pixels it paints and the
 * images it saves. init gives each test a fresh cache folder, server and view. showMap registers
 * the server, waits for the first paint and centres on the middle of tile (619, 320) of level 10.
 * Tests then alter the server's answers, wait on the view's private state (tile cache, visible
 * range, loaded flag) and compare grabbed pixels with the colour the server gives each tile. Scene
 * coordinates are degrees, with x as longitude and y as latitude.
 */
#include "TileHttpServer.h"

#include <geopane/GeoPane.h>
#include <geopane/TileMath_p.h>
#include <geopane/TileView_p.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Milliseconds for every QTRY wait. Level and CentreTile fix the tile the map is centred on.
constexpr int Timeout = 20000;
constexpr int Level = 10;
const QPoint CentreTile(619, 320);

// The view's private object is reached as a child QObject, so tests can read its cache and state
// directly.
TileViewPrivate *privateOf(TileView &view)
{
    return view.findChild<TileViewPrivate *>();
}

// Gives a tile's scene rectangle in degrees. The top-left corner is the south-west one, since y
// holds latitude, which grows northward while tile rows grow southward.
QRectF tileRect(int x, int y, int z)
{
    const double west = TileMath::tileXToLon(x, z);
    const double north = TileMath::tileYToLat(y, z);
    return QRectF(QPointF(west, TileMath::tileYToLat(y + 1, z)), QPointF(TileMath::tileXToLon(x + 1, z), north));
}

// Hatching is a strong red. Tile colours have no red (see noSeams), so a match cannot come from a
// tile.
bool isHatch(const QColor &colour)
{
    return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
}

int countPixels(const QImage &image, const QRect &area, bool (*matches)(const QColor &))
{
    int count = 0;
    // The area is clipped to the image first, so callers may pass squares that reach past the
    // viewport.
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            count += matches(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

} // namespace

class TestTileRendering : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tilesAtTheirPlaces();
    void placeholderWhileLoading();
    void networkErrorPicture();
    void hatchOutsideEnabledPath();
    void noSeams_data();
    void noSeams();
    void otherLevelIsIgnored();
    void zeroOpacityDrawsNoTiles();
    void brokenCachedTileIsFetchedAgain();
    void saveBackgroundRefusesHugeImages();
    void farNorthNamesFewTiles();
    void extremeLevels_data();
    void extremeLevels();

private:
    void showMap(int side = 768);
    void centreOn(const QPointF &point);
    QImage grabViewport();
    QPoint pixelOf(int x, int y) const;

    std::unique_ptr<QTemporaryDir> cacheRoot;
    std::unique_ptr<TileHttpServer> server;
    std::unique_ptr<TileView> view;
};

void TestTileRendering::init()
{
    // Each test gets its own cache folder, so no tile file survives from an earlier test.
    cacheRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(cacheRoot->isValid());
    server = std::make_unique<TileHttpServer>();
    QVERIFY(server->listen());
    view = std::make_unique<TileView>();
    // Full opacity lets tile pixels be compared with the server's colours directly.
    view->setOpacity(1.0);
}

void TestTileRendering::cleanup()
{
    // Teardown runs in reverse of creation: the view goes first, while the server and folder it
    // may still use exist.
    view.reset();
    server.reset();
    cacheRoot.reset();
}

void TestTileRendering::showMap(int side)
{
    view->addTileServer(QStringLiteral("loopback"), cacheRoot->path(), server->urlTemplate());
    view->resize(side, side);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // Polled because an exposed window need not have painted yet.
    QTRY_VERIFY_WITH_TIMEOUT(privateOf(*view)->firstPaintDone, Timeout);
    centreOn(tileRect(CentreTile.x(), CentreTile.y(), Level).center());
}

// Rows are drawn at the height of the row under the top edge when the zoom
// was last set; after a long vertical scroll the zoom is set again, as a host
// does, so that the drawn rows match the scene's latitudes.
void TestTileRendering::centreOn(const QPointF &point)
{
    view->centerOn(point);
    // Adding 1e-9 leaves the level as it was but gives setZoom a new value. Centring a second time
    // undoes any shift the zoom change made.
    view->setZoom(view->zoomF() + 1e-9);
    view->centerOn(point);
}

QImage TestTileRendering::grabViewport()
{
    return view->viewport()->grab().toImage();
}

// The viewport pixel at the middle of tile (x, y) of the current level.
QPoint TestTileRendering::pixelOf(int x, int y) const
{
    // This uses the current level, so after a zoom change the tile numbers must belong to that
    // level.
    return view->mapFromScene(tileRect(x, y, view->zoom()).center());
}

void TestTileRendering::tilesAtTheirPlaces()
{
    showMap();
    // Pixels are compared only once every visible tile has arrived, so none is still a
    // placeholder.
    QTRY_VERIFY_WITH_TIMEOUT(privateOf(*view)->allVisibleTilesLoaded(), Timeout);
    const QImage shot = grabViewport();
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            const int x = CentreTile.x() + dx;
            const int y = CentreTile.y() + dy;
            // Each of the 3×3 tiles around the centre must show, at its middle, the colour the
            // server gave it.
            QCOMPARE(shot.pixelColor(pixelOf(x, y)), TileHttpServer::tileColour(x, y));
        }
    }

    // The same tiles, written to a file: bound fills the image exactly.
    const QRectF bound = tileRect(CentreTile.x() - 1, CentreTile.y() - 1, Level)
                             .united(tileRect(CentreTile.x() + 1, CentreTile.y() + 1, Level));
    const QString fileName = cacheRoot->filePath(QStringLiteral("background.png"));
    QVERIFY(view->saveBackground(bound, fileName));
    const QImage saved(fileName);
    // The saved image has exactly the pixel size that the bound covers on screen, so each of its
    // three columns is width / 3 pixels wide.
    QCOMPARE(saved.size(), view->mapFromScene(bound).boundingRect().size());
    const double tile = saved.width() / 3.0;
    for (int dx = 0; dx <= 2; ++dx) {
        for (int dy = 0; dy <= 2; ++dy) {
            // Image rows run north to south, so dy = 0 is tile row CentreTile.y() − 1.
            const QPoint middle(int((dx + 0.5) * tile), int((dy + 0.5) * tile));
            QCOMPARE(
                saved.pixelColor(middle), TileHttpServer::tileColour(CentreTile.x() - 1 + dx, CentreTile.y() - 1 + dy));
        }
    }
}

void TestTileRendering::placeholderWhileLoading()
{
    // The centre tile is held back for 3 s, long enough to grab the view while that tile is still
    // loading.
    server->alterAnswer(TileHttpServer::tilePath(Level, CentreTile.x(), CentreTile.y()),
        [](TileAnswer &reply) { reply.delayMs = 3000; });
    showMap();
    // The test waits for the cache entry, which appears before the answer arrives. While loading,
    // it then expects white 60 px below the middle and some dark pixels in a 120×20 band across
    // the middle.
    QTRY_VERIFY_WITH_TIMEOUT(privateOf(*view)->tileCache.contains(CentreTile), Timeout);
    const QImage loading = grabViewport();
    const QPoint middle = pixelOf(CentreTile.x(), CentreTile.y());
    QCOMPARE(loading.pixelColor(middle + QPoint(0, 60)), QColor(Qt::white));
    QVERIFY(countPixels(loading, QRect(middle - QPoint(60, 10), QSize(120, 20)), [](const QColor &c) {
        return c.lightness() < 100;
    }) > 0);

    // Once the tile has loaded, the same spot must show the real tile colour.
    QTRY_VERIFY_WITH_TIMEOUT(privateOf(*view)->allVisibleTilesLoaded(), Timeout);
    QCOMPARE(
        grabViewport().pixelColor(middle + QPoint(0, 60)), TileHttpServer::tileColour(CentreTile.x(), CentreTile.y()));
}

void TestTileRendering::networkErrorPicture()
{
    server->alterAnswer(
        TileHttpServer::tilePath(Level, CentreTile.x(), CentreTile.y()), [](TileAnswer &reply) { reply.status = 404; });
    showMap();
    const QPoint middle = pixelOf(CentreTile.x(), CentreTile.y());
    // More than 20 reddish pixels near the middle mark the failed tile. This is polled because the
    // error arrives asynchronously.
    QTRY_VERIFY_WITH_TIMEOUT(countPixels(grabViewport(), QRect(middle - QPoint(100, 100), QSize(200, 200)),
                                 [](const QColor &c) { return c.red() > 150 && c.green() < 100; })
            > 20,
        Timeout);
    const QImage shot = grabViewport();
    QCOMPARE(shot.pixelColor(middle + QPoint(0, 100)), QColor(Qt::white));
    // The east neighbour still loads, so one failure leaves the other tiles alone.
    const QPoint right = pixelOf(CentreTile.x() + 1, CentreTile.y());
    QTRY_COMPARE_WITH_TIMEOUT(
        grabViewport().pixelColor(right), TileHttpServer::tileColour(CentreTile.x() + 1, CentreTile.y()), Timeout);
}

void TestTileRendering::hatchOutsideEnabledPath()
{
    showMap();
    QPainterPath enabled;
    // Only the centre tile is enabled; its east neighbour lies outside the path.
    enabled.addRect(tileRect(CentreTile.x(), CentreTile.y(), Level));
    view->setEnabledPath(enabled);
    QTRY_VERIFY_WITH_TIMEOUT(privateOf(*view)->allVisibleTilesLoaded(), Timeout);

    const QImage shot = grabViewport();
    const QPoint middle = pixelOf(CentreTile.x(), CentreTile.y());
    const QPoint right = pixelOf(CentreTile.x() + 1, CentreTile.y());
    // There must be no hatch inside the enabled tile and over 500 hatched pixels in the tile to
    // its east.
    QCOMPARE(countPixels(shot, QRect(middle - QPoint(100, 100), QSize(200, 200)), isHatch), 0);
    QVERIFY(countPixels(shot, QRect(right - QPoint(100, 100), QSize(200, 200)), isHatch) > 500);

    const QRectF bound
        = tileRect(CentreTile.x(), CentreTile.y(), Level).united(tileRect(CentreTile.x() + 1, CentreTile.y(), Level));
    const QString fileName = cacheRoot->filePath(QStringLiteral("hatched.png"));
    QVERIFY(view->saveBackground(bound, fileName));
    const QImage saved(fileName);
    // The saved image holds two tiles side by side. The 10-pixel margins keep the counts off the
    // border between them and off the image edges.
    const int half = saved.width() / 2;
    QCOMPARE(countPixels(saved, QRect(10, 10, half - 20, saved.height() - 20), isHatch), 0);
    QVERIFY(countPixels(saved, QRect(half + 10, 10, half - 20, saved.height() - 20), isHatch) > 500);

    // An empty path removes the hatch. No update is called, so the count is polled until the view
    // repaints.
    view->setEnabledPath(QPainterPath());
    QTRY_COMPARE_WITH_TIMEOUT(
        countPixels(grabViewport(), QRect(right - QPoint(100, 100), QSize(200, 200)), isHatch), 0, Timeout);
}

void TestTileRendering::noSeams_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<bool>("antialiasing");

    // Fractional zooms scale tiles by non-integer factors. Each zoom runs with and without
    // antialiasing and smooth pixmap scaling, eight rows in all, named like "10.37 aliased".
    for (const double zoom : { 10.37, 10.71, 11.05, 12.5 }) {
        for (const bool antialiasing : { false, true }) {
            const QByteArray name = QByteArray::number(zoom) + (antialiasing ? " antialiased" : " aliased");
            QTest::newRow(name.constData()) << zoom << antialiasing;
        }
    }
}

// Tiles have no red in them; the viewport's own background is white. Any
// pixel with red in it is background showing through between tiles.
void TestTileRendering::noSeams()
{
    QFETCH(double, zoom);
    QFETCH(bool, antialiasing);

    view->setRenderHint(QPainter::Antialiasing, antialiasing);
    view->setRenderHint(QPainter::SmoothPixmapTransform, antialiasing);
    showMap(700);
    view->setZoom(zoom);
    // The small offset from the tile middle puts tile edges at fractional pixel positions, where
    // gaps would show.
    centreOn(tileRect(CentreTile.x(), CentreTile.y(), Level).center() + QPointF(0.0123, -0.0071));
    QTRY_VERIFY_WITH_TIMEOUT(privateOf(*view)->allVisibleTilesLoaded(), Timeout);
    const QImage shot = grabViewport();
    QCOMPARE(countPixels(shot, shot.rect(), [](const QColor &c) { return c.red() != 0; }), 0);
}

void TestTileRendering::otherLevelIsIgnored()
{
    showMap();
    TileViewPrivate *d = privateOf(*view);
    QTRY_VERIFY_WITH_TIMEOUT(d->allVisibleTilesLoaded(), Timeout);
    // cacheKey identifies the cached pixmap, so an unchanged key means the entry was not replaced.
    const qint64 before = d->tileCache.value(CentreTile).cacheKey();
    // Two reports for the same position at other levels, one failed and one successful, must both
    // be dropped.
    d->tileReady(CentreTile, Level + 1, 404);
    d->tileReady(CentreTile, Level - 1, 0);
    QCOMPARE(d->tileCache.value(CentreTile).cacheKey(), before);
}

void TestTileRendering::zeroOpacityDrawsNoTiles()
{
    view->setOpacity(0);
    QPainterPath enabled;
    enabled.addRect(tileRect(CentreTile.x(), CentreTile.y(), Level));
    view->setEnabledPath(enabled);
    showMap();
    // Visible positions are still checked, so the tiles arrive on disk.
    QTRY_VERIFY_WITH_TIMEOUT(server->answeredCount() >= 9, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(cacheRoot->filePath(QStringLiteral("10/619/320.png"))), Timeout);
    // repaint paints at once, so the shot reflects the state after the tiles arrived.
    view->viewport()->repaint();
    const QImage shot = grabViewport();
    const QPoint middle = pixelOf(CentreTile.x(), CentreTile.y());
    // With zero opacity the middle stays white even though its tile is on disk. The hatch outside
    // the enabled path is still drawn.
    QCOMPARE(shot.pixelColor(middle), QColor(Qt::white));
    QVERIFY(countPixels(
                shot, QRect(pixelOf(CentreTile.x() + 1, CentreTile.y()) - QPoint(100, 100), QSize(200, 200)), isHatch)
        > 500);
}

// A tile file that does not decode (left by a crash or a broken disk) is
// downloaded again, even though its validator would get a 304 answer.
void TestTileRendering::brokenCachedTileIsFetchedAgain()
{
    const QString folder = cacheRoot->filePath(QStringLiteral("10/619"));
    QVERIFY(QDir().mkpath(folder));
    QFile broken(folder + QStringLiteral("/320.png"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // This writes a file that starts like a PNG but cannot decode, next to a stored validator for
    // it.
    broken.write("\x89PNG truncated");
    broken.close();
    QFile validator(folder + QStringLiteral("/320.etag"));
    QVERIFY(validator.open(QIODevice::WriteOnly));
    validator.write("\"v1\"");
    validator.close();
    server->setHandler([](const ReceivedRequest &request) {
        TileAnswer reply = TileHttpServer::numberedTile(request);
        // Only a request carrying the stored validator gets a 304 with no body. So the tile colour
        // can appear only if the view asks without that validator.
        if (request.headers.value("if-none-match") == "\"v1\"") {
            reply.status = 304;
            reply.body.clear();
        }
        return reply;
    });
    showMap();
    QTRY_VERIFY_WITH_TIMEOUT(privateOf(*view)->allVisibleTilesLoaded(), Timeout);
    QCOMPARE(grabViewport().pixelColor(pixelOf(CentreTile.x(), CentreTile.y())),
        TileHttpServer::tileColour(CentreTile.x(), CentreTile.y()));
}

void TestTileRendering::saveBackgroundRefusesHugeImages()
{
    showMap();
    view->setZoom(19);
    const QString fileName = cacheRoot->filePath(QStringLiteral("world.png"));
    // Saving the whole world at level 19 is refused, and no file is written.
    QVERIFY(!view->saveBackground(QRectF(-180, -85, 360, 170), fileName));
    QVERIFY(!QFile::exists(fileName));
    // The refused save must not have filled the cache beyond the tiles the view itself shows.
    QVERIFY(privateOf(*view)->tileCache.size()
        <= privateOf(*view)->visibleTiles.width() * privateOf(*view)->visibleTiles.height());
}

// Near the pole Mercator rows become arbitrarily thin: the range of named
// tiles stays that of the rows that can be drawn.
void TestTileRendering::farNorthNamesFewTiles()
{
    showMap();
    view->setZoom(19);
    view->centerOn(QPointF(0, 89.9999));
    // The range is read straight after centring, without waiting for any tile.
    const QRect range = privateOf(*view)->visibleTiles;
    QVERIFY(!range.isEmpty());
    // The range must be at most 8×8 tiles; on failure the message prints its size.
    QVERIFY2(range.width() <= 8 && range.height() <= 8,
        qPrintable(QStringLiteral("%1 x %2").arg(range.width()).arg(range.height())));
}

void TestTileRendering::extremeLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<bool>("saves");

    // Beyond level 22 the map no longer fits the int range of device
    // coordinates; saving is refused rather than computed with overflows.
    QTest::newRow("level 0, whole world") << 0 << QPointF(0, 0) << true;
    QTest::newRow("level 21, far east") << 21 << QPointF(179.99, 10.0) << true;
    QTest::newRow("level 35") << 35 << QPointF(37.6173, 55.7558) << false;
    QTest::newRow("level 35 at the pole") << 35 << QPointF(179.99, 89.999) << false;
}

// Levels a host may allow by moving the limits: painting and the tile range
// stay defined and bounded.
void TestTileRendering::extremeLevels()
{
    QFETCH(int, level);
    QFETCH(QPointF, centre);
    QFETCH(bool, saves);

    showMap();
    // The limits are widened so the level is taken as asked, which the compare below checks.
    view->setZoomMin(-5);
    view->setZoomMax(40);
    view->setZoom(level);
    QCOMPARE(view->zoom(), level);
    centreOn(centre);
    const QImage shot = grabViewport();
    QVERIFY(!shot.isNull());
    const QRect range = privateOf(*view)->visibleTiles;
    // The product is taken in 64 bits so an overflowing range cannot pass as small.
    QVERIFY(qint64(range.width()) * range.height() <= 64 * 64);
    // A square 2e-9 degrees wide around the centre, so the area is negligible and only the level
    // decides whether saving is refused.
    const QRectF tiny(centre - QPointF(1e-9, 1e-9), QSizeF(2e-9, 2e-9));
    QCOMPARE(view->saveBackground(tiny, cacheRoot->filePath(QStringLiteral("tiny.png"))), saves);
}

QTEST_MAIN(TestTileRendering)
#include "tst_tilerendering.moc"
