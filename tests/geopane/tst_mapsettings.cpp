/*
 * Checks that TileView loads and saves its map settings (tile servers, current server,
 * antialiasing and opacity) through the application's default QSettings. initTestCase points the
 * user-scope INI format at a temporary folder once. init clears the settings before each test, and
 * writeIni replaces the file with raw text, so load can start from hand-written cases. The private
 * TileViewPrivate, found with findChild, exposes the server list, the current server and the
 * arguments of tileServerChanged.
 */
#include <geopane/GeoPane.h>
#include <geopane/TileView_p.h>

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// findChild searches recursively and returns null if the view has no private object.
TileViewPrivate *privateOf(TileView &view)
{
    return view.findChild<TileViewPrivate *>();
}

// Names in list order, so comparisons also check the order in which servers were loaded.
QStringList namesOf(TileView &view)
{
    QStringList names;
    for (const auto &server : privateOf(view)->servers)
        names << server->name;
    return names;
}

} // namespace

/*!
    Settings round trips through a real INI file: the application's default
    settings are pointed at a temporary folder.
*/
class TestMapSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void load_data();
    void load();
    void roundTrip_data();
    void roundTrip();
    void opacity_data();
    void opacity();

private:
    void writeIni(const QByteArray &text);

    // A member, so the folder outlives every test function that writes settings into it.
    QTemporaryDir folder;
};

void TestMapSettings::initTestCase()
{
    QVERIFY(folder.isValid());
    // Organization and application name decide the INI file's name inside the folder, which
    // writeIni finds again through QSettings().fileName().
    QCoreApplication::setOrganizationName(QStringLiteral("GeoPaneTests"));
    QCoreApplication::setApplicationName(QStringLiteral("mapsettings"));
    // Both calls come before any QSettings object is created, so every default-constructed
    // QSettings in these tests uses the temporary INI.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
}

void TestMapSettings::init()
{
    // Runs before each data row, so keys from the previous row cannot leak into the next load.
    QSettings().clear();
}

void TestMapSettings::writeIni(const QByteArray &text)
{
    // The path of the file the default QSettings uses, written directly so the test controls its
    // exact text.
    const QString path = QSettings().fileName();
    // The organization folder under the temporary folder may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is flushed and closed when it leaves scope, before the TileView in the test reads
    // the settings.
    file.write(text);
}

void TestMapSettings::load_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("toldToManager");

    // INI array form with one-based indices and a size key. Server 1 has no ext or bing key,
    // server 2 has both, and server 3 is the only one with bing=true.
    const QByteArray three = "TileServers\\1\\name=first\nTileServers\\1\\url=http://127.0.0.1:1/%1/%2/%3.png\n"
                             "TileServers\\1\\dir=/cache/first\n"
                             "TileServers\\2\\name=second\nTileServers\\2\\url=http://127.0.0.1:2/%1/%2/%3.png\n"
                             "TileServers\\2\\dir=/cache/second\nTileServers\\2\\ext=jpg\nTileServers\\2\\bing=false\n"
                             "TileServers\\3\\name=third\nTileServers\\3\\url=http://127.0.0.1:3/meta\n"
                             "TileServers\\3\\dir=/cache/third\nTileServers\\3\\bing=true\n"
                             "TileServers\\size=3\n";
    // The last tileServerChanged arguments: url, the bing flag as text, folder and extension of
    // the current server.
    QTest::newRow("three servers, second current")
        << QByteArray("[Map]\ncurrent=second\n" + three) << QStringList { "first", "second", "third" }
        << QStringLiteral("second")
        << QStringList { "http://127.0.0.1:2/%1/%2/%3.png", "false", "/cache/second", "jpg" };
    // A current name that matches no server falls back to the first one, whose missing ext becomes
    // png and missing bing becomes false.
    QTest::newRow("current naming no server")
        << QByteArray("[Map]\ncurrent=fourth\n" + three) << QStringList { "first", "second", "third" }
        << QStringLiteral("first") << QStringList { "http://127.0.0.1:1/%1/%2/%3.png", "false", "/cache/first", "png" };
    QTest::newRow("missing name at position 2")
        << QByteArray("[Map]\nTileServers\\1\\name=first\nTileServers\\2\\ext=png\nTileServers\\size=2\ncurrent=ts2\n")
        << QStringList { "first", "ts2" } << QStringLiteral("ts2")
        << QStringList { "http://127.0.0.1:8080/%1/%2/%3.png", "false", "ts2_data", "png" };
    // Names stored as raw non-ASCII bytes must load as the expected QString, and the default
    // folder is built from that name.
    QTest::newRow("non-ASCII names") << QByteArray(
        "[Map]\ncurrent=\xd0\xa1\xd1\x85\xd0\xb5\xd0\xbc\xd0\xb0\n"
        "TileServers\\1\\name=\xd0\xa1\xd1\x85\xd0\xb5\xd0\xbc\xd0\xb0\nTileServers\\size=1\n")
                                     << QStringList { QStringLiteral("Схема") } << QStringLiteral("Схема")
                                     << QStringList { "http://127.0.0.1:8080/%1/%2/%3.png", "false",
                                            QStringLiteral("Схема_data"), "png" };
    // Without servers there is no current one, and the manager is told an empty url, false and an
    // empty folder and extension.
    QTest::newRow("no servers") << QByteArray("[Map]\nantialiasing=true\n") << QStringList() << QString()
                                << QStringList { "", "false", "", "" };
}

void TestMapSettings::load()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, names);
    QFETCH(QString, current);
    QFETCH(QStringList, toldToManager);

    writeIni(ini);
    TileView view;
    // The existing "old" server is not expected in the names, so loading replaces the list rather
    // than appending to it.
    view.addTileServer(QStringLiteral("old"), QStringLiteral("/cache/old"), QStringLiteral("http://127.0.0.1:9/"));
    // The spy is made after addTileServer, so only signals from loadMapsSettings are counted.
    QSignalSpy told(privateOf(view), &TileViewPrivate::tileServerChanged);
    view.loadMapsSettings();
    QCOMPARE(namesOf(view), names);
    QCOMPARE(privateOf(view)->current ? privateOf(view)->current->name : QString(), current);
    QVERIFY(!told.isEmpty());
    const QList<QVariant> last = told.last();
    // The bool becomes "true" or "false" so all four values compare as one string list.
    QCOMPARE((QStringList { last.at(0).toString(), last.at(1).toBool() ? "true" : "false", last.at(2).toString(),
                 last.at(3).toString() }),
        toldToManager);
}

void TestMapSettings::roundTrip_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("antialiasing");

    // Current index 1 and three servers, so the third one, index 2, is saved as bing.
    QTest::newRow("three, second current") << QStringList { "first", "second", "third" } << 1 << true;
    QTest::newRow("non-ASCII") << QStringList { QStringLiteral("Спутник"), QStringLiteral("Схема & план") } << 0
                               << false;
    QTest::newRow("one") << QStringList { "only" } << 0 << false;
}

void TestMapSettings::roundTrip()
{
    QFETCH(QStringList, names);
    QFETCH(int, current);
    QFETCH(bool, antialiasing);

    {
        // The saved view goes out of scope before loading, so the second view can learn the
        // settings only from the INI.
        TileView saved;
        for (int i = 0; i < names.size(); ++i)
            saved.addTileServer(names.at(i), QStringLiteral("/cache/%1").arg(i),
                QStringLiteral("http://127.0.0.1:%1/%2/%3/%4.png")
                    .arg(i + 1)
                    .arg(QStringLiteral("%1"), QStringLiteral("%2"), QStringLiteral("%3")),
                i == 2, QStringLiteral("png"));
        TileViewPrivate *d = privateOf(saved);
        // std::vector::at takes a size_t, hence the cast of the int index.
        d->setCurrentTileServer(d->servers.at(size_t(current)).get());
        d->setAntialiasing(antialiasing);
        // The same opacity in every row, so opacity is checked alongside the servers.
        saved.setOpacity(0.3);
        saved.saveMapsSettings();
    }
    TileView loaded;
    loaded.loadMapsSettings();
    TileViewPrivate *d = privateOf(loaded);
    QCOMPARE(namesOf(loaded), names);
    QCOMPARE(d->current->name, names.at(current));
    QCOMPARE(d->servers.at(0)->dir, QStringLiteral("/cache/0"));
    QCOMPARE(d->servers.at(0)->url, QStringLiteral("http://127.0.0.1:1/%1/%2/%3.png"));
    // Only rows with at least three servers have a bing server to check.
    if (names.size() > 2)
        QVERIFY(d->servers.at(2)->bing);
    QCOMPARE(d->antialiasing, antialiasing);
    // The antialiasing setting turns on both Antialiasing and SmoothPixmapTransform.
    QCOMPARE(bool(loaded.renderHints() & QPainter::Antialiasing), antialiasing);
    QCOMPARE(bool(loaded.renderHints() & QPainter::SmoothPixmapTransform), antialiasing);
    QCOMPARE(loaded.opacity(), 0.3);
}

void TestMapSettings::opacity_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<double>("opacity");

    QTest::newRow("number") << QByteArray("0.25") << 0.25;
    // A stored 7 is clamped to 1.0. Text that does not convert and a missing key both give 0.5.
    QTest::newRow("clamped") << QByteArray("7") << 1.0;
    QTest::newRow("unconvertible") << QByteArray("opaque") << 0.5;
    QTest::newRow("missing") << QByteArray() << 0.5;
}

void TestMapSettings::opacity()
{
    QFETCH(QByteArray, stored);
    QFETCH(double, opacity);

    // An empty value means no opacity key at all, only the section header.
    writeIni(stored.isEmpty() ? QByteArray("[Map]\n") : "[Map]\nopacity=" + stored + "\n");
    TileView view;
    view.loadMapsSettings();
    QCOMPARE(view.opacity(), opacity);
}

QTEST_MAIN(TestMapSettings)
#include "tst_mapsettings.moc"
