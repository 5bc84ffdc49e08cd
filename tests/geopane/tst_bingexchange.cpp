/*
 * Tests the tile manager's metadata exchange with the imagery service against a local
 * TileHttpServer. init builds a temporary cache folder, the server and a ManagerHarness, and
 * installs one handler that routes by path: metadata under /REST/, the logo picture, 304 for a
 * matching If-Modified-Since, and a tile with Last-Modified for anything else. Each test sets the
 * metadata body and delay with answerMetadata, then calls startExchange to point the harness at
 * the metadata URL. It then waits on the manager's mode, its signals and the server's request log.
 * Tile URLs are checked by their quadkeys and cache files by z/x/y paths.
 */
#include "ManagerHarness.h"
#include "TestFiles.h"
#include "TileHttpServer.h"

#include <geopane/GeoPane.h>
#include <geopane/TileView_p.h>

#include <QJsonDocument>
#include <QLabel>
#include <QJsonParseError>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Upper bound in milliseconds for every signal wait and QTRY comparison in these tests.
constexpr int Timeout = 10000;
// Passed to the manager in init. retryAfterFailure relies on a failed exchange being repeated well
// within Timeout.
constexpr int RetryInterval = 200;

// Metadata as the imagery service answers, with the fields the manager reads.
QByteArray metadata(quint16 port, const QString &imageUrl,
    const QString &subdomains = QStringLiteral("[\"t0\", \"t1\"]"),
    const QString &logo = QStringLiteral("\"/logo.png\""))
{
    // The origin replaces the ORIGIN placeholder in imageUrl and is put in front of a relative
    // logo path, so all URLs point at this server.
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // %1 to %3 are filled at the return. Subdomains and logo are pasted in as JSON text, so
    // callers pass a JSON array and a quoted string, not plain values.
    QString text = QStringLiteral(R"({"authenticationResultCode": "ValidCredentials", "brandLogoUri": %1,
        "resourceSets": [{"resources": [{"imageUrl": "%2", "imageUrlSubdomains": %3,
        "zoomMin": 1, "zoomMax": 19}]}]})");
    const QString logoValue
        = logo.startsWith(QLatin1String("\"/")) ? QStringLiteral("\"%1%2").arg(origin, logo.mid(1)) : logo;
    // QString(imageUrl) is a copy, because replace() changes the string it is called on and
    // imageUrl is const.
    return text.arg(logoValue, QString(imageUrl).replace(QLatin1String("ORIGIN"), origin), subdomains).toUtf8();
}

// Gives the exact text QJsonParseError reports for a body, so the error rows need not hard-code
// Qt's wording.
QString parseErrorOf(const QByteArray &body)
{
    QJsonParseError error;
    QJsonDocument::fromJson(body, &error);
    return error.errorString();
}

} // namespace

// init gives every test slot a new cache folder, server and harness, and cleanup drops them, so no
// request or cached file carries over between tests.
class TestBingExchange : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void quadkeyUrls();
    void revalidationWithLastModified();
    void errorTexts_data();
    void errorTexts();
    void retryAfterFailure();
    void requestsQueuedDuringExchange();
    void levelsOutsideTheRange();
    void cancelledTileIsNotTakenForMetadata();
    void logoLabelOnTheView();

private:
    void answerMetadata(const QByteArray &body, int delayMs = 0);
    void startExchange();

    std::unique_ptr<QTemporaryDir> cacheRoot;
    std::unique_ptr<TileHttpServer> server;
    std::unique_ptr<ManagerHarness> harness;
    // The handler reads this on each request, so a test can change the metadata answer while the
    // manager keeps retrying.
    QByteArray metadataBody;
    int metadataDelay = 0;
    // Delays tile answers only; metadata has its own delay in metadataDelay.
    int tileDelay = 0;
    // Sent as Last-Modified with every tile. A request whose if-modified-since equals it gets a
    // 304.
    QByteArray lastModified = "Tue, 01 Dec 2026 10:00:00 GMT";
};

void TestBingExchange::init()
{
    // A fresh folder per test, so cache files such as 3/3/5.jpeg come only from the current test.
    cacheRoot = std::make_unique<QTemporaryDir>();
    QVERIFY(cacheRoot->isValid());
    server = std::make_unique<TileHttpServer>();
    QVERIFY(server->listen());
    harness = std::make_unique<ManagerHarness>();
    // Set before any server is given, so the first exchange already uses the short interval.
    harness->manager.setRetryInterval(RetryInterval);
    metadataDelay = 0;
    tileDelay = 0;
    // The lambda captures this, so changes to metadataBody, metadataDelay and tileDelay take
    // effect on the next request. Header names arrive in lower case, hence "if-modified-since".
    server->setHandler([this](const ReceivedRequest &request) {
        TileAnswer reply;
        if (request.path.startsWith("/REST/")) {
            reply.body = metadataBody;
            reply.delayMs = metadataDelay;
        } else if (request.path == "/logo.png") {
            reply.body = TileHttpServer::tilePng(0, 9, 9);
        } else if (request.headers.value("if-modified-since") == lastModified) {
            reply.status = 304;
        } else {
            reply.body = TileHttpServer::tilePng(1, 1, 1);
            reply.headers.append({ "Last-Modified", lastModified });
            reply.delayMs = tileDelay;
        }
        return reply;
    });
}

void TestBingExchange::cleanup()
{
    // Reset in reverse order of creation: the manager goes before the server it talks to and the
    // folder it writes into.
    harness.reset();
    server.reset();
    cacheRoot.reset();
}

// Only stores the answer; nothing is requested until startExchange or the manager's next retry.
void TestBingExchange::answerMetadata(const QByteArray &body, int delayMs)
{
    metadataBody = body;
    metadataDelay = delayMs;
}

void TestBingExchange::startExchange()
{
    // Unlike the plain setServer call in cancelledTileIsNotTakenForMetadata, this passes an
    // extension and true, and the tests that use it expect the manager's mode to become BingReady
    // or BingFailed. The key query is not checked by the handler.
    harness->setServer(QStringLiteral("http://127.0.0.1:%1/REST/v1/Imagery/Metadata/Road?key=none").arg(server->port()),
        cacheRoot->path(), QStringLiteral("jpeg"), true);
}

void TestBingExchange::quadkeyUrls()
{
    answerMetadata(metadata(server->port(), QStringLiteral("ORIGIN/{subdomain}/tiles/{quadkey}.jpeg?mkt={culture}")));
    QSignalSpy logo(&harness->manager, &TileManager::logoReady);
    startExchange();
    // The logo is fetched as part of the exchange, so logoReady is awaited before the mode and the
    // logo picture are checked.
    QVERIFY(logo.wait(Timeout));
    QTRY_COMPARE_WITH_TIMEOUT(harness->manager.mode(), TileManager::BingReady, Timeout);
    QVERIFY(!harness->manager.logoPicture().isNull());
    QVERIFY(harness->manager.errorText().isEmpty());

    QSignalSpy ready(harness.get(), &ManagerHarness::tileReady);
    harness->download(3, QPoint(3, 5));
    QVERIFY(ready.wait(Timeout));
    // 213 is the quadkey of x=3, y=5 at level 3. From the top bit down, each digit is the x bit
    // plus twice the y bit, so x=011 and y=101 give 2, 1, 3. {culture} became ru and {subdomain}
    // became t0.
    QCOMPARE(server->requests().last().path, QByteArray("/t0/tiles/213.jpeg?mkt=ru"));
    // The cache keeps the z/x/y layout and the extension passed to setServer, not the quadkey.
    QVERIFY(QFile::exists(cacheRoot->filePath(QStringLiteral("3/3/5.jpeg"))));
    // Metadata and logo requests carry no extra headers; tiles name the client.
    QVERIFY(!server->requests().at(0).headers.contains("user-agent")
        || server->requests().at(0).headers.value("user-agent") != "GeoPane1");
    QCOMPARE(server->requests().last().headers.value("user-agent"), QByteArray("GeoPane1"));
}

void TestBingExchange::revalidationWithLastModified()
{
    // An empty subdomain list is accepted here because the image URL has no {subdomain}
    // placeholder.
    answerMetadata(metadata(server->port(), QStringLiteral("ORIGIN/tiles/{quadkey}.jpeg"), QStringLiteral("[]")));
    QSignalSpy logo(&harness->manager, &TileManager::logoReady);
    startExchange();
    QVERIFY(logo.wait(Timeout));
    QTRY_COMPARE_WITH_TIMEOUT(harness->manager.mode(), TileManager::BingReady, Timeout);

    QSignalSpy ready(harness.get(), &ManagerHarness::tileReady);
    // The first check downloads the tile and keeps its Last-Modified value in the .etag file
    // beside it.
    harness->check(2, QPoint(1, 2));
    QVERIFY(ready.wait(Timeout));
    QCOMPARE(TestFiles::read(cacheRoot->filePath(QStringLiteral("2/1/2.etag"))), lastModified);
    const int before = server->requests().size();
    // The second check sends that value as If-Modified-Since. The handler answers 304, so one more
    // answer is awaited, not a new tile.
    harness->check(2, QPoint(1, 2));
    QTRY_COMPARE_WITH_TIMEOUT(server->answeredCount(), before + 1, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(harness->pendingRequests(), 0, Timeout);
    // 21 is the quadkey of x=1, y=2 at level 2: x=01 and y=10 give 0+2=2, then 1+0=1.
    QCOMPARE(server->requests().last().path, QByteArray("/tiles/21.jpeg"));
    QCOMPARE(server->requests().last().headers.value("if-modified-since"), lastModified);
    QVERIFY(!server->requests().last().headers.contains("if-none-match"));
    // The 304 emits no second tileReady.
    QCOMPARE(ready.size(), 1);
}

// Each row pairs a metadata body with the exact error text the manager must show. An empty text
// means the exchange must succeed.
void TestBingExchange::errorTexts_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    const QByteArray valid = metadata(0, QStringLiteral("ORIGIN/{quadkey}"));
    QTest::newRow("not JSON") << QByteArray("<html>") << parseErrorOf("<html>");
    QTest::newRow("empty body") << QByteArray() << parseErrorOf(QByteArray());
    QTest::newRow("no result code") << QByteArray("{}") << QStringLiteral("No 'authenticationResultCode' in result");
    QTest::newRow("invalid credentials") << QByteArray(R"({"authenticationResultCode": "InvalidCredentials"})")
                                         << QStringLiteral("InvalidCredentials");
    QTest::newRow("no resource sets") << QByteArray(
        R"({"authenticationResultCode": "ValidCredentials", "resourceSets": []})")
                                      << QStringLiteral("bing return empty resource set");
    QTest::newRow("no resources") << QByteArray(
        R"({"authenticationResultCode": "ValidCredentials", "resourceSets": [{"resources": []}]})")
                                  << QStringLiteral("bing not return any resouces");
    QTest::newRow("no image url") << QByteArray(
        R"({"authenticationResultCode": "ValidCredentials", "resourceSets": [{"resources": [{}]}]})")
                                  << QStringLiteral("No image url in bing info");
    QTest::newRow("no subdomains") << metadata(0, QStringLiteral("ORIGIN/{subdomain}/{quadkey}"), QStringLiteral("[]"))
                                   << QStringLiteral("No subdomains for image url in bing info");
    QTest::newRow("no logo") << metadata(
        0, QStringLiteral("ORIGIN/{quadkey}"), QStringLiteral("[]"), QStringLiteral("\"\""))
                             << QStringLiteral("No bing logo url");
    // Subdomains may be empty when the image URL does not use them, so this row expects BingReady
    // and no error text.
    QTest::newRow("image url without subdomain needs none")
        << metadata(0, QStringLiteral("ORIGIN/{quadkey}"), QStringLiteral("[]")) << QString();
    Q_UNUSED(valid)
}

void TestBingExchange::errorTexts()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);

    // Rows built with metadata(0, ...) carry port 0. The fetched copy gets the real port, so their
    // logo URL reaches this server.
    answerMetadata(
        body.replace("http://127.0.0.1:0", QStringLiteral("http://127.0.0.1:%1").arg(server->port()).toLatin1()));
    startExchange();
    // The mode is compared too, so a row fails when the manager succeeds with an error text or
    // fails without one.
    const TileManager::Mode expected = error.isEmpty() ? TileManager::BingReady : TileManager::BingFailed;
    QTRY_COMPARE_WITH_TIMEOUT(harness->manager.mode(), expected, Timeout);
    QCOMPARE(harness->manager.errorText(), error);
}

void TestBingExchange::retryAfterFailure()
{
    answerMetadata(R"({"authenticationResultCode": "InvalidCredentials"})");
    // Made before startExchange, so the first metadata request is at index 0.
    QSignalSpy received(server.get(), &TileHttpServer::requestReceived);
    startExchange();
    QTRY_COMPARE_WITH_TIMEOUT(harness->manager.errorText(), QStringLiteral("InvalidCredentials"), Timeout);
    // Tile requests are dropped while the exchange has failed.
    harness->download(3, QPoint(3, 5));
    // The second request is awaited to show what the manager sends after the failure.
    QTRY_VERIFY_WITH_TIMEOUT(received.size() >= 2, Timeout);
    // The second request has the same path as the first: the metadata is asked for again, and the
    // tile download was not sent.
    QCOMPARE(received.at(1).at(0).toByteArray(), received.at(0).at(0).toByteArray());

    // The next retry gets a valid answer and moves the manager to BingReady.
    answerMetadata(metadata(server->port(), QStringLiteral("ORIGIN/{quadkey}.png"), QStringLiteral("[]")));
    QTRY_COMPARE_WITH_TIMEOUT(harness->manager.mode(), TileManager::BingReady, Timeout);
    // A successful exchange clears the failure, so tiles are asked for again.
    QVERIFY(harness->manager.errorText().isEmpty());
    // /213.png is the quadkey URL of the tile asked for during the failure. The server never
    // received it, before or after recovery.
    for (const QList<QVariant> &request : received)
        QVERIFY(request.at(0).toByteArray() != "/213.png");
}

void TestBingExchange::requestsQueuedDuringExchange()
{
    // The one-second metadata delay keeps the exchange pending while all five calls below are
    // made.
    answerMetadata(metadata(server->port(), QStringLiteral("ORIGIN/{quadkey}.png"), QStringLiteral("[]")), 1000);
    QSignalSpy ready(harness.get(), &ManagerHarness::tileReady);
    startExchange();
    // Three positions are asked for, (1,1) four times, so the test shows that the queued requests
    // go out once per position.
    harness->check(2, QPoint(0, 0));
    harness->download(2, QPoint(1, 1));
    harness->check(2, QPoint(1, 1));
    harness->download(2, QPoint(1, 1));
    harness->check(2, QPoint(2, 2));
    // One tileReady per position, not per call.
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 3, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(harness->pendingRequests(), 0, Timeout);
    QByteArrayList tiles;
    for (const ReceivedRequest &request : server->requests()) {
        if (!request.path.startsWith("/REST/") && request.path != "/logo.png")
            tiles << request.path;
    }
    // The download goes out first; every position once.
    QCOMPARE(tiles.size(), 3);
    // 03 is the quadkey of (1,1) at level 2. The download is asked for after the check of (0,0),
    // yet it is expected to go out first.
    QCOMPARE(tiles.first(), QByteArray("/03.png"));
    // 00 is (0,0). The next line's 30 is (2,2): x=10 and y=10 give 1+2=3, then 0.
    QVERIFY(tiles.contains("/00.png"));
    QVERIFY(tiles.contains("/30.png"));
}

void TestBingExchange::levelsOutsideTheRange()
{
    answerMetadata(metadata(server->port(), QStringLiteral("ORIGIN/{quadkey}.png"), QStringLiteral("[]")));
    startExchange();
    QTRY_COMPARE_WITH_TIMEOUT(harness->manager.mode(), TileManager::BingReady, Timeout);
    // 20 lies above the metadata's zoomMax of 19, so the manager returns a 256 by 256 white
    // picture without asking the server.
    const QPixmap outside = harness->manager.loadTile(0, 0, 20);
    QCOMPARE(outside.size(), QSize(256, 256));
    QCOMPARE(outside.toImage().pixelColor(10, 10), QColor(Qt::white));
    // Level 19 is inside the range and not cached, so the result is a null picture.
    QVERIFY(harness->manager.loadTile(0, 0, 19).isNull());
}

// Switching from a plain server to Bing Maps cancels the tile requests in
// flight while the metadata request is already out; the cancelled answer,
// reported at once during the abort, is not the metadata.
void TestBingExchange::cancelledTileIsNotTakenForMetadata()
{
    // The metadata answers after 200 ms, but tiles take 2000 ms, so the plain tile request is
    // still open when the switch cancels it.
    answerMetadata(metadata(server->port(), QStringLiteral("ORIGIN/{quadkey}.png"), QStringLiteral("[]")), 200);
    tileDelay = 2000;
    QSignalSpy changed(harness.get(), &ManagerHarness::allTilesChanged);
    // A plain template server, without the extension and flag that startExchange passes.
    harness->setServer(server->urlTemplate(), cacheRoot->path());
    QVERIFY(changed.wait(Timeout));
    QSignalSpy received(server.get(), &TileHttpServer::requestReceived);
    harness->download(3, QPoint(3, 5));
    // Waits until the plain tile request has reached the server before switching, so there is a
    // request to cancel.
    QVERIFY(received.wait(Timeout));
    startExchange();
    QTRY_COMPARE_WITH_TIMEOUT(harness->manager.mode(), TileManager::BingReady, Timeout);
    // An empty error text shows that the cancelled tile's answer was not parsed as metadata.
    QVERIFY(harness->manager.errorText().isEmpty());
}

void TestBingExchange::logoLabelOnTheView()
{
    answerMetadata(metadata(server->port(), QStringLiteral("ORIGIN/{quadkey}.png"), QStringLiteral("[]")));
    TileView view;
    view.resize(500, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The final true is the bing flag, as in addTileServer calls elsewhere. The URL carries no key
    // query, which the handler does not check.
    view.addTileServer(QStringLiteral("bing"), cacheRoot->path(),
        QStringLiteral("http://127.0.0.1:%1/REST/v1/Imagery/Metadata/Road").arg(server->port()), true);
    QLabel *logo = nullptr;
    // The label may be created before it is shown, so the test waits for it to exist and be
    // visible.
    QTRY_VERIFY_WITH_TIMEOUT(
        (logo = view.findChild<QLabel *>(QStringLiteral("bingLogo"))) && logo->isVisible(), Timeout);
    // The handler answers /logo.png with a tilePng picture, so the label takes that picture's 256
    // by 256 size.
    QCOMPARE(logo->size(), QSize(256, 256));
    // The label is pinned to the bottom right corner of the viewport.
    QCOMPARE(logo->geometry().bottomRight(), view.viewport()->geometry().bottomRight());

    // A server change takes the logo away.
    view.addTileServer(QStringLiteral("plain"), cacheRoot->path(), server->urlTemplate());
    // Switching the current server through the private object is what removes the logo.
    view.findChild<TileViewPrivate *>()->setCurrentTileServer(
        view.findChild<TileViewPrivate *>()->findTileServer(QStringLiteral("plain")));
    // findChild finds nothing: the label is deleted, not just hidden.
    QVERIFY(!view.findChild<QLabel *>(QStringLiteral("bingLogo")));
}

QTEST_MAIN(TestBingExchange)
#include "tst_bingexchange.moc"
