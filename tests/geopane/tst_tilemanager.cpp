/*
 * Tests TileManager through ManagerHarness against a local TileHttpServer. Each test installs a
 * handler that builds the answer to every request. init creates a new cache folder, server and
 * harness and waits for allTilesChanged after setServer. cleanup destroys the harness first, then
 * the server, then the cache. Tests check three things: the tileReady arguments (position, level,
 * error code), the files in the cache (the .png tile and its .etag validator) and the requests the
 * server recorded. Order matters in waitUntilIdle: the server must first have answered the given
 * number of requests, then the harness must have nothing pending.
 */
#include "ManagerHarness.h"
#include "TestFiles.h"
#include "TileHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Milliseconds for every wait in this file.
constexpr int Timeout = 10000;
// Position, Level and TilePath describe the same tile: level 12, x 2389, y 1190 gives the path
// /12/2389/1190.png.
const QPoint Position(2389, 1190);
constexpr int Level = 12;
const QByteArray TilePath = "/12/2389/1190.png";

using Headers = QList<QPair<QByteArray, QByteArray>>;

} // namespace

class TestTileManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answers_data();
    void answers();
    void requestsCarryUserAgentAndPath();
    void revalidation_data();
    void revalidation();
    void emptyAnswerKeepsCachedTile();
    void onePerPosition_data();
    void onePerPosition();
    void cancelledRequestLeavesNoTrace_data();
    void cancelledRequestLeavesNoTrace();
    void oldLevelIsStillWritten();
    void downloadReplacesPendingConditionalCheck();
    void loadTile_data();
    void loadTile();
    void noServerRequestsNothing();
    void endlessAnswerIsCutOff();
    void rewrittenTileIsReadAgain();

private:
    QString tileFile(const QString &suffix = QStringLiteral("png")) const;
    void waitUntilIdle(int answered);

    // Held by pointer so that init and cleanup can recreate them for every test and destroy them
    // in a set order.
    std::unique_ptr<QTemporaryDir> cacheRoot;
    std::unique_ptr<TileHttpServer> server;
    std::unique_ptr<ManagerHarness> harness;
};

void TestTileManager::init()
{
    cacheRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(cacheRoot->isValid());
    server = std::make_unique<TileHttpServer>();
    QVERIFY(server->listen());
    harness = std::make_unique<ManagerHarness>();
    QSignalSpy changed(harness.get(), &ManagerHarness::allTilesChanged);
    harness->setServer(server->urlTemplate(), cacheRoot->path());
    QVERIFY(changed.wait(Timeout));
}

void TestTileManager::cleanup()
{
    // The harness goes first, so its manager releases its connections before the server and cache
    // disappear.
    harness.reset();
    server.reset();
    cacheRoot.reset();
}

QString TestTileManager::tileFile(const QString &suffix) const
{
    // The default suffix gives the tile; "etag" gives its validator file in the same folder.
    return cacheRoot->filePath(QStringLiteral("12/2389/1190.") + suffix);
}

// Waits until the server has answered `answered` requests and the manager has
// handled every answer.
void TestTileManager::waitUntilIdle(int answered)
{
    // The answer count alone is not enough, because the manager may still be handling the last
    // answer; pendingRequests reaching 0 covers that.
    QTRY_COMPARE_WITH_TIMEOUT(server->answeredCount(), answered, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(harness->pendingRequests(), 0, Timeout);
}

void TestTileManager::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<bool>("closeWithoutAnswer");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("fileWritten");

    const QByteArray png = TileHttpServer::tilePng(Level, Position.x(), Position.y());
    // A weak validator is stored verbatim, like a strong one.
    QTest::newRow("200 with ETag") << 200 << png << QByteArray("\"tile-v1\"") << false << 0 << true;
    QTest::newRow("200 without ETag") << 200 << png << QByteArray() << false << 0 << true;
    QTest::newRow("200 with a weak ETag") << 200 << png << QByteArray("W/\"0815\"") << false << 0 << true;
    // A 200 with an empty body is reported as error 403 and writes nothing.
    QTest::newRow("empty body is 403") << 200 << QByteArray() << QByteArray() << false << 403 << false;
    QTest::newRow("404") << 404 << QByteArray("missing") << QByteArray() << false
                         << int(QNetworkReply::ContentNotFoundError) << false;
    QTest::newRow("500") << 500 << QByteArray("broken") << QByteArray() << false
                         << int(QNetworkReply::InternalServerError) << false;
    // One byte more than MaxAnswerBytes makes the download end with OperationCanceledError.
    QTest::newRow("answer too large") << 200 << QByteArray(int(TileManager::MaxAnswerBytes) + 1, 'x') << QByteArray()
                                      << false << int(QNetworkReply::OperationCanceledError) << false;
    // closeWithoutAnswer drops the connection, which is reported as RemoteHostClosedError.
    QTest::newRow("connection closed") << 200 << png << QByteArray() << true
                                       << int(QNetworkReply::RemoteHostClosedError) << false;
}

void TestTileManager::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, etag);
    QFETCH(bool, closeWithoutAnswer);
    QFETCH(int, error);
    QFETCH(bool, fileWritten);

    // The handler captures the row's values by reference; they outlive every request made in this
    // test.
    server->setHandler([&](const ReceivedRequest &) {
        TileAnswer reply;
        reply.status = status;
        reply.body = body;
        reply.closeWithoutAnswer = closeWithoutAnswer;
        // An ETag header is sent only when the row gives one.
        if (!etag.isEmpty())
            reply.headers.append({ "ETag", etag });
        return reply;
    });
    QSignalSpy ready(harness.get(), &ManagerHarness::tileReady);
    harness->download(Level, Position);
    QVERIFY(ready.wait(Timeout));
    // Exactly one signal; its arguments are position, level and error code, in that order.
    QCOMPARE(ready.size(), 1);
    QCOMPARE(ready.at(0).at(0).toPoint(), Position);
    QCOMPARE(ready.at(0).at(1).toInt(), Level);
    QCOMPARE(ready.at(0).at(2).toInt(), error);
    QCOMPARE(QFile::exists(tileFile()), fileWritten);
    if (fileWritten)
        QCOMPARE(TestFiles::read(tileFile()), body);
    // A validator file exists only when a tile was written and the answer had an ETag.
    QCOMPARE(QFile::exists(tileFile(QStringLiteral("etag"))), fileWritten && !etag.isEmpty());
    if (fileWritten && !etag.isEmpty())
        QCOMPARE(TestFiles::read(tileFile(QStringLiteral("etag"))), etag);
    // Nothing but the tile and its validator is left in the folder.
    const QStringList expected = !fileWritten ? QStringList()
        : etag.isEmpty()                      ? QStringList { QStringLiteral("1190.png") }
                                              : QStringList { QStringLiteral("1190.etag"), QStringLiteral("1190.png") };
    // Names are sorted, so "1190.etag" comes before "1190.png".
    QCOMPARE(QDir(cacheRoot->filePath(QStringLiteral("12/2389"))).entryList(QDir::Files, QDir::Name), expected);
}

void TestTileManager::requestsCarryUserAgentAndPath()
{
    QSignalSpy ready(harness.get(), &ManagerHarness::tileReady);
    harness->download(Level, Position);
    // Level 0 with x -3 and y 70000 is requested as given: the path below shows the numbers are
    // neither clamped nor wrapped.
    harness->download(0, QPoint(-3, 70000));
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, Timeout);
    const QList<ReceivedRequest> requests = server->requests();
    QCOMPARE(requests.size(), 2);
    QStringList paths;
    for (const ReceivedRequest &request : requests) {
        paths << QString::fromLatin1(request.path);
        QCOMPARE(request.method, QByteArray("GET"));
        // Header names are looked up in lower case. Neither download sends If-None-Match, because
        // no validator is cached.
        QCOMPARE(request.headers.value("user-agent"), QByteArray("GeoPane1"));
        QVERIFY(!request.headers.contains("if-none-match"));
    }
    // Sorted, because the two requests may arrive in either order.
    paths.sort();
    QCOMPARE(paths, QStringList({ QStringLiteral("/0/-3/70000.png"), QString::fromLatin1(TilePath) }));
}

void TestTileManager::revalidation_data()
{
    QTest::addColumn<QByteArray>("secondEtag");
    QTest::addColumn<bool>("secondUnchanged");

    // Each row sets the second answer: a 304, a new body without ETag, or a new body with a new
    // ETag.
    QTest::newRow("304 changes nothing") << QByteArray("\"v1\"") << true;
    QTest::newRow("new body without validator keeps the old one") << QByteArray() << false;
    QTest::newRow("new body with new validator") << QByteArray("\"v2\"") << false;
}

void TestTileManager::revalidation()
{
    QFETCH(QByteArray, secondEtag);
    QFETCH(bool, secondUnchanged);

    const QByteArray first = TileHttpServer::tilePng(Level, 1, 1);
    const QByteArray second = TileHttpServer::tilePng(Level, 2, 2);
    server->setHandler([&](const ReceivedRequest &request) {
        TileAnswer reply;
        // A 304 comes only when the request carries the first validator and the row expects no
        // change.
        if (request.headers.value("if-none-match") == "\"v1\"" && secondUnchanged) {
            reply.status = 304;
            return reply;
        }
        // Relies on the server recording a request before calling the handler, so a count of 1
        // means this is the first request.
        const bool isFirst = server->requests().size() == 1;
        reply.body = isFirst ? first : second;
        const QByteArray etag = isFirst ? QByteArray("\"v1\"") : secondEtag;
        if (!etag.isEmpty())
            reply.headers.append({ "ETag", etag });
        return reply;
    });
    QSignalSpy ready(harness.get(), &ManagerHarness::tileReady);
    // The first check has no validator to send, so it fetches the tile in full.
    harness->check(Level, Position);
    QVERIFY(ready.wait(Timeout));
    const QDateTime written = QFileInfo(tileFile()).lastModified();

    harness->check(Level, Position);
    waitUntilIdle(2);
    QCOMPARE(server->requests().at(1).headers.value("if-none-match"), QByteArray("\"v1\""));
    if (secondUnchanged) {
        QCOMPARE(ready.size(), 1);
        QCOMPARE(TestFiles::read(tileFile()), first);
        // The unchanged modification time shows the 304 did not rewrite the file.
        QCOMPARE(QFileInfo(tileFile()).lastModified(), written);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, Timeout);
        QCOMPARE(TestFiles::read(tileFile()), second);
    }
    // Without a new ETag the old validator is kept; for example the second row stores no "v2" and
    // keeps "\"v1\"".
    const QByteArray storedValidator = secondEtag.isEmpty() ? QByteArray("\"v1\"") : secondEtag;
    QCOMPARE(TestFiles::read(tileFile(QStringLiteral("etag"))), storedValidator);

    // The stored validator is what the next check sends.
    harness->check(Level, Position);
    // The third request must carry exactly the validator stored after the second.
    waitUntilIdle(3);
    QCOMPARE(server->requests().at(2).headers.value("if-none-match"), storedValidator);
}

void TestTileManager::emptyAnswerKeepsCachedTile()
{
    const QByteArray cached = TileHttpServer::tilePng(Level, 7, 7);
    QVERIFY(TestFiles::write(tileFile(), cached));
    // Every request gets a default-built TileAnswer.
    server->setHandler([](const ReceivedRequest &) { return TileAnswer(); });
    QSignalSpy ready(harness.get(), &ManagerHarness::tileReady);
    harness->download(Level, Position);
    waitUntilIdle(1);
    // With a cached tile in place, this answer emits no tileReady and leaves the file unchanged.
    QCOMPARE(ready.size(), 0);
    QCOMPARE(TestFiles::read(tileFile()), cached);
}

void TestTileManager::onePerPosition_data()
{
    QTest::addColumn<bool>("checkFirst");
    QTest::addColumn<bool>("checkSecond");

    QTest::newRow("check, then download") << true << false;
    QTest::newRow("download, then check") << false << true;
    QTest::newRow("two downloads") << false << false;
    QTest::newRow("two checks") << true << true;
}

void TestTileManager::onePerPosition()
{
    QFETCH(bool, checkFirst);
    QFETCH(bool, checkSecond);

    server->setHandler([](const ReceivedRequest &request) {
        TileAnswer reply = TileHttpServer::numberedTile(request);
        // The 1 s delay keeps the first request open while the second call is made.
        reply.delayMs = 1000;
        return reply;
    });
    QSignalSpy ready(harness.get(), &ManagerHarness::tileReady);
    // The conditional expression only picks which of the two calls to make.
    checkFirst ? harness->check(Level, Position) : harness->download(Level, Position);
    checkSecond ? harness->check(Level, Position) : harness->download(Level, Position);
    QVERIFY(ready.wait(Timeout));
    waitUntilIdle(1);
    // Whatever the mix of check and download, one request went out and one signal came back.
    QCOMPARE(server->requestCount(TilePath), 1);
    QCOMPARE(ready.size(), 1);
}

void TestTileManager::cancelledRequestLeavesNoTrace_data()
{
    QTest::addColumn<QString>("cancel");

    QTest::newRow("clearOne") << QStringLiteral("clearOne");
    QTest::newRow("clearAll") << QStringLiteral("clearAll");
    QTest::newRow("server change") << QStringLiteral("server");
}

void TestTileManager::cancelledRequestLeavesNoTrace()
{
    QFETCH(QString, cancel);

    const QByteArray late = TileHttpServer::tilePng(Level, 1, 1);
    const QByteArray fresh = TileHttpServer::tilePng(Level, 2, 2);
    server->setHandler([&](const ReceivedRequest &) {
        TileAnswer reply;
        const bool first = server->requests().size() == 1;
        reply.body = first ? late : fresh;
        // Only the first answer is delayed, by 2 s, so it is still on its way when the request is
        // cancelled.
        reply.delayMs = first ? 2000 : 0;
        return reply;
    });
    QSignalSpy ready(harness.get(), &ManagerHarness::tileReady);
    QSignalSpy received(server.get(), &TileHttpServer::requestReceived);
    harness->download(Level, Position);
    // Waits until the server has the request, so the cancel hits a request already in flight.
    QVERIFY(received.wait(Timeout));
    if (cancel == QLatin1String("clearOne"))
        harness->clearOne(Position);
    else if (cancel == QLatin1String("clearAll"))
        harness->clearAll();
    else
        harness->setServer(server->urlTemplate(), cacheRoot->path());
    QTRY_COMPARE_WITH_TIMEOUT(harness->pendingRequests(), 0, Timeout);
    // The late answer arrives at a closed connection and is never read.
    QTRY_COMPARE_WITH_TIMEOUT(server->answeredCount(), 1, Timeout);
    QCOMPARE(ready.size(), 0);
    // Nothing from the cancelled request reached the cache.
    QVERIFY(!QFile::exists(tileFile()));

    // A new request of the same position gets its own answer, once.
    harness->download(Level, Position);
    QVERIFY(ready.wait(Timeout));
    waitUntilIdle(2);
    QCOMPARE(ready.size(), 1);
    // The new request succeeds and writes the second answer's body, not the late one.
    QCOMPARE(ready.at(0).at(2).toInt(), 0);
    QCOMPARE(TestFiles::read(tileFile()), fresh);
}

void TestTileManager::oldLevelIsStillWritten()
{
    // The manager writes whatever arrives; only the view knows its level.
    QSignalSpy ready(harness.get(), &ManagerHarness::tileReady);
    harness->download(Level, Position);
    // Position * 2 is (4778, 2380), so the level-13 tile lands in 13/4778/2380.png.
    harness->download(Level + 1, Position * 2);
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, Timeout);
    QVERIFY(QFile::exists(tileFile()));
    QVERIFY(QFile::exists(cacheRoot->filePath(QStringLiteral("13/4778/2380.png"))));
}

// A cached file that no longer decodes makes the view ask for a download while
// the conditional check of the same position may still be running; the check
// alone would only bring a 304 and leave the broken file in place.
void TestTileManager::downloadReplacesPendingConditionalCheck()
{
    // A broken tile plus a validator, so the check below sends If-None-Match.
    QVERIFY(TestFiles::write(tileFile(), "not a picture"));
    QVERIFY(TestFiles::write(tileFile(QStringLiteral("etag")), "\"v1\""));
    const QByteArray good = TileHttpServer::tilePng(Level, Position.x(), Position.y());
    server->setHandler([&](const ReceivedRequest &request) {
        TileAnswer reply;
        // The 1.5 s delay keeps the check open while the download is issued.
        reply.delayMs = 1500;
        if (request.headers.contains("if-none-match"))
            reply.status = 304;
        else
            reply.body = good;
        return reply;
    });
    QSignalSpy ready(harness.get(), &ManagerHarness::tileReady);
    QSignalSpy received(server.get(), &TileHttpServer::requestReceived);
    harness->check(Level, Position);
    QVERIFY(received.wait(Timeout));
    // loadTile returns a null pixmap for bytes that do not decode.
    QVERIFY(harness->manager.loadTile(Position.x(), Position.y(), Level).isNull());
    harness->download(Level, Position);
    QVERIFY(ready.wait(Timeout));
    // The signal reports success, and the file now holds the good body instead of the broken one.
    QCOMPARE(ready.at(0).at(2).toInt(), 0);
    QCOMPARE(TestFiles::read(tileFile()), good);
    QVERIFY(!harness->manager.loadTile(Position.x(), Position.y(), Level).isNull());
}

void TestTileManager::loadTile_data()
{
    QTest::addColumn<bool>("withTemplate");
    QTest::addColumn<bool>("withFolder");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("expected");

    const QByteArray png = TileHttpServer::tilePng(Level, 0, 0);
    // A row gives whether a URL template and a cache folder are set, the file content (empty means
    // no file), the extension passed to setServer, and the expected kind of result.
    QTest::newRow("cached png") << true << true << png << QString() << QStringLiteral("tile");
    // The file is named .jpg but holds PNG bytes, and it still loads as the tile.
    QTest::newRow("cached, other extension") << true << true << png << QStringLiteral("jpg") << QStringLiteral("tile");
    QTest::newRow("missing, to be requested") << true << true << QByteArray() << QString() << QStringLiteral("null");
    // With no template a missing tile yields a 256 by 256 picture with white at (128, 5) instead
    // of a null pixmap.
    QTest::newRow("missing, offline cache") << false << true << QByteArray() << QString() << QStringLiteral("no image");
    QTest::newRow("undecodable") << true << true << QByteArray("garbage") << QString() << QStringLiteral("null");
    // The file exists in the test's cache folder, but no folder is given to the manager, so
    // nothing is loaded.
    QTest::newRow("no cache folder") << true << false << png << QString() << QStringLiteral("null");
}

void TestTileManager::loadTile()
{
    QFETCH(bool, withTemplate);
    QFETCH(bool, withFolder);
    QFETCH(QByteArray, content);
    QFETCH(QString, ext);
    QFETCH(QString, expected);

    const QString suffix = ext.isEmpty() ? QStringLiteral("png") : ext;
    if (!content.isEmpty())
        QVERIFY(TestFiles::write(tileFile(suffix), content));
    QSignalSpy changed(harness.get(), &ManagerHarness::allTilesChanged);
    // An empty string stands for no template or no folder; the extension is passed as given.
    harness->setServer(
        withTemplate ? server->urlTemplate() : QString(), withFolder ? cacheRoot->path() : QString(), ext);
    QVERIFY(changed.wait(Timeout));

    const QPixmap picture = harness->manager.loadTile(Position.x(), Position.y(), Level);
    if (expected == QLatin1String("null")) {
        QVERIFY(picture.isNull());
    } else if (expected == QLatin1String("tile")) {
        // The file came from tilePng(Level, 0, 0), so its centre pixel has the colour of tile (0,
        // 0).
        QCOMPARE(picture.toImage().pixelColor(128, 128), TileHttpServer::tileColour(0, 0));
    } else {
        QCOMPARE(picture.size(), QSize(256, 256));
        QCOMPARE(picture.toImage().pixelColor(128, 5), QColor(Qt::white));
    }
    // loadTile only reads the cache; it never starts a request.
    QCOMPARE(server->requests().size(), 0);
}

void TestTileManager::noServerRequestsNothing()
{
    // A harness whose server was never set: loading gives null, and download and check leave
    // nothing pending.
    ManagerHarness fresh;
    QVERIFY(fresh.manager.loadTile(0, 0, 0).isNull());
    QVERIFY(fresh.manager.logoPicture().isNull());
    fresh.download(Level, Position);
    fresh.check(Level, Position);
    QCOMPARE(fresh.pendingRequests(), 0);
}

// Two versions of a tile of the same size written within the same second:
// the second read must not come from a cache keyed by size and time.
void TestTileManager::rewrittenTileIsReadAgain()
{
    QSignalSpy changed(harness.get(), &ManagerHarness::allTilesChanged);
    // Tiles use the .bmp extension from here on.
    harness->setServer(server->urlTemplate(), cacheRoot->path(), QStringLiteral("bmp"));
    QVERIFY(changed.wait(Timeout));
    // A 256 by 256 RGB32 BMP has the same byte count in any colour, so the three files differ only
    // in content.
    for (const QColor &colour : { QColor(Qt::darkBlue), QColor(Qt::darkGreen), QColor(Qt::darkCyan) }) {
        QImage image(256, 256, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "BMP"));
        QVERIFY(TestFiles::write(tileFile(QStringLiteral("bmp")), bmp));
        const QPixmap picture = harness->manager.loadTile(Position.x(), Position.y(), Level);
        // Each read must show the colour just written, not the previous one.
        QCOMPARE(picture.toImage().pixelColor(10, 10), colour);
    }
}

void TestTileManager::endlessAnswerIsCutOff()
{
    server->setHandler([](const ReceivedRequest &) {
        TileAnswer reply;
        // The server keeps sending body bytes until the client stops reading or MaxEndlessBytes is
        // reached.
        reply.endlessBody = true;
        return reply;
    });
    QSignalSpy ready(harness.get(), &ManagerHarness::tileReady);
    harness->download(Level, Position);
    QVERIFY(ready.wait(Timeout));
    // The manager cuts the answer off, reports OperationCanceledError and writes no tile.
    QCOMPARE(ready.at(0).at(2).toInt(), int(QNetworkReply::OperationCanceledError));
    QVERIFY(!QFile::exists(tileFile()));
    // The server sent fewer than its own limit, so the manager stopped reading first.
    QVERIFY(server->endlessBytes() < TileHttpServer::MaxEndlessBytes);
}

QTEST_MAIN(TestTileManager)
#include "tst_tilemanager.moc"
