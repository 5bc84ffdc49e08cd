/*
 * Runs the tile manager's revalidation against a real nginx process instead of the in-process test
 * server. initTestCase builds a private nginx tree in a temporary folder, with one tile, a
 * configuration, logs and temp paths, then starts nginx on a free loopback port and waits until it
 * accepts connections. downloadThenRevalidate first fetches the tile, then checks it again. It
 * reads nginx's access log to see which If-None-Match value each request sent and which status it
 * got back. cleanupTestCase stops the process, using kill if terminate does not end it within the
 * timeout.
 */
#include "ManagerHarness.h"
#include "TestFiles.h"
#include "TileHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Milliseconds, shared by process start and stop, the first connection and every signal wait.
constexpr int Timeout = 20000;
const QString NginxBinary = QStringLiteral("/usr/sbin/nginx");

// Binds port 0 so the system picks a free port, then returns that number; the probe closes when it
// goes out of scope, so nginx can bind the port; 0 means no port could be bound.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Identity of a file's current version: a rewrite through a renamed
// temporary file changes the inode, an in-place write the change time.
QString fileVersion(const QString &path)
{
    // Zero-initialised, so no field is left undefined if stat fails.
    struct stat info
    {
    };
    // An unreadable path yields an empty string.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    // Formatted as inode, colon, change seconds, dot, nanoseconds; for example inode 42 changed at
    // 100 s and 5 ns gives "42:100.5".
    return QStringLiteral("%1:%2.%3").arg(info.st_ino).arg(info.st_ctim.tv_sec).arg(info.st_ctim.tv_nsec);
}

// One connection attempt with a 200 ms limit, so the polling loop in initTestCase can call it
// repeatedly.
bool acceptsConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

} // namespace

/*!
    The revalidation path against a real web server: nginx, started by the
    test on a loopback port with a configuration of its own.
*/
class TestNginxRevalidation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void downloadThenRevalidate();

private:
    // Lines of nginx's access log, one per answered request, in the order nginx wrote them.
    QStringList accessLog() const;

    // Holds html, nginx.conf, error.log, access.log, the pid file and nginx's temp folders; all of
    // them are removed with it.
    QTemporaryDir root;
    QProcess nginx;
    // Stays 0 until initTestCase finds a free port.
    quint16 port = 0;
};

void TestNginxRevalidation::initTestCase()
{
    if (!QFile::exists(NginxBinary))
        QSKIP("nginx is not installed");
    QVERIFY(root.isValid());
    // The worker processes may run as another user and must read the tiles.
    QFile::setPermissions(root.path(),
        QFile::permissions(root.path()) | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    // The file path follows the level/x/y layout of the request URI, so nginx serves it at
    // /12/2389/1190.png.
    QVERIFY(TestFiles::write(
        root.filePath(QStringLiteral("html/12/2389/1190.png")), TileHttpServer::tilePng(12, 2389, 1190)));
    port = freeLoopbackPort();
    QVERIFY(port != 0);

    const QString dir = root.path();
    // The log format writes status, If-None-Match, User-Agent and URI with escaping off, and
    // downloadThenRevalidate compares these lines literally. Every temp path points into the test
    // folder, so nginx needs no system folders. etag on makes nginx send the validator that
    // revalidation depends on.
    const QString config = QStringLiteral(
        "worker_processes 1;\n"
        "pid %1/nginx.pid;\n"
        "error_log %1/error.log;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        "  log_format tiles escape=none '$status \"$http_if_none_match\" \"$http_user_agent\" $request_uri';\n"
        "  access_log %1/access.log tiles;\n"
        "  client_body_temp_path %1/client_body;\n"
        "  proxy_temp_path %1/proxy;\n"
        "  fastcgi_temp_path %1/fastcgi;\n"
        "  uwsgi_temp_path %1/uwsgi;\n"
        "  scgi_temp_path %1/scgi;\n"
        "  server {\n"
        "    listen 127.0.0.1:%2;\n"
        "    root %1/html;\n"
        "    etag on;\n"
        "  }\n"
        "}\n")
                               .arg(dir)
                               .arg(port);
    QVERIFY(TestFiles::write(root.filePath(QStringLiteral("nginx.conf")), config.toUtf8()));
    // nginx's own output goes straight to the test's console.
    nginx.setProcessChannelMode(QProcess::ForwardedChannels);
    // -p sets the prefix, -e the early error log and -c the configuration. "daemon off" keeps
    // nginx in the foreground, so it remains the QProcess child that can be watched and stopped.
    nginx.start(NginxBinary,
        { QStringLiteral("-p"), dir, QStringLiteral("-e"), root.filePath(QStringLiteral("error.log")),
            QStringLiteral("-c"), root.filePath(QStringLiteral("nginx.conf")), QStringLiteral("-g"),
            QStringLiteral("daemon off;") });
    QVERIFY(nginx.waitForStarted(Timeout));
    // Polls until the port answers or nginx has exited. The next check tells these two cases apart
    // and shows error.log when nginx died.
    QTRY_VERIFY_WITH_TIMEOUT(acceptsConnections(port) || nginx.state() == QProcess::NotRunning, Timeout);
    QVERIFY2(
        nginx.state() == QProcess::Running, TestFiles::read(root.filePath(QStringLiteral("error.log"))).constData());
}

void TestNginxRevalidation::cleanupTestCase()
{
    // Nothing to stop if the test case was skipped or nginx never came up.
    if (nginx.state() == QProcess::NotRunning)
        return;
    nginx.terminate();
    if (!nginx.waitForFinished(Timeout)) {
        nginx.kill();
        nginx.waitForFinished(Timeout);
    }
}

QStringList TestNginxRevalidation::accessLog() const
{
    // SkipEmptyParts drops the empty piece after the final newline.
    return QString::fromUtf8(TestFiles::read(root.filePath(QStringLiteral("access.log"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestNginxRevalidation::downloadThenRevalidate()
{
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    ManagerHarness harness;
    QSignalSpy changed(&harness, &ManagerHarness::allTilesChanged);
    // The port is filled in before the tile placeholders are appended. Otherwise arg(port) would
    // replace every %1 in the template, including the one meant for the level.
    harness.setServer(QStringLiteral("http://127.0.0.1:%1/").arg(port) + QStringLiteral("%1/%2/%3.png"), cache.path());
    // The manager reports allTilesChanged once the new server is in effect; requests are only made
    // after that.
    QVERIFY(changed.wait(Timeout));

    const QString tile = cache.filePath(QStringLiteral("12/2389/1190.png"));
    const QString validator = cache.filePath(QStringLiteral("12/2389/1190.etag"));
    QSignalSpy ready(&harness, &ManagerHarness::tileReady);
    // No validator is cached yet, so this check acts as a full download; the third signal argument
    // 0 means no error.
    harness.check(12, QPoint(2389, 1190));
    QVERIFY(ready.wait(Timeout));
    QCOMPARE(ready.at(0).at(2).toInt(), 0);
    QCOMPARE(TestFiles::read(tile), TestFiles::read(root.filePath(QStringLiteral("html/12/2389/1190.png"))));
    const QByteArray etag = TestFiles::read(validator);
    // nginx sends a strong validator; it is stored with its quotes.
    QVERIFY2(etag.startsWith('"') && etag.endsWith('"'), etag.constData());
    // Taken before the second check; the versions prove afterwards that neither file was
    // rewritten, not even with the same bytes.
    const QString tileVersion = fileVersion(tile);
    const QString validatorVersion = fileVersion(validator);

    harness.check(12, QPoint(2389, 1190));
    // Waits first for nginx to log both requests and then for the manager to finish handling the
    // second answer, so the checks below see the final state.
    QTRY_COMPARE_WITH_TIMEOUT(accessLog().size(), 2, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(harness.pendingRequests(), 0, Timeout);
    const QStringList log = accessLog();
    // The first request carried no If-None-Match. The second carried the stored validator byte for
    // byte and got 304. Both used the same User-Agent.
    QCOMPARE(log.at(0), QStringLiteral("200 \"\" \"GeoPane1\" /12/2389/1190.png"));
    QCOMPARE(log.at(1), QStringLiteral("304 \"%1\" \"GeoPane1\" /12/2389/1190.png").arg(QString::fromLatin1(etag)));
    // A 304 answer emits no further tileReady.
    QCOMPARE(ready.size(), 1);
    QCOMPARE(fileVersion(tile), tileVersion);
    QCOMPARE(fileVersion(validator), validatorVersion);
    QCOMPARE(TestFiles::read(validator), etag);
}

QTEST_MAIN(TestNginxRevalidation)
#include "tst_nginxrevalidation.moc"
