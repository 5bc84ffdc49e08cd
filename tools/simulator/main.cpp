// tavrix-sim: a traffic-control server with simulated traffic light controllers.

#include "SimulatorServer.h"

#include <TavrixLink/Protocols_p.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using TavrixSim::SimulatorConfig;

namespace {

// Empty parts are skipped, so "1,,3" gives 1 and 3, and an empty text gives no ids with ok true. A
// part that does not parse appends 0 and clears *ok, but parsing goes on.
QList<quint32> parseIds(const QString &text, bool *ok)
{
    QList<quint32> ids;
    *ok = true;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool partOk = false;
        ids.append(part.trimmed().toUInt(&partOk));
        *ok = *ok && partOk;
    }
    return ids;
}

// "Tavrix:GET_STAT,SET_PHASE": the allowed commands of one protocol.
bool addAllowedCommands(const QString &text, SimulatorConfig &config)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const QString name = text.left(colon);
    bool isNumber = false;
    // Base 0 accepts decimal or "0x"-prefixed hex numbers; anything else must be the protocol's
    // name.
    int protocol = int(name.toUInt(&isNumber, 0));
    if (!isNumber) {
        // The library's name table is not exported; the simulator knows the controller protocol by name.
        if (name != QLatin1String("Tavrix"))
            return false;
        protocol = Tavrix::ProtocolId::Tavrix;
    }
    // An empty list after the colon, as in "Tavrix:", stores an empty list for that protocol.
    config.allowedCommands.insert(protocol, text.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts));
    return true;
}

bool addUser(const QString &text, SimulatorConfig &config)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    // A colon at position 0 means an empty name and is rejected; only the first colon splits, so
    // the password may be empty or contain colons.
    if (colon <= 0)
        return false;
    config.users.append({ text.left(colon), text.mid(colon + 1) });
    return true;
}

void fail(const QString &message)
{
    QTextStream(stderr) << "tavrix-sim: " << message << Qt::endl;
    // Exit code 2 marks bad arguments, apart from main's 1 for a failure to listen.
    std::exit(2);
}

SimulatorConfig configFromArguments(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Traffic-control server with simulated controllers."));
    parser.addHelpOption();
    const QCommandLineOption address({ QStringLiteral("a"), QStringLiteral("address") },
        QStringLiteral("Listen address (default 127.0.0.1)."), QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port({ QStringLiteral("p"), QStringLiteral("port") },
        QStringLiteral("TCP port (default 9998); 0 picks a free one."), QStringLiteral("port"), QStringLiteral("9998"));
    const QCommandLineOption controllers({ QStringLiteral("c"), QStringLiteral("controllers") },
        QStringLiteral("Number of controllers, with ids 1..n (default 1)."), QStringLiteral("count"));
    const QCommandLineOption ids(
        QStringLiteral("ids"), QStringLiteral("Controller ids, comma-separated."), QStringLiteral("ids"));
    const QCommandLineOption phases(QStringLiteral("phases"), QStringLiteral("Phases per cycle (default 4)."),
        QStringLiteral("count"), QStringLiteral("4"));
    const QCommandLineOption phaseTime(QStringLiteral("phase-time"),
        QStringLiteral("Duration of a phase in ms (default 10000)."), QStringLiteral("ms"), QStringLiteral("10000"));
    const QCommandLineOption allowed(QStringLiteral("allowed"),
        QStringLiteral("Allowed commands of a protocol, e.g. Tavrix:GET_STAT,SET_PHASE. "
                       "Repeatable; a protocol without a list allows everything."),
        QStringLiteral("protocol:commands"));
    const QCommandLineOption user(QStringLiteral("user"),
        QStringLiteral("A user as name:password; repeatable. With users, clients log in."),
        QStringLiteral("name:password"));
    const QCommandLineOption group(QStringLiteral("group"), QStringLiteral("SRP group id (default 2048)."),
        QStringLiteral("id"), QStringLiteral("2048"));
    parser.addOptions({ address, port, controllers, ids, phases, phaseTime, allowed, user, group });
    // process() handles --help and unknown options itself and exits the program in those cases.
    parser.process(app);

    SimulatorConfig config;
    if (!config.address.setAddress(parser.value(address)))
        fail(QStringLiteral("invalid address %1").arg(parser.value(address)));
    bool ok = false;
    config.port = parser.value(port).toUShort(&ok);
    if (!ok)
        fail(QStringLiteral("invalid port %1").arg(parser.value(port)));
    // --ids wins over --controllers when both are given; with neither, controllerIds keeps the
    // default of SimulatorConfig.
    if (parser.isSet(ids)) {
        config.controllerIds = parseIds(parser.value(ids), &ok);
        if (!ok)
            fail(QStringLiteral("invalid controller ids %1").arg(parser.value(ids)));
    } else if (parser.isSet(controllers)) {
        // A count of 0 is accepted and leaves the server with no controllers.
        const int count = parser.value(controllers).toInt(&ok);
        if (!ok || count < 0)
            fail(QStringLiteral("invalid controller count %1").arg(parser.value(controllers)));
        config.controllerIds.clear();
        for (int id = 1; id <= count; ++id)
            config.controllerIds.append(quint32(id));
    }
    config.phaseCount = parser.value(phases).toInt(&ok);
    if (!ok || config.phaseCount < 1)
        fail(QStringLiteral("invalid phase count %1").arg(parser.value(phases)));
    config.phaseDurationMsec = parser.value(phaseTime).toInt(&ok);
    if (!ok || config.phaseDurationMsec < 1)
        fail(QStringLiteral("invalid phase time %1").arg(parser.value(phaseTime)));
    for (const QString &entry : parser.values(allowed)) {
        if (!addAllowedCommands(entry, config))
            fail(QStringLiteral("invalid allowed commands %1").arg(entry));
    }
    for (const QString &entry : parser.values(user)) {
        if (!addUser(entry, config))
            fail(QStringLiteral("invalid user %1 (expected name:password)").arg(entry.section(QLatin1Char(':'), 0, 0)));
    }
    config.groupId = parser.value(group);
    // A temporary SrpServer only checks that OpenSSL knows the group, so an unknown id fails here
    // and not at a client's login.
    if (!TavrixSim::SrpServer(config.groupId.toLatin1()).isValid())
        fail(QStringLiteral("unknown SRP group %1").arg(config.groupId));
    return config;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrix-sim"));
    // configFromArguments() may end the process before the server exists.
    TavrixSim::SimulatorServer server(configFromArguments(app));
    if (!server.start()) {
        QTextStream(stderr) << "tavrix-sim: cannot listen: " << server.errorString() << Qt::endl;
        return 1;
    }
    // The first line is the port, so that a script that asked for port 0 can read it.
    std::printf("%u\n", unsigned(server.serverPort()));
    // Stdout to a pipe is block-buffered; without the flush a reading script would wait for the
    // port until more output filled the buffer.
    std::fflush(stdout);
    // Clients are accepted and served only while the event loop runs; exec() returns when the
    // application quits.
    return app.exec();
}
