// The demo operator workstation: the traffic-control server simulator, a tile
// server for the demo city and the workstation window, all in one process
// and all on 127.0.0.1.

#include "CityMap.h"
#include "ControlRoom.h"
#include "DemoTileServer.h"
#include "DemoTour.h"
#include "StreetMapRenderer.h"
#include "Workstation.h"

#include <SimulatorServer.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

namespace {

// The user the embedded server knows, and the workstation logs in as.
const char DemoUser[] = "operator";
// This password, together with DemoUser, is both the one account the embedded simulator accepts
// and what the control room logs in with.
const char DemoPassword[] = "tavrix-demo";
// This value is the phase length used when --phase-time is absent, and the help text shows it too.
constexpr int DefaultPhaseMsec = 8000;

// Each field keeps its default unless its option is given. parseOptions always fills cacheDir,
// with either the given folder or the default one.
struct Options
{
    QString cityFile = QStringLiteral(":/city.json");
    QString cacheDir;
    QString outputDir = QStringLiteral(".");
    int tourSeconds = 0; // 0: no tour, the operator drives
    int phaseMsec = DefaultPhaseMsec;
};

// The message goes to standard error with the program's name in front, and the process exits with
// status 2. Because the function is [[noreturn]], callers can use it where they would otherwise
// return a value.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "tavrix-workstation: %s\n", qUtf8Printable(message));
    std::exit(2);
}

// Times beyond a day make no sense for a demo, and would overflow the millisecond timers.
constexpr int MaxTourSeconds = 24 * 3600;
// This cap equals one hour.
constexpr int MaxPhaseMsec = 3600 * 1000;

// Accepts only whole numbers from 1 up to maximum; text that is not a number fails the conversion.
// For example, --tour 0 or --tour 86401 ends the program with "--tour needs a number from 1 to
// 86400".
int numberUpTo(const QCommandLineParser &parser, const QCommandLineOption &option, int maximum)
{
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value <= 0 || value > maximum)
        fail(QStringLiteral("--%1 needs a number from 1 to %2").arg(option.names().constFirst()).arg(maximum));
    return value;
}

// QCommandLineParser::process handles --help and unknown options itself and exits in those cases.
// An option that is not set leaves its default in place.
Options parseOptions(const QApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Demo operator workstation with an embedded traffic-control server and tile server."));
    parser.addHelpOption();
    const QCommandLineOption tour(QStringLiteral("tour"),
        QStringLiteral("Run the scripted tour for <seconds>, save the images and quit."), QStringLiteral("seconds"));
    const QCommandLineOption output(QStringLiteral("output"),
        QStringLiteral("Folder for the tour's images (default: the current folder)."), QStringLiteral("dir"));
    const QCommandLineOption cache(QStringLiteral("cache"),
        QStringLiteral("Folder of the map tile cache (default: the user's cache folder)."), QStringLiteral("dir"));
    const QCommandLineOption phase(QStringLiteral("phase-time"),
        QStringLiteral("Duration of a simulated phase in ms (default %1).").arg(DefaultPhaseMsec), QStringLiteral("ms"));
    const QCommandLineOption city(QStringLiteral("city"),
        QStringLiteral("The city data file (default: the built-in demo city)."), QStringLiteral("file"));
    parser.addOptions({ tour, output, cache, phase, city });
    parser.process(app);

    Options options;
    if (parser.isSet(tour))
        options.tourSeconds = numberUpTo(parser, tour, MaxTourSeconds);
    if (parser.isSet(phase))
        options.phaseMsec = numberUpTo(parser, phase, MaxPhaseMsec);
    if (parser.isSet(output))
        options.outputDir = parser.value(output);
    if (parser.isSet(city))
        options.cityFile = parser.value(city);
    // The cache path is made absolute. Without --cache it becomes the user's cache location
    // followed by "/tiles".
    options.cacheDir = QDir(parser.isSet(cache)
        ? parser.value(cache)
        : QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tiles")).absolutePath();
    return options;
}

TavrixSim::SimulatorConfig simulatorConfig(const CityMap &city, int phaseMsec)
{
    TavrixSim::SimulatorConfig config;
    config.address = QHostAddress::LocalHost;
    // Port 0 lets the system choose a free port, which is read back later with serverPort().
    config.port = 0;
    config.controllerIds = city.controllerIds();
    config.phaseCount = 4;
    config.phaseDurationMsec = phaseMsec;
    config.users = { { QString::fromLatin1(DemoUser), QString::fromLatin1(DemoPassword) } };
    return config;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavrix"));
    QApplication::setApplicationName(QStringLiteral("tavrix-workstation"));
    // Parsing needs the QApplication to exist first, so this line must come after it.
    const Options options = parseOptions(app);
    // Everything the demo talks to is on this machine; no proxy may route it elsewhere.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);

    CityMap city;
    QString error;
    if (!city.load(options.cityFile, &error))
        fail(error);

    // The simulator must be listening before room.start, because only then is its port known.
    TavrixSim::SimulatorServer simulator(simulatorConfig(city, options.phaseMsec));
    if (!simulator.start())
        fail(QStringLiteral("the simulator cannot listen: %1").arg(simulator.errorString()));

    const StreetMapRenderer renderer(city);
    // The tiles change only when the program or its data does.
    const QDateTime tilesChanged = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    DemoTileServer tileServer(renderer, StreetMapRenderer::MinLevel, StreetMapRenderer::MaxLevel, tilesChanged);
    if (!tileServer.listen())
        fail(QStringLiteral("the tile server cannot listen"));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(options.cacheDir))
        fail(QStringLiteral("cannot create the tile cache %1").arg(options.cacheDir));

    ControlRoom room;
    Workstation window(city, room);
    window.setTileServer(tileServer.urlTemplate(), options.cacheDir);
    window.log(QStringLiteral("Simulator on 127.0.0.1:%1 with %2 controllers; tiles from %3, cached in %4")
                   .arg(simulator.serverPort())
                   .arg(city.intersections().size())
                   .arg(tileServer.urlTemplate(), QDir::toNativeSeparators(options.cacheDir)));
    window.show();
    // The control room connects only after the window is shown, so the window's log can show what
    // it reports.
    room.start(simulator.serverPort(), QString::fromLatin1(DemoUser), QString::fromLatin1(DemoPassword));

    // The unique_ptr keeps the tour alive for the whole event loop and destroys it after exec
    // returns.
    std::unique_ptr<DemoTour> tour;
    if (options.tourSeconds > 0) {
        tour = std::make_unique<DemoTour>(window, room, options.tourSeconds, QDir(options.outputDir));
        tour->start();
    }
    const int status = app.exec();
    // These counts are printed after the event loop has ended.
    std::printf("Tile server: %d tiles sent, %d not modified\n", tileServer.answerCount(200), tileServer.answerCount(304));
    return status;
}
