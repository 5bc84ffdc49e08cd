/*
 * Tests how tile downloading copes with a misbehaving server and with hostile Bing Maps metadata.
 * Most cases drive the tile manager through ManagerHarness: they request tiles of level 10, alter
 * the local server's answer for one of them and read the harness's tileReady signal. That signal's
 * first argument is the position and its third is the error code. One case runs a whole TileView,
 * and others call the static url builder and metadata parser directly with tables of inputs. init
 * gives each test a fresh cache folder and server.
 */
#include "ManagerHarness.h"
#include "TileHttpServer.h"

#include <geopane/GeoPane.h>
#include <geopane/TileMath_p.h>
#include <geopane/TileView_p.h>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int Timeout = 20000;
constexpr int Level = 10;
// Long enough that the other tiles arrive first, short enough for the suite.
constexpr int SlowAnswerMs = 1500;
// FaultyTile gets the altered answer, and GoodTile, its east neighbour, gets the normal one.
const QPoint FaultyTile(1, 1);
const QPoint GoodTile(2, 1);
const QPoint CentreTile(619, 320);

enum Fault { CloseBeforeAnswer, CloseAfterHead, CloseMidBody, TruncatedPicture };
enum Cancel { NoCancel, CancelOne, CancelAll };

// Turns a fault into settings of the server's answer: no answer at all, headers only, half the
// body then a close, or a complete answer whose picture is cut in half.
void applyFault(Fault fault, TileAnswer &reply)
{
    switch (fault) {
    case CloseBeforeAnswer:
        reply.closeWithoutAnswer = true;
        break;
    case CloseAfterHead:
        reply.bodyBytesBeforeClose = 0;
        break;
    case CloseMidBody:
        reply.bodyBytesBeforeClose = reply.body.size() / 2;
        break;
    case TruncatedPicture:
        reply.body.truncate(reply.body.size() / 2);
        break;
    }
}

// The errors of the tiles reported so far at \a position, in order.
QList<int> errorsAt(const QSignalSpy &ready, QPoint position)
{
    QList<int> errors;
    // Each spy entry holds one signal's arguments. Index 0 is the position and index 2 the error,
    // where 0 means success.
    for (const QList<QVariant> &arguments : ready) {
        if (arguments.at(0).toPoint() == position)
            errors.append(arguments.at(2).toInt());
    }
    return errors;
}

// Gives the same scene rectangle in degrees as the rendering tests, with the south-west corner
// first.
QRectF tileRect(int x, int y, int z)
{
    return QRectF(QPointF(TileMath::tileXToLon(x, z), TileMath::tileYToLat(y + 1, z)),
        QPointF(TileMath::tileXToLon(x + 1, z), TileMath::tileYToLat(y, z)));
}

// Returns Qt's own message for a body that fails to parse, so the expected errors follow Qt's
// wording.
QString parseErrorOf(const QByteArray &body)
{
    QJsonParseError error;
    QJsonDocument::fromJson(body, &error);
    return error.errorString();
}

int countRedPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // The same red test the view's failure drawing is checked with in the rendering tests.
            count += colour.red() > 150 && colour.green() < 100 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Cancel)

class TestTileServerFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void faultyAnswer_data();
    void faultyAnswer();
    void slowAnswer_data();
    void slowAnswer();
    void truncatedPictureOnTheView();
    void bingUrlLength_data();
    void bingUrlLength();
    void oversizedBingUrlFails();
    void repeatedMetadataKeys_data();
    void repeatedMetadataKeys();

private:
    QString tileFile(QPoint position) const;

    std::unique_ptr<QTemporaryDir> cacheRoot;
    std::unique_ptr<TileHttpServer> server;
};

void TestTileServerFaults::init()
{
    cacheRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(cacheRoot->isValid());
    server = std::make_unique<TileHttpServer>();
    QVERIFY(server->listen());
}

void TestTileServerFaults::cleanup()
{
    server.reset();
    cacheRoot.reset();
}

QString TestTileServerFaults::tileFile(QPoint position) const
{
    // The cache layout is level/x/y.png.
    return cacheRoot->filePath(QStringLiteral("%1/%2/%3.png").arg(Level).arg(position.x()).arg(position.y()));
}

void TestTileServerFaults::faultyAnswer_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("written");

    // Only the cut picture arrives as a complete HTTP answer, so only that row expects the file to
    // be written and no error reported.
    QTest::newRow("closed before answering") << CloseBeforeAnswer << false;
    QTest::newRow("closed after the head") << CloseAfterHead << false;
    QTest::newRow("closed mid-body") << CloseMidBody << false;
    // The manager writes answers as received and never decodes them.
    QTest::newRow("picture cut in half") << TruncatedPicture << true;
}

// A broken answer fails alone: the good tile beside it arrives, nothing stays
// pending, and once the server behaves again the tile is fetched right.
void TestTileServerFaults::faultyAnswer()
{
    QFETCH(Fault, fault);
    QFETCH(bool, written);

    ManagerHarness harness;
    server->alterAnswer(TileHttpServer::tilePath(Level, FaultyTile.x(), FaultyTile.y()),
        [fault](TileAnswer &reply) { applyFault(fault, reply); });
    QSignalSpy ready(&harness, &ManagerHarness::tileReady);
    harness.setServer(server->urlTemplate(), cacheRoot->path());
    harness.download(Level, FaultyTile);
    harness.download(Level, GoodTile);
    // Both reports must come, whatever the fault.
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, Timeout);
    QCOMPARE(errorsAt(ready, GoodTile), QList<int> { 0 });
    QCOMPARE(errorsAt(ready, FaultyTile).size(), 1);
    // Success is reported exactly when the file was written.
    QCOMPARE(errorsAt(ready, FaultyTile).first() == 0, written);
    QCOMPARE(QFile::exists(tileFile(FaultyTile)), written);
    // A written but broken file does not decode: the view is told to fetch it.
    QVERIFY(harness.manager.loadTile(FaultyTile.x(), FaultyTile.y(), Level).isNull());
    // No request is left open after a fault.
    QCOMPARE(harness.pendingRequests(), 0);

    // With normal answers restored, the same position is fetched again and must decode to its
    // colour.
    server->setHandler(&TileHttpServer::numberedTile);
    ready.clear();
    harness.download(Level, FaultyTile);
    QVERIFY(ready.wait(Timeout));
    QCOMPARE(errorsAt(ready, FaultyTile), QList<int> { 0 });
    const QImage picture = harness.manager.loadTile(FaultyTile.x(), FaultyTile.y(), Level).toImage();
    QCOMPARE(picture.pixelColor(128, 200), TileHttpServer::tileColour(FaultyTile.x(), FaultyTile.y()));
    QCOMPARE(harness.pendingRequests(), 0);
}

void TestTileServerFaults::slowAnswer_data()
{
    QTest::addColumn<Cancel>("cancel");

    QTest::newRow("arrives later") << NoCancel;
    QTest::newRow("view moved away") << CancelOne;
    QTest::newRow("level changed") << CancelAll;
}

// One slow tile holds up no other; it arrives after them, or, cancelled by
// the view, never and without leaving a request behind.
void TestTileServerFaults::slowAnswer()
{
    QFETCH(Cancel, cancel);

    ManagerHarness harness;
    const QByteArray slowPath = TileHttpServer::tilePath(Level, FaultyTile.x(), FaultyTile.y());
    // Only the faulty tile is delayed, by SlowAnswerMs.
    server->alterAnswer(slowPath, [](TileAnswer &reply) { reply.delayMs = SlowAnswerMs; });
    QSignalSpy ready(&harness, &ManagerHarness::tileReady);
    QSignalSpy answered(server.get(), &TileHttpServer::answered);
    harness.setServer(server->urlTemplate(), cacheRoot->path());
    harness.download(Level, FaultyTile);
    const QList<QPoint> others { QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), GoodTile };
    for (const QPoint &position : others)
        harness.download(Level, position);
    // The four other tiles report first, while the slow one has no report yet.
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), others.size(), Timeout);
    QVERIFY(errorsAt(ready, FaultyTile).isEmpty());
    // The slow request must have reached the server once before any cancel, so the cancel acts on
    // a request in flight.
    QTRY_COMPARE_WITH_TIMEOUT(server->requestCount(slowPath), 1, Timeout);

    // CancelOne drops just the slow position; CancelAll drops every request.
    if (cancel == CancelOne)
        harness.clearOne(FaultyTile);
    else if (cancel == CancelAll)
        harness.clearAll();
    // The server's answered signal carries the path, so this waits until the delayed answer has
    // been sent.
    QTRY_VERIFY_WITH_TIMEOUT(answered.contains(QVariantList { slowPath }), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(harness.pendingRequests(), 0, Timeout);
    // A request made after the slow answer went out comes back after anything
    // that answer could still cause.
    harness.download(Level, QPoint(3, 3));
    QTRY_COMPARE_WITH_TIMEOUT(errorsAt(ready, QPoint(3, 3)), QList<int> { 0 }, Timeout);
    if (cancel == NoCancel) {
        QTRY_COMPARE_WITH_TIMEOUT(errorsAt(ready, FaultyTile), QList<int> { 0 }, Timeout);
        QVERIFY(QFile::exists(tileFile(FaultyTile)));
    } else {
        QVERIFY(errorsAt(ready, FaultyTile).isEmpty());
    }
    QCOMPARE(harness.pendingRequests(), 0);
}

// The view draws a tile that was written but does not decode as a failure,
// not as a blank square, and a reload after the server mends gets the tile.
void TestTileServerFaults::truncatedPictureOnTheView()
{
    // The centre tile's picture is cut in half, but it still arrives as a complete answer and is
    // written.
    server->alterAnswer(TileHttpServer::tilePath(Level, CentreTile.x(), CentreTile.y()),
        [](TileAnswer &reply) { applyFault(TruncatedPicture, reply); });
    TileView view;
    view.setOpacity(1.0);
    view.addTileServer(QStringLiteral("loopback"), cacheRoot->path(), server->urlTemplate());
    view.resize(768, 768);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TileViewPrivate *d = view.findChild<TileViewPrivate *>();
    QTRY_VERIFY_WITH_TIMEOUT(d->firstPaintDone, Timeout);
    const QPointF centre = tileRect(CentreTile.x(), CentreTile.y(), Level).center();
    view.centerOn(centre);
    view.setZoom(view.zoomF() + 1e-9);
    view.centerOn(centre);
    // The view must be at level 10 for CentreTile to be the tile in the middle.
    QCOMPARE(view.zoom(), Level);

    const QPoint middle = view.mapFromScene(centre);
    const QRect area(middle - QPoint(100, 100), QSize(200, 200));
    QTRY_VERIFY_WITH_TIMEOUT(countRedPixels(view.viewport()->grab().toImage(), area) > 20, Timeout);
    // The cache holds a non-null picture for the failed tile, and its broken file is on disk.
    QVERIFY(!d->tileCache.value(CentreTile).isNull());
    QVERIFY(QFile::exists(tileFile(CentreTile)));

    server->setHandler(&TileHttpServer::numberedTile);
    // Clearing the cache and repainting makes the view load the tile again, now from the mended
    // server.
    d->clearTileCache();
    view.viewport()->update();
    QTRY_COMPARE_WITH_TIMEOUT(view.viewport()->grab().toImage().pixelColor(middle + QPoint(0, 60)),
        TileHttpServer::tileColour(CentreTile.x(), CentreTile.y()), Timeout);
    // No request is left open afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(d->manager.pendingRequestCount(), 0, Timeout);
}

void TestTileServerFaults::bingUrlLength_data()
{
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QString>("subdomain");
    QTest::addColumn<int>("z");
    QTest::addColumn<QString>("url");

    // {subdomain} becomes t0, {quadkey} of tile (3, 5) at level 3 becomes 213, and {culture}
    // becomes ru.
    QTest::newRow("all placeholders") << QStringLiteral("http://{subdomain}.test/{quadkey}?mkt={culture}")
                                      << QStringLiteral("t0") << 3 << QStringLiteral("http://t0.test/213?mkt=ru");
    const QString many = QStringLiteral("{subdomain}").repeated(100);
    // 100 placeholders, each filled with MaxUrlLength / 100 characters, give a url of 100 ·
    // (MaxUrlLength / 100) characters. That is at or just under the limit, so it must still be
    // built.
    QTest::newRow("at the limit") << many << QStringLiteral("x").repeated(TileManager::MaxUrlLength / 100) << 3
                                  << QStringLiteral("x").repeated(TileManager::MaxUrlLength / 100 * 100);
    // Here each of the 100 placeholders holds 1000 characters, and the row expects an empty
    // string.
    QTest::newRow("subdomains past the limit") << many << QStringLiteral("x").repeated(1000) << 3 << QString();
    // Each quadkey of level 19 is longer than its placeholder.
    QTest::newRow("quadkeys past the limit") << QStringLiteral("{quadkey}").repeated(TileManager::MaxUrlLength / 9)
                                             << QStringLiteral("t0") << 19 << QString();
}

// The template and subdomains of a metadata answer cannot make a url of any
// size: past the limit no url is built, and the request fails as broken.
void TestTileServerFaults::bingUrlLength()
{
    QFETCH(QString, urlTemplate);
    QFETCH(QString, subdomain);
    QFETCH(int, z);
    QFETCH(QString, url);

    // Every row uses column 3 and row 5; an empty result means the url was refused.
    QCOMPARE(TileManager::bingTileUrl(urlTemplate, QStringList { subdomain }, z, 3, 5), url);
}

// A tile whose Bing Maps url would be too long is reported as failed, and
// nothing is sent for it.
void TestTileServerFaults::oversizedBingUrlFails()
{
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server->port());
    // The metadata's imageUrl holds 100 {subdomain} placeholders and its only subdomain is 1000
    // characters long, so any tile url would run to about 100,000 characters.
    const QByteArray metadata
        = QStringLiteral(R"({"authenticationResultCode": "ValidCredentials",
        "brandLogoUri": "%1/logo.png", "resourceSets": [{"resources": [{"imageUrl": "%1/%2",
        "imageUrlSubdomains": ["%3"], "zoomMin": 1, "zoomMax": 19}]}]})")
              .arg(origin, QStringLiteral("{subdomain}").repeated(100), QString(1000, QLatin1Char('x')))
              .toUtf8();
    server->setHandler([metadata](const ReceivedRequest &request) {
        TileAnswer reply;
        // Paths under /REST/ get the metadata, and any other request gets a tile picture.
        reply.body = request.path.startsWith("/REST/") ? metadata : TileHttpServer::tilePng(0, 9, 9);
        return reply;
    });
    ManagerHarness harness;
    QSignalSpy ready(&harness, &ManagerHarness::tileReady);
    harness.setServer(origin + QStringLiteral("/REST/v1/Imagery/Metadata/Road"), cacheRoot->path(), QString(), true);
    // The tile is requested only after the manager has taken in the metadata.
    QTRY_COMPARE_WITH_TIMEOUT(harness.manager.mode(), TileManager::BingReady, Timeout);
    harness.download(3, QPoint(3, 5));
    QVERIFY(ready.wait(Timeout));
    QCOMPARE(ready.size(), 1);
    // There is exactly one report, and it carries a non-zero error.
    QVERIFY(ready.first().at(2).toInt() != 0);
    // The request total is fixed at two, so the refused tile adds no request of its own.
    QCOMPARE(server->requests().size(), 2);
    QCOMPARE(harness.pendingRequests(), 0);
}

void TestTileServerFaults::repeatedMetadataKeys_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    // A repeat within one object gets the first message. Input without repeats goes on to the
    // usual checks, which fail for lack of authenticationResultCode.
    const QString repeated = QStringLiteral("Repeated keys in bing info");
    const QString noCode = QStringLiteral("No 'authenticationResultCode' in result");
    // Found by the metadata fuzzer: the parser leaked the first array.
    QTest::newRow("array repeated") << QByteArray(R"({"imageUrlSubdomains": [""], "imageUrlSubdomains":[]})")
                                    << repeated;
    QTest::newRow("object repeated") << QByteArray(R"({"a": {"b": 1}, "a": 1})") << repeated;
    // The escaped key spells the same name as "a", so keys are compared after escapes are decoded.
    QTest::newRow("spelled with an escape") << QByteArray(R"({"a": [1], "\u0061": 1})") << repeated;
    QTest::newRow("in the resource") << QByteArray(R"({"authenticationResultCode": "ValidCredentials",
        "resourceSets": [{"resources": [{"imageUrl": "x", "imageUrl": "y"}]}]})")
                                     << repeated;
    // The same key in two different objects is not a repeat.
    QTest::newRow("same key in two objects") << QByteArray(R"({"x": [{"a": [1]}, {"a": [2]}]})") << noCode;
    // Key-like text inside a string value is not a key.
    QTest::newRow("key text inside a value") << QByteArray(R"({"a": "\"a\": 1"})") << noCode;
    // An unfinished string is left to the JSON parser, whose own error comes back.
    QTest::newRow("string left open") << QByteArray(R"({"a": [1], "a)") << parseErrorOf(R"({"a": [1], "a)");
    // 3000 opening braces nest past the parser's limit, which also yields the parser's own error.
    const QByteArray deep = QByteArray(3000, '{');
    QTest::newRow("nested past the parser's limit") << deep << parseErrorOf(deep);
}

// Metadata with a key repeated within one object is refused before the JSON
// parser sees it, which would lose the memory of the first value for good.
void TestTileServerFaults::repeatedMetadataKeys()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);

    // Only the error text of the parse result is compared.
    QCOMPARE(TileManager::parseBingMetadata(body).errorText, error);
}

QTEST_MAIN(TestTileServerFaults)
#include "tst_tileserverfaults.moc"
