// The connection's interface, and whole conversations with the simulated
// traffic-control server.

#include <SimulatedController.h>
#include <SimulatorServer.h>

#include <TavrixLink/Connection.h>
#include <TavrixLink/ConnectionPrivate_p.h>

#include <QHostInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using Tavrix::Connection;
using Tavrix::Command::Message;
using TavrixSim::SimulatedController;
using TavrixSim::SimulatorConfig;
using TavrixSim::SimulatorServer;

namespace {

// Protocol numbers as the connection takes them; the simulator lists its devices only under
// TavrixProtocol, so NorvikProtocol has none.
constexpr int TavrixProtocol = 0x03051967;
constexpr int NorvikProtocol = 0x29111992;
// Status of a reply whose command the controller carried out; the failing rows below expect other
// statuses.
constexpr quint32 ControllerOk = 0x1200;

// Connection::message is overloaded (Message and QVariantMap forms), so qOverload picks the
// Message form for QSignalSpy and connect.
auto recordSignal = qOverload<const Message &>(&Connection::message);

// Port 0 lets the system choose a free port, which tests read back with serverPort(); controllers
// 11, 12 and 13 are simulated.
SimulatorConfig simulatorConfig()
{
    SimulatorConfig config;
    config.port = 0;
    config.controllerIds = { 11, 12, 13 };
    config.phaseDurationMsec = 60000; // phases change only when a test says so
    return config;
}

// No bound is checked, so the caller must keep offset + 4 within the array.
quint32 uint32At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// The reply body: time stamp, status, command code, then 32-bit parameters.
struct Reply
{
    // A body under 16 bytes leaves status and code at 0 with no parameters, so a missing reply
    // compares as a failure. The first 8 bytes, the time stamp, are skipped, and parameters are
    // read four bytes at a time with any trailing partial word ignored: a 90-byte body gives (90 -
    // 16) / 4 = 18 parameters, with 2 bytes left over.
    explicit Reply(const Message &message)
    {
        const QByteArray body = message.data.toByteArray();
        if (body.size() < 16)
            return;
        status = uint32At(body, 8);
        code = uint32At(body, 12);
        for (int offset = 16; offset + 4 <= body.size(); offset += 4)
            parameters.append(uint32At(body, offset));
    }
    quint32 status = 0;
    quint32 code = 0;
    QList<quint32> parameters;
};

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

private:
    // Starts \a connection against \a server and waits until it is ready.
    void startReady(Connection &connection, SimulatorServer &server);
    // Sends a request and returns the message that answers it.
    Message exchange(Connection &connection, int remoteId, const QVariant &command, const QVariant &param,
        int protocol = TavrixProtocol);

private slots:
    void metaObjectInterface();
    void stateStrings_data();
    void stateStrings();
    void idAndDescription();
    void settings_data();
    void settings();
    void conversationWithSimulator();
    void controllerCommands_data();
    void controllerCommands();
    void refusedRequests_data();
    void refusedRequests();
    void allowedCommandsFromSimulator();
    void eventsFollowTheMask();
    void simulatorAnswersPings();
};

// QVERIFY returns only from this helper, so each caller checks QTest::currentTestFailed()
// afterwards. The ready state alone is not enough, because device lists arrive after it, so the
// helper also waits until every simulated controller is listed.
void TestConnection::startReady(Connection &connection, SimulatorServer &server)
{
    QVERIFY(server.start());
    connection.setRemoteHost(QStringLiteral("127.0.0.1"));
    connection.setRemotePort(server.serverPort());
    QVERIFY(connection.start());
    QTRY_COMPARE(connection.state(), Connection::ReadyState);
    for (SimulatedController *controller : server.controllers())
        QTRY_VERIFY(connection.contains(TavrixProtocol, int(controller->id())));
}

// Returns a default Message, with id 0, when request() gives a negative number or no answer
// arrives within ten waits of up to a second each. The spy exists before the request, so an early
// answer is not missed. Records with id 0 are events, not answers, and are skipped even when their
// number matches.
Message TestConnection::exchange(
    Connection &connection, int remoteId, const QVariant &command, const QVariant &param, int protocol)
{
    QSignalSpy records(&connection, recordSignal);
    const int number = connection.request(protocol, remoteId, command, param);
    if (number < 0)
        return {};
    // Each pass rescans every record so far, because wait() returns on any new record, not only
    // the wanted one.
    for (int attempt = 0; attempt < 10; ++attempt) {
        for (const QList<QVariant> &arguments : qAsConst(records)) {
            const Message message = arguments.at(0).value<Message>();
            if (int(message.number) == number && message.id != 0)
                return message;
        }
        records.wait(1000);
    }
    return {};
}

void TestConnection::metaObjectInterface()
{
    Connection connection;
    const QMetaObject *meta = connection.metaObject();
    QCOMPARE(meta->className(), "Tavrix::Connection");
    QCOMPARE(meta->superClass()->className(), "Tavrix::BaseObject");
    // Compared in order, this fixes the declared order of Connection's own signals, slots and
    // invokable methods after those of BaseObject.
    const QList<QByteArray> expected {
        "message(Tavrix::Command::Message)",
        "message(QVariantMap)", // how moc spells the map of a QString to a QVariant
        "stateChanged(Tavrix::Connection::State)",
        "allowedCommandsChanged(QString)",
        "socketError(QAbstractSocket::SocketError)",
        "request(const Request*)",
        "refreshAllowedCommands(QVariant)",
        "refreshDeviceList()",
        "start()",
        "stop()",
        "contains(int,int)",
        "commandAvailable(QVariant,QString)",
        "getAllowedCommands(QVariant)",
        "stateString(State)",
        "authenticate(const QString*,const QString*)",
        "authenticate(const QString*)",
        "authenticate()",
    };
    QList<QByteArray> signatures;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        signatures.append(meta->method(i).methodSignature());
    QCOMPARE(signatures, expected);

    // The names must appear in this declared order, directly after BaseObject's two properties.
    const QList<QByteArray> properties { "state", "remoteHost", "remotePort", "userName" };
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), properties.size());
    for (int i = 0; i < properties.size(); ++i)
        QCOMPARE(meta->property(meta->propertyOffset() + i).name(), properties.at(i).constData());
    // state and userName are read-only from the meta-object, while remotePort can be written.
    QVERIFY(!meta->property(meta->indexOfProperty("state")).isWritable());
    QVERIFY(meta->property(meta->indexOfProperty("remotePort")).isWritable());
    QVERIFY(!meta->property(meta->indexOfProperty("userName")).isWritable());
    // The numeric value of ReadyState is part of the interface checked here.
    QCOMPARE(QMetaEnum::fromType<Connection::State>().keyToValue("ReadyState"), 4);
    // Message and SocketError must be registered meta types for signals that carry them to be
    // spied on or queued.
    QVERIFY(QMetaType::type("Tavrix::Command::Message") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("QAbstractSocket::SocketError") != QMetaType::UnknownType);

    // The engine is the socket, with its two slots of its own.
    const QMetaObject *engine = Connection::Private::get(&connection)->metaObject();
    QCOMPARE(engine->className(), "Tavrix::Connection::Private");
    QCOMPARE(engine->superClass(), &QTcpSocket::staticMetaObject);
    // The engine derives directly from QTcpSocket and declares exactly two methods of its own, in
    // this order.
    QCOMPARE(engine->methodCount() - engine->methodOffset(), 2);
    QCOMPARE(engine->method(engine->methodOffset()).methodSignature(), QByteArray("stateChanged()"));
    QCOMPARE(engine->method(engine->methodOffset() + 1).methodSignature(), QByteArray("onReadyRead()"));
}

void TestConnection::stateStrings_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    // UnknownState, UserDefinedState and the out-of-range value 57 all fall back to this same
    // text.
    const QString unknown = QStringLiteral("Connection in an unknown state");
    QTest::newRow("unknown") << int(Connection::UnknownState) << unknown;
    QTest::newRow("unconnected") << int(Connection::UnconnectedState) << "Not connected";
    QTest::newRow("auth error") << int(Connection::AuthErrorState) << "Authentication error";
    QTest::newRow("auth required") << int(Connection::AuthRequiredState) << "Authentication required";
    QTest::newRow("connecting") << int(Connection::ConnectingState) << "Connecting...";
    QTest::newRow("connected") << int(Connection::ConnectedState) << "Connected";
    QTest::newRow("identification") << int(Connection::IdentificationState) << "Identification...";
    QTest::newRow("authentication") << int(Connection::AuthenticationState) << "Authentication...";
    QTest::newRow("ready") << int(Connection::ReadyState) << "Ready";
    QTest::newRow("user defined") << int(Connection::UserDefinedState) << unknown;
    QTest::newRow("not in the table") << 57 << unknown;
}

void TestConnection::stateStrings()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    // A const connection checks that stateString can be called on a const object.
    const Connection connection;
    QCOMPARE(connection.stateString(Connection::State(state)), text);
    using State = Connection::State; // the argument type as the meta-object spells it
    QString invoked;
    // invokeMethod takes a non-const object, hence the const_cast; the call checks that
    // stateString, reached through the meta-object, gives the same text.
    QVERIFY(QMetaObject::invokeMethod(const_cast<Connection *>(&connection), "stateString",
        Q_RETURN_ARG(QString, invoked), Q_ARG(State, State(state))));
    QCOMPARE(invoked, text);
}

void TestConnection::idAndDescription()
{
    Connection connection;
    QCOMPARE(connection.state(), Connection::UnconnectedState);
    connection.setId(5);
    QVERIFY(connection.setProperty("id", 6));
    // Neither setId nor a write to the id property changes the connection's id, which stays 0.
    QCOMPARE(connection.id(), 0);
    connection.setRemoteHost(QStringLiteral("server.example"));
    connection.setRemotePort(9998);
    connection.setDescription(QStringLiteral("mine"));
    static_cast<Tavrix::BaseObject &>(connection).setDescription(QStringLiteral("mine"));
    // Both setDescription calls, direct and through the base class, are ignored: the description
    // is built from host and port, so server.example and 9998 give this text.
    QCOMPARE(connection.description(), QStringLiteral("Tavrix connection interface. server.example:9998"));
    QCOMPARE(connection.property("description").toString(), connection.description());
}

void TestConnection::settings_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("both keys") << QVariantMap { { "ServerName", "tcs.local" }, { "ServerPort", 10001 } } << QString()
                               << "tcs.local" << 10001;
    // Without the keys, the host falls back to the local host name and the port to 9998.
    QTest::newRow("no keys") << QVariantMap() << QString() << QHostInfo::localHostName() << 9998;
    // The connection reads its keys relative to the settings' current group, so keys stored under
    // Server are found once beginGroup is called.
    QTest::newRow("keys in the caller's group")
        << QVariantMap { { "Server/ServerName", "a" }, { "Server/ServerPort", 7 } } << "Server"
        << "a" << 7;
}

void TestConnection::settings()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, group);
    QFETCH(QString, host);
    QFETCH(int, port);
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("host.ini")), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    if (!group.isEmpty())
        settings.beginGroup(group);
    QObject parent;
    const Connection connection(&parent, &settings);
    QCOMPARE(connection.parent(), &parent);
    QCOMPARE(connection.remoteHost(), host);
    QCOMPARE(int(connection.remotePort()), port);

    // A connection built without settings has an empty host and port 0.
    const Connection bare;
    QVERIFY(bare.remoteHost().isEmpty());
    QCOMPARE(bare.remotePort(), quint16(0));
}

void TestConnection::conversationWithSimulator()
{
    // A full run against the simulator. Settings give the host and port, and states pass
    // Connecting, Connected and Ready in that order. The device list holds 11 to 13 under
    // TavrixProtocol only, GET_STAT is answered, and stopping the server drops both the state and
    // the lists.
    SimulatorServer server(simulatorConfig());
    QVERIFY(server.start());
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("host.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("ServerName"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("ServerPort"), server.serverPort());
    Connection connection(nullptr, &settings);
    QSignalSpy states(&connection, &Connection::stateChanged);
    QVERIFY(connection.start());
    QTRY_COMPARE(connection.state(), Connection::ReadyState);
    QTRY_VERIFY(connection.contains(TavrixProtocol, 13));
    QVERIFY(connection.contains(TavrixProtocol, 11));
    QVERIFY(!connection.contains(TavrixProtocol, 14));
    QVERIFY(!connection.contains(NorvikProtocol, 11));
    QCOMPARE(states.at(0).at(0).value<Connection::State>(), Connection::ConnectingState);
    QCOMPARE(states.at(1).at(0).value<Connection::State>(), Connection::ConnectedState);
    QCOMPARE(states.at(2).at(0).value<Connection::State>(), Connection::ReadyState);

    const Message reply = exchange(connection, 12, QStringLiteral("GET_STAT"), QVariant());
    // An answer to a request has id 1; refused requests come back with the error number as their
    // id instead.
    QCOMPARE(uint(reply.id), 1u);
    QCOMPARE(int(reply.remoteId), 12);
    QCOMPARE(int(reply.protocol), TavrixProtocol);
    const Reply body(reply);
    QCOMPARE(body.status, ControllerOk);
    QCOMPARE(body.code, 0x1100u);
    // GET_STAT carries 18 parameters: index 9 is the current phase, and the tests below read index
    // 5 as the control source, 7 as the program and 13 as the mode.
    QCOMPARE(body.parameters.size(), 18);
    QCOMPARE(body.parameters.at(9), server.controller(12)->phase());

    states.clear();
    server.stop();
    QTRY_COMPARE(connection.state(), Connection::UnconnectedState);
    // A single change: from Ready straight to Unconnected.
    QCOMPARE(states.count(), 1);
    QVERIFY(!connection.contains(TavrixProtocol, 11));
    QVERIFY(connection.getAllowedCommands(QStringLiteral("Tavrix")).isEmpty());
}

void TestConnection::controllerCommands_data()
{
    // Each row gives a command, its parameter and the expected reply status, then the state that
    // GET_STAT reports afterwards. Rows whose command fails expect the controller's starting state
    // of phase 1, program 1, normal mode and local control.
    QTest::addColumn<QVariant>("command");
    QTest::addColumn<QVariant>("param");
    QTest::addColumn<uint>("status");
    QTest::addColumn<uint>("phase");
    QTest::addColumn<uint>("program");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("source");

    const QVariant none;
    const uint local = SimulatedController::LocalControl;
    const uint server = SimulatedController::ServerControl;
    const uint normal = SimulatedController::NormalMode;
    QTest::newRow("SET_PHASE") << QVariant(QStringLiteral("SET_PHASE")) << QVariant(3) << 0x1200u << 3u << 1u << normal
                               << server;
    // A command may be given by its number instead of its name, and a parameter as raw
    // little-endian bytes instead of an integer; here the bytes carry phase 2.
    QTest::newRow("SET_PHASE as 4 bytes")
        << QVariant(0x1001) << QVariant(QByteArray("\x02\0\0\0", 4)) << 0x1200u << 2u << 1u << normal << server;
    QTest::newRow("SET_PHASE out of range")
        << QVariant(0x1001) << QVariant(9) << 0x1209u << 1u << 1u << normal << local;
    QTest::newRow("SET_PHASE without phase") << QVariant(0x1001) << none << 0x1207u << 1u << 1u << normal << local;
    // The lowercase name shows that command names are matched regardless of case.
    QTest::newRow("SET_PROG") << QVariant(QStringLiteral("set_prog")) << QVariant(5) << 0x1200u << 1u << 5u << normal
                              << server;
    QTest::newRow("SET_YF") << QVariant(QStringLiteral("SET_YF")) << none << 0x1200u << 1u << 1u
                            << uint(SimulatedController::YellowFlashingMode) << server;
    QTest::newRow("SET_OS") << QVariant(QStringLiteral("SET_OS")) << none << 0x1200u << 1u << 1u
                            << uint(SimulatedController::LightsOffMode) << server;
    QTest::newRow("SET_LOCAL") << QVariant(QStringLiteral("SET_LOCAL")) << none << 0x1200u << 1u << 1u << normal
                               << local;
    QTest::newRow("command the simulation does not carry out")
        << QVariant(QStringLiteral("GET_JRNL")) << QVariant(1) << 0x120Bu << 1u << 1u << normal << local;
}

void TestConnection::controllerCommands()
{
    QFETCH(QVariant, command);
    QFETCH(QVariant, param);
    QFETCH(uint, status);
    QFETCH(uint, phase);
    QFETCH(uint, program);
    QFETCH(uint, mode);
    QFETCH(uint, source);
    // A new simulator for each row, so every row starts from the controller's starting state.
    SimulatorServer server(simulatorConfig());
    Connection connection;
    startReady(connection, server);
    if (QTest::currentTestFailed())
        return;
    const Message reply = exchange(connection, 11, command, param);
    QCOMPARE(uint(reply.id), 1u);
    QCOMPARE(Reply(reply).status, status);

    const Reply stat(exchange(connection, 11, QStringLiteral("GET_STAT"), QVariant()));
    QCOMPARE(stat.parameters.size(), 18);
    QCOMPARE(stat.parameters.at(5), source);
    QCOMPARE(stat.parameters.at(7), program);
    QCOMPARE(stat.parameters.at(9), phase);
    QCOMPARE(stat.parameters.at(13), mode);
}

void TestConnection::refusedRequests_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("remoteId");
    QTest::addColumn<QVariant>("command");
    QTest::addColumn<uint>("error");
    // A refusal is a message whose id is the error number; the test checks that it echoes the
    // requested remote id and protocol.
    QTest::newRow("unknown command") << TavrixProtocol << 11 << QVariant(0x1010) << 5u;
    QTest::newRow("unknown device") << TavrixProtocol << 99 << QVariant(0x1100) << 7u;
    QTest::newRow("command not allowed") << TavrixProtocol << 11 << QVariant(0x1001) << 17u;
    QTest::newRow("protocol without devices") << NorvikProtocol << 11 << QVariant(0x1100) << 6u;
}

void TestConnection::refusedRequests()
{
    QFETCH(int, protocol);
    QFETCH(int, remoteId);
    QFETCH(QVariant, command);
    QFETCH(uint, error);
    SimulatorConfig config = simulatorConfig();
    // Only GET_STAT is allowed, so the SET_PHASE code 0x1001 is refused as not allowed.
    config.allowedCommands.insert(TavrixProtocol, { QStringLiteral("GET_STAT") });
    SimulatorServer server(config);
    Connection connection;
    startReady(connection, server);
    if (QTest::currentTestFailed())
        return;
    const Message answer = exchange(connection, remoteId, command, QVariant(1), protocol);
    QCOMPARE(uint(answer.id), error);
    QCOMPARE(int(answer.remoteId), remoteId);
    QCOMPARE(int(answer.protocol), protocol);
}

void TestConnection::allowedCommandsFromSimulator()
{
    SimulatorConfig config = simulatorConfig();
    // The name with a comma checks that each entry comes back as one whole name.
    const QStringList allowed { QStringLiteral("GET_STAT"), QStringLiteral("SET_PHASE"), QStringLiteral("A,B") };
    config.allowedCommands.insert(TavrixProtocol, allowed);
    SimulatorServer server(config);
    Connection connection;
    startReady(connection, server);
    if (QTest::currentTestFailed())
        return;
    QSignalSpy changes(&connection, &Connection::allowedCommandsChanged);
    connection.refreshAllowedCommands(QStringLiteral("Tavrix"));
    QVERIFY(changes.wait());
    // The signal names the protocol as text, even when the refresh asked for it by number, as the
    // Norvik case below shows.
    QCOMPARE(changes.at(0).at(0).toString(), QStringLiteral("Tavrix"));
    QCOMPARE(connection.getAllowedCommands(QStringLiteral("Tavrix")), allowed);
    // commandAvailable takes the protocol by name or by number and matches command names
    // regardless of case.
    QVERIFY(connection.commandAvailable(QStringLiteral("Tavrix"), QStringLiteral("set_phase")));
    QVERIFY(!connection.commandAvailable(TavrixProtocol, QStringLiteral("SET_YF")));

    connection.refreshAllowedCommands(NorvikProtocol); // nothing configured: an empty list
    QVERIFY(changes.wait());
    QCOMPARE(changes.at(1).at(0).toString(), QStringLiteral("Norvik"));
    QVERIFY(connection.getAllowedCommands(NorvikProtocol).isEmpty());
}

void TestConnection::eventsFollowTheMask()
{
    SimulatorServer server(simulatorConfig());
    Connection connection;
    startReady(connection, server);
    if (QTest::currentTestFailed())
        return;
    // An event body has a 12-byte head with the event kind at offset 8. The state event carries
    // five words, the second being the control source, and the first word of the phase event is
    // the new phase.
    QSignalSpy records(&connection, recordSignal);
    exchange(connection, 12, QStringLiteral("SET_PHASE"), 2); // the mask is 0: no events
    // Events are enabled per controller, so this mask affects controller 11 only.
    const quint32 mask = (1u << SimulatedController::StateEvent) | (1u << SimulatedController::PhaseEvent);
    exchange(connection, 11, QStringLiteral("SET_EVENT"), mask);
    // Drops the answers and anything recorded so far, so only what the last SET_PHASE causes is
    // counted.
    records.clear();
    exchange(connection, 11, QStringLiteral("SET_PHASE"), 3);

    QList<QByteArray> events;
    for (const QList<QVariant> &arguments : qAsConst(records)) {
        const Message message = arguments.at(0).value<Message>();
        if (message.id == 0) {
            QCOMPARE(int(message.remoteId), 11);
            events.append(message.data.toByteArray());
        }
    }
    QCOMPARE(events.size(), 2); // the state changed (server control), then the phase
    QCOMPARE(uint32At(events.at(0), 8), quint32(SimulatedController::StateEvent));
    QCOMPARE(events.at(0).size(), 12 + 5 * 4);
    QCOMPARE(uint32At(events.at(0), 12 + 4), quint32(SimulatedController::ServerControl));
    QCOMPARE(uint32At(events.at(1), 8), quint32(SimulatedController::PhaseEvent));
    QCOMPARE(uint32At(events.at(1), 12), 3u);
}

void TestConnection::simulatorAnswersPings()
{
    SimulatorServer server(simulatorConfig());
    Connection connection;
    // Set before start, this 50 ms interval applies to the whole conversation, so many silent
    // intervals pass during the wait below.
    Connection::Private::get(&connection)->setInactivityInterval(50);
    startReady(connection, server);
    if (QTest::currentTestFailed())
        return;
    // Well past four silent intervals: the server's pongs keep the connection open.
    QSignalSpy states(&connection, &Connection::stateChanged);
    // wait() returns false when no state change comes within 600 ms, which is the passing case.
    QVERIFY(!states.wait(600));
    QCOMPARE(connection.state(), Connection::ReadyState);
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
