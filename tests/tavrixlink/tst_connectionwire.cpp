// The connection against a scripted server: byte-exact frames, the receive
// path, the inactivity timer and the faults a real network produces.

#include "../common/MessageCapture.h"
#include "ScriptedServer.h"

#include <TavrixLink/Connection.h>
#include <TavrixLink/ConnectionPrivate_p.h>
#include <TavrixLink/Diagnostics.h>
#include <TavrixLink/Request.h>

#include <QtTest>

using Tavrix::Connection;
using Tavrix::Command::Message;

namespace {

// Tests the connection's wire behaviour against a scripted server. It covers the exact frame bytes
// of requests and pings, how received messages turn into Message records and maps, the states that
// control messages lead to, allowed-command lists, device lists bounded per protocol, the encoding
// and numbering of requests, the inactivity ping timer, and socket faults: refused connections,
// closes in the middle of a frame, and listeners that stop or delete the connection. Many tests
// end with syncWithServer, a ping sent after the messages under test whose pong proves the client
// has handled them, so counts can be checked without fixed waits.
constexpr quint32 TavrixProtocol = 0x03051967;
constexpr quint32 NorvikProtocol = 0x29111992;
constexpr quint32 NoNumber = 0xFFFFFFFF;

// Encoded frames compared byte for byte with server->bytes. The tests use them as the encodings of
// the 0x300 ping, the 0x301 pong, and the 0x100 and 0x101 device-list requests.
const QByteArray PingFrame = QByteArray::fromHex("1111040011040000fa110d");
const QByteArray PongFrame = QByteArray::fromHex("1111040111040000f9110d");
const QByteArray DeviceListFrame = QByteArray::fromHex("110700010000fffffffffc110d");
const QByteArray DeviceListReadyFrame = QByteArray::fromHex("110701010000fffffffffb110d");

// A 4-byte control message with no number field, like the ping 0x300 and the pong 0x301.
QByteArray controlMessage(quint32 id)
{
    return ScriptedServer::uint32(id);
}

QByteArray controlMessage(quint32 id, quint32 number)
{
    return ScriptedServer::uint32(id) + ScriptedServer::uint32(number);
}

// An unnumbered id-3 message adding a device. As the first ordinary message it also makes the
// connection ready.
QByteArray deviceAdded(quint32 remoteId, quint32 protocol = TavrixProtocol)
{
    return ScriptedServer::message(3, NoNumber, protocol, remoteId);
}

// Turns each stateChanged emission into its new state, in the order of emission.
QList<Connection::State> statesOf(const QSignalSpy &spy)
{
    QList<Connection::State> states;
    for (const QList<QVariant> &arguments : spy)
        states.append(arguments.at(0).value<Connection::State>());
    return states;
}

// The two overloads of Connection::message: the Message record and the QVariantMap built from it.
auto recordSignal = qOverload<const Message &>(&Connection::message);
auto mapSignal = qOverload<const QMap<QString, QVariant> &>(&Connection::message);

} // namespace

class TestConnectionWire : public QObject
{
    Q_OBJECT

private:
    bool connectClient();
    bool makeReady();
    bool syncWithServer();

    // Every test gets a fresh server and a connection, not yet started.
    std::unique_ptr<ScriptedServer> server;
    // A fresh server and connection for each test, created in init.
    std::unique_ptr<Connection> connection;

private slots:
    void init();
    void cleanup();
    void firstFramesAndStates();
    void pingAnswered_data();
    void pingAnswered();
    void receivedRecord_data();
    void receivedRecord();
    void messageWhileConnected_data();
    void messageWhileConnected();
    void allowedCommandsList_data();
    void allowedCommandsList();
    void commandAvailable();
    void deviceList();
    void deviceListIsBounded();
    void requestFrames_data();
    void requestFrames();
    void requestRejected_data();
    void requestRejected();
    void numberedRequests();
    void refreshAllowedCommandsFrame_data();
    void refreshAllowedCommandsFrame();
    void authenticateSendsLoginRequest();
    void authenticateBeforeConnecting();
    void silentServerGetsThreePingsThenClose();
    void refusedConnection();
    void disconnectionForgetsACutFrameButKeepsTheBound();
    void receivedMessageRestartsPingCount();
    void negativeStateKeepsSilentConnection();
    void serverClosesMidFrame();
    void twoMessagesInOneRead();
    void keptDataStaysIntact();
    void mapListenerConnectedLater();
    void garbageBetweenFrames_data();
    void garbageBetweenFrames();
    void listenerStopsConnection();
    void listenerDeletesConnection_data();
    void listenerDeletesConnection();
    void stopAndAddressChanges();
};

void TestConnectionWire::init()
{
    server = std::make_unique<ScriptedServer>();
    connection = std::make_unique<Connection>();
}

void TestConnectionWire::cleanup()
{
    // Diagnostics are a global switch and must be off again for the next test.
    Tavrix::setDiagnosticsEnabled(false);
    connection.reset();
    server.reset();
}

// Starts the connection and waits for its first device-list request.
bool TestConnectionWire::connectClient()
{
    connection->setRemoteHost(QStringLiteral("127.0.0.1"));
    connection->setRemotePort(server->port());
    if (!connection->start() || !server->waitForClient())
        return false;
    const int before = server->messages.size();
    return server->waitForMessages(before + 1) && server->messages.last() == controlMessage(0x100, NoNumber)
        && connection->state() == Connection::ConnectedState;
}

// Connects and makes the connection ready by an ordinary message (device 7 added).
bool TestConnectionWire::makeReady()
{
    if (!connectClient())
        return false;
    const int before = server->messages.size();
    server->sendMessage(deviceAdded(7));
    return server->waitForMessages(before + 1) && server->messages.last() == controlMessage(0x101, NoNumber)
        && connection->state() == Connection::ReadyState;
}

// A ping answered proves that everything sent before it has been handled.
bool TestConnectionWire::syncWithServer()
{
    // Messages the client sent before it saw the ping may still be on their
    // way: the pong is the sign, wherever it lands after them.
    const int before = server->messages.size();
    // The loop waits for one more message at a time and stops at the first 0x301. It returns false
    // only if waitForMessages times out first.
    server->sendMessage(controlMessage(0x300));
    for (int count = before + 1; server->waitForMessages(count); ++count) {
        if (server->messages.at(count - 1) == controlMessage(0x301))
            return true;
    }
    return false;
}

void TestConnectionWire::firstFramesAndStates()
{
    QSignalSpy states(connection.get(), &Connection::stateChanged);
    QVERIFY(connectClient());
    // Only the initial device-list request may be on the wire, with no other frame before or after
    // it.
    QCOMPARE(server->bytes, DeviceListFrame);
    QCOMPARE(statesOf(states), (QList<Connection::State> { Connection::ConnectingState, Connection::ConnectedState }));

    server->sendMessage(deviceAdded(7));
    QVERIFY(server->waitForMessages(2));
    QCOMPARE(server->bytes, DeviceListFrame + DeviceListReadyFrame);
    QCOMPARE(statesOf(states).last(), Connection::ReadyState);
    // Exactly three changes: Connecting, Connected, Ready.
    QCOMPARE(states.count(), 3);
}

void TestConnectionWire::pingAnswered_data()
{
    QTest::addColumn<bool>("ready");
    QTest::newRow("before the first ordinary message") << false;
    QTest::newRow("when ready") << true;
}

void TestConnectionWire::pingAnswered()
{
    QFETCH(bool, ready);
    QVERIFY(ready ? makeReady() : connectClient());
    const Connection::State before = connection->state();
    // Cleared so that only the frame of the pong is compared.
    server->bytes.clear();
    server->sendMessage(controlMessage(0x300));
    QTRY_COMPARE(server->bytes, PongFrame);
    // A ping neither readies a connected client nor changes a ready one.
    QCOMPARE(connection->state(), before); // a ping is no ordinary message
}

void TestConnectionWire::receivedRecord_data()
{
    // A received message is read field by field as far as its bytes go: id and number, then
    // protocol, then remote id, then the rest as data.
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<uint>("id");
    QTest::addColumn<uint>("number");
    QTest::addColumn<uint>("protocol");
    QTest::addColumn<uint>("remoteId");
    QTest::addColumn<QVariant>("data");

    const QByteArray id1 = ScriptedServer::uint32(1);
    const QByteArray number5 = ScriptedServer::uint32(5);
    const QByteArray protocol = ScriptedServer::uint32(TavrixProtocol);
    const QByteArray remote9 = ScriptedServer::uint32(9);
    QTest::newRow("8 bytes") << id1 + number5 << 1u << 5u << 0u << 0u << QVariant();
    QTest::newRow("12 bytes") << id1 + number5 + protocol << 1u << 5u << TavrixProtocol << 0u << QVariant();
    // Three bytes cannot form a remote id. They are dropped: the remote id stays 0 and there is no
    // data.
    QTest::newRow("15 bytes") << id1 + number5 + protocol + QByteArray(3, 'x') << 1u << 5u << TavrixProtocol << 0u
                              << QVariant();
    QTest::newRow("16 bytes") << id1 + number5 + protocol + remote9 << 1u << 5u << TavrixProtocol << 9u << QVariant();
    QTest::newRow("17 bytes") << id1 + number5 + protocol + remote9 + "z" << 1u << 5u << TavrixProtocol << 9u
                              << QVariant(QByteArray("z"));
    QTest::newRow("number -1 reads unsigned") << ScriptedServer::message(0, NoNumber, TavrixProtocol, 9, "ev") << 0u
                                              << NoNumber << TavrixProtocol << 9u << QVariant(QByteArray("ev"));
    // An id like 14 is not turned into a failure. It arrives as an ordinary record with its
    // number.
    QTest::newRow("error code passed on")
        << ScriptedServer::message(14, 3, TavrixProtocol, 9) << 14u << 3u << TavrixProtocol << 9u << QVariant();
}

void TestConnectionWire::receivedRecord()
{
    QFETCH(QByteArray, message);
    QFETCH(uint, id);
    QFETCH(uint, number);
    QFETCH(uint, protocol);
    QFETCH(uint, remoteId);
    QFETCH(QVariant, data);

    QVERIFY(makeReady());
    QSignalSpy records(connection.get(), recordSignal);
    QSignalSpy maps(connection.get(), mapSignal);
    server->sendMessage(message);
    QVERIFY(records.wait());
    QCOMPARE(records.count(), 1);
    const Message record = records.at(0).at(0).value<Message>();
    QCOMPARE(uint(record.id), id);
    QCOMPARE(uint(record.number), number);
    QCOMPARE(uint(record.protocol), protocol);
    QCOMPARE(uint(record.remoteId), remoteId);
    QCOMPARE(record.data, data);

    QCOMPARE(maps.count(), 1);
    const QVariantMap map = maps.at(0).at(0).toMap();
    // Exactly five keys, each holding the same value as the matching field of the record.
    QCOMPARE(map.size(), 5);
    QCOMPARE(map.value(QStringLiteral("id")), QVariant(id));
    QCOMPARE(map.value(QStringLiteral("number")), QVariant(number));
    QCOMPARE(map.value(QStringLiteral("protocol")), QVariant(protocol));
    QCOMPARE(map.value(QStringLiteral("remoteId")), QVariant(remoteId));
    QCOMPARE(map.value(QStringLiteral("data")), data);
}

void TestConnectionWire::messageWhileConnected_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<Connection::State>("state");
    // 2 means the device-list request plus the pong. 3 means an ordinary message also drew the
    // 0x101 request.
    QTest::addColumn<int>("clientMessages"); // all the client has sent, the pong included
    // The status in an 0x200 message: 1 asks for a login, while 0 and any other value give
    // AuthErrorState.
    QTest::newRow("login required") << controlMessage(0x200, 1) << Connection::AuthRequiredState << 2;
    QTest::newRow("login refused") << controlMessage(0x200, 0) << Connection::AuthErrorState << 2;
    QTest::newRow("other status") << controlMessage(0x200, 7) << Connection::AuthErrorState << 2;
    QTest::newRow("unexpected login packet")
        << controlMessage(0x201, 0) + "salt" << Connection::AuthenticationState << 2;
    // Two bytes are too short for an id. The message is dropped and the state stays
    // ConnectedState.
    QTest::newRow("no id") << QByteArray("\x01\x00", 2) << Connection::ConnectedState << 2;
    // An id with no full number still counts as ordinary: the client becomes ready, yet no record
    // is passed on.
    QTest::newRow("ordinary, no number") << QByteArray("\x01\x00\x00\x00\x05\x00", 6) << Connection::ReadyState << 3;
    // Control messages without a number field: 0x200 changes nothing, and 0x201 still moves to
    // AuthenticationState.
    QTest::newRow("authentication status, no number") << controlMessage(0x200) << Connection::ConnectedState << 2;
    QTest::newRow("login message, no number") << controlMessage(0x201) << Connection::AuthenticationState << 2;
}

// Control messages and short messages: the state they lead to, and silence otherwise.
void TestConnectionWire::messageWhileConnected()
{
    QFETCH(QByteArray, message);
    QFETCH(Connection::State, state);
    QFETCH(int, clientMessages);
    QVERIFY(connectClient());
    QSignalSpy records(connection.get(), recordSignal);
    server->sendMessage(message);
    QVERIFY(syncWithServer());
    QCOMPARE(connection->state(), state);
    // None of these messages reaches listeners as a record.
    QCOMPARE(records.count(), 0);
    QCOMPARE(server->messages.size(), clientMessages);
}

void TestConnectionWire::allowedCommandsList_data()
{
    // Message id 18 carries a comma-separated command list. The protocol field decides which list
    // it replaces and the name that is signalled.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<uint>("protocol");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("semicolon, empty part")
        << QByteArray("P;Q,R,,S") << TavrixProtocol << "Tavrix" << QStringList { "P,Q", "R", "S" };
    QTest::newRow("no data") << QByteArray() << TavrixProtocol << "Tavrix" << QStringList();
    // Explicit length 25, so the bytes after the zero byte are really sent and must be ignored.
    QTest::newRow("zero byte ends the text") << QByteArray("GET_STAT,SET_PHASE\0SET_YF", 25) << TavrixProtocol
                                             << "Tavrix" << QStringList { "GET_STAT", "SET_PHASE" };
    QTest::newRow("zone control") << QByteArray("A") << NorvikProtocol << "Norvik" << QStringList { "A" };
    // An unknown protocol is signalled as "Unknown", and its list is reachable only by identifier.
    QTest::newRow("unknown protocol") << QByteArray("A,B") << 0x1234u << "Unknown" << QStringList { "A", "B" };
}

void TestConnectionWire::allowedCommandsList()
{
    QFETCH(QByteArray, data);
    QFETCH(uint, protocol);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QVERIFY(makeReady());
    QSignalSpy changes(connection.get(), &Connection::allowedCommandsChanged);
    QSignalSpy records(connection.get(), recordSignal);
    server->sendMessage(ScriptedServer::message(18, NoNumber, protocol, 0, data));
    QVERIFY(changes.wait());
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toString(), name);
    QCOMPARE(connection->getAllowedCommands(protocol), expected);
    if (name != QLatin1String("Unknown"))
        QCOMPARE(connection->getAllowedCommands(name), expected);
    QVERIFY(syncWithServer());
    QCOMPARE(records.count(), 0); // the list is the connection's business only
}

void TestConnectionWire::commandAvailable()
{
    QVERIFY(makeReady());
    const QString tavrix = QStringLiteral("Tavrix");
    // Until a list arrives for a protocol, every command is allowed.
    QVERIFY(connection->commandAvailable(tavrix, QStringLiteral("GET_STAT"))); // nothing received yet
    QSignalSpy changes(connection.get(), &Connection::allowedCommandsChanged);
    server->sendMessage(ScriptedServer::message(18, NoNumber, TavrixProtocol, 0, "SET_PHASE"));
    QVERIFY(changes.wait());
    // Command names are matched regardless of case; the protocol can be given by name or by
    // identifier.
    QVERIFY(connection->commandAvailable(tavrix, QStringLiteral("set_phase")));
    QVERIFY(connection->commandAvailable(TavrixProtocol, QStringLiteral("SET_PHASE")));
    QVERIFY(!connection->commandAvailable(tavrix, QStringLiteral("GET_STAT")));
    // Norvik has no list, so any command is allowed for it.
    QVERIFY(connection->commandAvailable(QStringLiteral("Norvik"), QStringLiteral("ANY")));
    QVERIFY(connection->commandAvailable(QStringLiteral("tavrix"), QStringLiteral("GET_STAT"))); // names are exact
    QVERIFY(connection->getAllowedCommands(QStringLiteral("tavrix")).isEmpty());

    // An id-18 message with no data empties the list.
    server->sendMessage(ScriptedServer::message(18, NoNumber, TavrixProtocol, 0));
    QVERIFY(changes.wait());
    QVERIFY(connection->commandAvailable(tavrix, QStringLiteral("GET_STAT"))); // an empty list allows all
}

void TestConnectionWire::deviceList()
{
    QVERIFY(makeReady());
    QVERIFY(connection->contains(TavrixProtocol, 7));
    QSignalSpy records(connection.get(), recordSignal);
    const QByteArray removed = ScriptedServer::message(4, NoNumber, TavrixProtocol, 7);
    server->sendMessage(deviceAdded(7)); // already listed
    server->sendMessage(deviceAdded(8, NorvikProtocol));
    server->sendMessage(removed);
    server->sendMessage(removed); // no longer listed
    QVERIFY(syncWithServer());
    QCOMPARE(records.count(), 4); // all passed on
    QVERIFY(!connection->contains(TavrixProtocol, 7));
    QVERIFY(connection->contains(NorvikProtocol, 8));
    QVERIFY(!connection->contains(TavrixProtocol, 8));
    QVERIFY(!connection->contains(0x1234, 8));
}

// A server that keeps adding devices cannot grow the list without end.
void TestConnectionWire::deviceListIsBounded()
{
    // Device 7 already takes one place. Adding bound ids fills the list at 1000 + bound - 2, so
    // the last one is refused. With a bound of 4, the list would hold 7, 1000, 1001 and 1002, and
    // 1003 would be refused.
    QVERIFY(makeReady()); // device 7 listed
    const int bound = Connection::Private::MaxDevicesPerProtocol;
    int passedOn = 0;
    connect(connection.get(), recordSignal, this, [&passedOn] { ++passedOn; });
    ZedoCodec codec;
    QByteArray stream;
    for (int id = 1000; id < 1000 + bound; ++id)
        stream += codec.encode(deviceAdded(quint32(id)));
    server->sendBytes(stream);
    QVERIFY(syncWithServer());
    QCOMPARE(passedOn, bound); // every message still reaches the host
    QVERIFY(connection->contains(TavrixProtocol, 7));
    QVERIFY(connection->contains(TavrixProtocol, 1000 + bound - 2));
    QVERIFY(!connection->contains(TavrixProtocol, 1000 + bound - 1)); // one past the bound

    // Removing device 7 frees one place, so the id refused before is now accepted.
    server->sendMessage(ScriptedServer::message(4, NoNumber, TavrixProtocol, 7));
    server->sendMessage(deviceAdded(1000 + bound - 1)); // room again
    QVERIFY(syncWithServer());
    QVERIFY(connection->contains(TavrixProtocol, 1000 + bound - 1));
}

void TestConnectionWire::requestFrames_data()
{
    // Commands can be a code, a keyword in any case, or a code as decimal text: 4097 is 0x1001.
    // Integer parameters are written as little-endian 32-bit values, 64-bit ones cut to their low
    // 32 bits, byte arrays as they are, and lists one element after another.
    QTest::addColumn<QVariant>("command");
    QTest::addColumn<QVariant>("param");
    QTest::addColumn<uint>("code");
    QTest::addColumn<QByteArray>("parameters");

    QTest::newRow("code, no parameters") << QVariant(0x1100) << QVariant() << 0x1100u << QByteArray();
    QTest::newRow("keyword in lower case")
        << QVariant(QStringLiteral("set_phase")) << QVariant(3) << 0x1001u << QByteArray::fromHex("03000000");
    QTest::newRow("code as decimal text")
        << QVariant(QStringLiteral("4097")) << QVariant(3u) << 0x1001u << QByteArray::fromHex("03000000");
    QTest::newRow("code above 0x1000_0000")
        << QVariant(QStringLiteral("SET_TDTIME")) << QVariant(60) << 0x10001010u << QByteArray::fromHex("3c000000");
    QTest::newRow("negative int") << QVariant(0x1001) << QVariant(-1) << 0x1001u << QByteArray::fromHex("ffffffff");
    // 0x100000005 keeps only its low 32 bits, so 05000000 is sent.
    QTest::newRow("64-bit value in 32 bits")
        << QVariant(0x1001) << QVariant(qint64(0x100000005)) << 0x1001u << QByteArray::fromHex("05000000");
    QTest::newRow("unsigned 64-bit") << QVariant(0x1001) << QVariant(quint64(6)) << 0x1001u
                                     << QByteArray::fromHex("06000000");
    QTest::newRow("byte array as it is") << QVariant(0x1001) << QVariant(QByteArray::fromHex("0d1103")) << 0x1001u
                                         << QByteArray::fromHex("0d1103");
    QTest::newRow("list: two integers and bytes")
        << QVariant(0x1009) << QVariant(QVariantList { 1, 2u, QByteArray("ab") }) << 0x1009u
        << QByteArray::fromHex("01000000020000006162");
    QTest::newRow("empty list") << QVariant(0x1100) << QVariant(QVariantList()) << 0x1100u << QByteArray();
}

void TestConnectionWire::requestFrames()
{
    QFETCH(QVariant, command);
    QFETCH(QVariant, param);
    QFETCH(uint, code);
    QFETCH(QByteArray, parameters);
    QVERIFY(makeReady());
    // Number 42 and remote id 9 appear in the frame as they are, because request(const Request *)
    // does not number the message itself.
    const Request request(42, 9, command, param, int(TavrixProtocol));
    QVERIFY(connection->request(&request));
    // The request is the third message, after the 0x100 and 0x101 device-list requests.
    QVERIFY(server->waitForMessages(3));
    QCOMPARE(server->messages.last(), ScriptedServer::message(code, 42, TavrixProtocol, 9, parameters));
}

void TestConnectionWire::requestRejected_data()
{
    QTest::addColumn<QVariant>("command");
    QTest::addColumn<QVariant>("param");
    // Rejected parameters: floating point, text, booleans, integers narrower than 32 bits, lists
    // holding any of these, string lists, and unknown keywords.
    QTest::newRow("double") << QVariant(0x1001) << QVariant(1.5);
    QTest::newRow("string") << QVariant(0x1001) << QVariant(QStringLiteral("3"));
    QTest::newRow("bool") << QVariant(0x1001) << QVariant(true);
    QTest::newRow("float") << QVariant(0x1001) << QVariant::fromValue(1.5f);
    QTest::newRow("8-bit integer") << QVariant(0x1001) << QVariant::fromValue<qint8>(1);
    QTest::newRow("16-bit integer") << QVariant(0x1001) << QVariant::fromValue<quint16>(1);
    QTest::newRow("list holding a double") << QVariant(0x1001) << QVariant(QVariantList { 1, 2.5 });
    QTest::newRow("string list") << QVariant(0x1001) << QVariant(QStringList { QStringLiteral("1") });
    QTest::newRow("unknown keyword") << QVariant(QStringLiteral("JUMP")) << QVariant();
}

void TestConnectionWire::requestRejected()
{
    QFETCH(QVariant, command);
    QFETCH(QVariant, param);
    QVERIFY(makeReady());
    const Request request(42, 9, command, param, int(TavrixProtocol));
    QVERIFY(!connection->request(&request));
    // The numbered form refuses the same input and returns -1.
    QCOMPARE(connection->request(int(TavrixProtocol), 9, command, param), -1);
    connection->refreshDeviceList();
    QVERIFY(server->waitForMessages(3));
    // The refresh is the third message, so neither rejected request put anything on the wire.
    QCOMPARE(server->messages.size(), 3); // nothing between the two device-list requests
    QCOMPARE(server->messages.last(), controlMessage(0x101, NoNumber));
}

void TestConnectionWire::numberedRequests()
{
    // Before connecting, both forms refuse. A null Request pointer is refused as well.
    QCOMPARE(connection->request(int(TavrixProtocol), 9, 0x1100, QVariant()), -1); // not connected
    const Request request(1, 9, 0x1100, QVariant(), int(TavrixProtocol));
    QVERIFY(!connection->request(&request));
    QVERIFY(!connection->request(static_cast<const Request *>(nullptr)));
    QVERIFY(makeReady());
    QCOMPARE(connection->request(int(TavrixProtocol), 9, 0x1100, QVariant()), 0);
    QCOMPARE(connection->request(int(TavrixProtocol), 9, 0x1100, QVariant(1.5)), -1); // uses up no number
    // The rejected request used up no number, so this one gets 1. Numbers are shared across
    // protocols.
    QCOMPARE(connection->request(int(NorvikProtocol), 4, QStringLiteral("GET_STAT"), QVariant()), 1);
    QVERIFY(server->waitForMessages(4));
    QCOMPARE(server->messages.at(2), ScriptedServer::message(0x1100, 0, TavrixProtocol, 9));
    QCOMPARE(server->messages.at(3), ScriptedServer::message(0x1100, 1, NorvikProtocol, 4));

    // The count goes on at 0 after the largest number, never into negative ones.
    Connection::Private::get(connection.get())->requestCounter = std::numeric_limits<int>::max();
    // INT_MAX is still handed out; the next number is 0 rather than a negative one.
    QCOMPARE(connection->request(int(TavrixProtocol), 9, 0x1100, QVariant()), std::numeric_limits<int>::max());
    QCOMPARE(connection->request(int(TavrixProtocol), 9, 0x1100, QVariant()), 0);
}

void TestConnectionWire::refreshAllowedCommandsFrame_data()
{
    QTest::addColumn<QVariant>("protocol");
    QTest::addColumn<uint>("field");
    QTest::newRow("by name") << QVariant(QStringLiteral("Tavrix")) << TavrixProtocol;
    // A name in the wrong case matches no protocol and is sent as 0xFFFFFFFE.
    QTest::newRow("name in wrong case") << QVariant(QStringLiteral("tavrix")) << 0xFFFFFFFEu;
    QTest::newRow("by identifier") << QVariant(NorvikProtocol) << NorvikProtocol;
}

void TestConnectionWire::refreshAllowedCommandsFrame()
{
    QFETCH(QVariant, protocol);
    QFETCH(uint, field);
    // Not connected, so nothing is sent, which keeps the frame checked below the third message.
    connection->refreshAllowedCommands(protocol); // not connected: nothing
    QVERIFY(makeReady());
    connection->refreshAllowedCommands(protocol);
    QVERIFY(server->waitForMessages(3));
    QCOMPARE(server->messages.last(), ScriptedServer::message(0x302, NoNumber, field, 0));
}

void TestConnectionWire::authenticateSendsLoginRequest()
{
    QVERIFY(connectClient());
    server->sendMessage(controlMessage(0x200, 1));
    QTRY_COMPARE(connection->state(), Connection::AuthRequiredState);

    const QString user = QStringLiteral("оператор");
    const QString password = QStringLiteral("secret");
    connection->authenticate(&user, &password);
    // The state changes at once, before the server answers.
    QCOMPARE(connection->state(), Connection::AuthenticationState);
    QCOMPARE(connection->userName(), user);
    // The name is also readable as the userName property.
    QCOMPARE(connection->property("userName").toString(), user);
    QVERIFY(server->waitForMessages(2));
    QCOMPARE(server->messages.last(), controlMessage(0x201, 0) + user.toUtf8());

    connection->authenticate(); // again, with what is stored
    QVERIFY(server->waitForMessages(3));
    QCOMPARE(server->messages.last(), controlMessage(0x201, 0) + user.toUtf8());

    // An 0x201 step other than the known ones ends the login attempt with AuthErrorState.
    server->sendMessage(controlMessage(0x201, 2)); // a step that does not exist
    QTRY_COMPARE(connection->state(), Connection::AuthErrorState);
}

void TestConnectionWire::authenticateBeforeConnecting()
{
    QSignalSpy states(connection.get(), &Connection::stateChanged);
    const QString user = QStringLiteral("op");
    connection->authenticate(&user);
    // Before connecting, authenticate only stores the name. It sends nothing and changes no state.
    QCOMPARE(connection->userName(), user);
    QCOMPARE(connection->state(), Connection::UnconnectedState);
    QCOMPARE(states.count(), 0);
}

void TestConnectionWire::silentServerGetsThreePingsThenClose()
{
    Tavrix::setDiagnosticsEnabled(true);
    MessageCapture capture;
    // 50 ms between ticks. Three unanswered pings follow the device-list request, then the client
    // closes, all within the 10 s wait.
    Connection::Private::get(connection.get())->setInactivityInterval(50);
    QVERIFY(connectClient());
    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), Connection::UnconnectedState, 10000);
    QTRY_VERIFY(server->clientDisconnected());
    QCOMPARE(server->bytes, DeviceListFrame + PingFrame + PingFrame + PingFrame);
    // Exactly one diagnostic line, written when the client gives up.
    QCOMPARE(capture.messages(),
        QStringList {
            QStringLiteral("Connection is inactive and will be closed in ..\\TavrixLink\\ConnectionPrivate:265") });
}

void TestConnectionWire::refusedConnection()
{
    // Listening and closing again gives a local port that nothing is listening on.
    QTcpServer closed; // a port that was free a moment ago and is no longer listened on
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    QSignalSpy errors(connection.get(), &Connection::socketError);
    QSignalSpy states(connection.get(), &Connection::stateChanged);
    connection->setRemoteHost(QStringLiteral("127.0.0.1"));
    connection->setRemotePort(port);
    // start still succeeds; the refusal arrives later through socketError.
    QVERIFY(connection->start());
    QVERIFY(errors.wait());
    QCOMPARE(errors.at(0).at(0).value<QAbstractSocket::SocketError>(), QAbstractSocket::ConnectionRefusedError);
    QTRY_COMPARE(connection->state(), Connection::UnconnectedState);
    QCOMPARE(
        statesOf(states), (QList<Connection::State> { Connection::ConnectingState, Connection::UnconnectedState }));
}

void TestConnectionWire::disconnectionForgetsACutFrameButKeepsTheBound()
{
    ZedoCodec &codec = Connection::Private::get(connection.get())->codec;
    // The limit on bytes held for an incomplete frame, which the codec must keep across
    // connections.
    codec.setMaxPendingSize(4096);
    QVERIFY(connectClient());
    server->sendBytes(PingFrame.left(5));
    // Five bytes of a frame are held while the rest is awaited.
    QTRY_COMPARE(codec.pendingSize(), 5);
    server->closeClient();
    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), Connection::UnconnectedState, 10000);
    // The disconnection throws away the partial frame but keeps the limit set before it.
    QCOMPARE(codec.pendingSize(), 0);
    QCOMPARE(codec.maxPendingSize(), 4096);
}

void TestConnectionWire::receivedMessageRestartsPingCount()
{
    Connection::Private::get(connection.get())->setInactivityInterval(250);
    QVERIFY(connectClient());
    // The second message is the first ping, sent after one 250 ms tick.
    QVERIFY(server->waitForMessages(2)); // the first ping
    // Any received message, here a pong, starts the count of pings again. The total is 4: one
    // before it, then three before the close.
    server->sendMessage(controlMessage(0x301));
    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), Connection::UnconnectedState, 10000);
    QCOMPARE(server->messages.count(controlMessage(0x300)), 4); // one, then three after the pong
}

void TestConnectionWire::negativeStateKeepsSilentConnection()
{
    Connection::Private::get(connection.get())->setInactivityInterval(50);
    QVERIFY(connectClient());
    // AuthRequiredState keeps the connection open while the server is silent.
    server->sendMessage(controlMessage(0x200, 1));
    QVERIFY(server->waitForMessages(4)); // three pings
    // The fourth tick stops the timer: no more pings, and no close.
    QVERIFY(!QSignalSpy(server->client, &QTcpSocket::readyRead).wait(500));
    QCOMPARE(server->messages.count(controlMessage(0x300)), 3);
    QCOMPARE(connection->state(), Connection::AuthRequiredState);

    // The pong is heard, so the timer restarts and the next ping follows.
    server->sendMessage(controlMessage(0x301)); // anything heard starts the timer again
    QVERIFY(server->waitForMessages(5));
    QCOMPARE(server->messages.last(), controlMessage(0x300));
}

void TestConnectionWire::serverClosesMidFrame()
{
    QVERIFY(makeReady());
    QSignalSpy records(connection.get(), recordSignal);
    const QByteArray frame = ZedoCodec().encode(deviceAdded(8));
    // Half a frame, then the close, so the device is never added and nothing is passed on.
    server->sendBytes(frame.left(frame.size() / 2));
    server->closeClient();
    QTRY_COMPARE(connection->state(), Connection::UnconnectedState);
    QCOMPARE(records.count(), 0);
    QVERIFY(!connection->contains(TavrixProtocol, 7)); // lists emptied

    // The cut-off frame does not spoil the next connection's first message.
    server->client = nullptr;
    server->bytes.clear();
    QVERIFY(connectClient());
    // Only the new device-list request is on the wire; nothing from the old connection leaks into
    // it.
    QCOMPARE(server->bytes, DeviceListFrame);
    server->sendMessage(deviceAdded(9));
    QVERIFY(records.wait());
    // The first message of the new connection is read whole, with no bytes of the cut frame before
    // it.
    QCOMPARE(uint(records.at(0).at(0).value<Message>().remoteId), 9u);
    QVERIFY(connection->contains(TavrixProtocol, 9));
}

void TestConnectionWire::twoMessagesInOneRead()
{
    QVERIFY(connectClient());
    QSignalSpy records(connection.get(), recordSignal);
    QSignalSpy states(connection.get(), &Connection::stateChanged);
    ZedoCodec codec;
    // Both frames arrive in one write, so one read may hold both.
    server->sendBytes(codec.encode(deviceAdded(1)) + codec.encode(deviceAdded(2)));
    QTRY_COMPARE(records.count(), 2);
    QCOMPARE(uint(records.at(0).at(0).value<Message>().remoteId), 1u);
    QCOMPARE(uint(records.at(1).at(0).value<Message>().remoteId), 2u);
    QCOMPARE(statesOf(states), QList<Connection::State> { Connection::ReadyState }); // before the first is passed on
}

// The data of a message are handed over in a buffer that is reused for the
// next message unless a listener keeps them; what a listener keeps must not
// change under it, whatever follows.
void TestConnectionWire::keptDataStaysIntact()
{
    QVERIFY(makeReady());
    // Bodies of different sizes, with large ones among small ones, so a reused buffer would have
    // to grow and shrink.
    const QList<QByteArray> bodies{"first", QByteArray(2000, 'L'), "third", "4th", QByteArray(300, 'M'), "last"};
    QByteArray stream;
    ZedoCodec codec;
    for (int i = 0; i < bodies.size(); ++i)
        stream += codec.encode(ScriptedServer::message(0, NoNumber, TavrixProtocol, quint32(i), bodies[i]));

    QList<QVariant> kept; // the data of every other message
    QList<QByteArray> seen; // what each message carried when it came
    // Messages with an even remote id (0, 2 and 4) keep their QVariant; every message's bytes are
    // copied into seen.
    connect(connection.get(), recordSignal, this, [&](const Message &record) {
        const QByteArray data = record.data.toByteArray();
        seen.append(QByteArray(data.constData(), data.size())); // a deep copy, which keeps nothing
        if (record.remoteId % 2 == 0)
            kept.append(record.data);
    });
    server->sendBytes(stream);
    QTRY_COMPARE(seen.size(), bodies.size());
    // Each message carried its own body when it came.
    QCOMPARE(seen, bodies);
    QCOMPARE(kept.size(), 3);
    for (int i = 0; i < kept.size(); ++i)
        QCOMPARE(kept[i].toByteArray(), bodies[2 * i]);
}

// Whether the map is built is decided once for the listeners of the moment;
// a listener connected later must get it from its first message on.
void TestConnectionWire::mapListenerConnectedLater()
{
    QVERIFY(makeReady());
    // Only the record listener is connected while device 1 is added.
    QSignalSpy records(connection.get(), recordSignal);
    server->sendMessage(deviceAdded(1));
    QVERIFY(records.wait());

    auto maps = std::make_unique<QSignalSpy>(connection.get(), mapSignal);
    server->sendMessage(deviceAdded(2));
    // The map listener connected after the first message still gets a map for the next one, device
    // 2.
    QVERIFY(maps->wait());
    QCOMPARE(maps->count(), 1);
    QCOMPARE(maps->at(0).at(0).toMap().value(QStringLiteral("remoteId")), QVariant(2u));

    maps.reset(); // its listener gone, the map is no longer needed
    server->sendMessage(deviceAdded(3));
    // With the map spy destroyed, records still arrive for every message.
    QTRY_COMPARE(records.count(), 3);
}

void TestConnectionWire::garbageBetweenFrames_data()
{
    QTest::addColumn<QByteArray>("garbage");
    // Bytes that are not a valid frame, set between two valid frames.
    QTest::newRow("bytes and a terminator") << QByteArray::fromHex("0102fe0d");
    QTest::newRow("lone terminators") << QByteArray::fromHex("0d0d");
    QTest::newRow("bad escape") << QByteArray::fromHex("1111070d");
    QTest::newRow("start char alone") << QByteArray::fromHex("110d");
    QTest::newRow("wrong checksum") << QByteArray::fromHex("110061ff110d");
}

void TestConnectionWire::garbageBetweenFrames()
{
    QFETCH(QByteArray, garbage);
    QVERIFY(makeReady());
    QSignalSpy records(connection.get(), recordSignal);
    ZedoCodec codec;
    server->sendBytes(codec.encode(deviceAdded(1)) + garbage + codec.encode(deviceAdded(2)));
    QVERIFY(syncWithServer());
    QCOMPARE(records.count(), 2);
    // Two records, and the second is device 2, so the garbage did not swallow the frame after it.
    QCOMPARE(uint(records.at(1).at(0).value<Message>().remoteId), 2u);
}

void TestConnectionWire::listenerStopsConnection()
{
    QVERIFY(makeReady());
    int received = 0;
    connect(connection.get(), recordSignal, this, [&] {
        ++received;
        // stop is called from inside the first record signal, while the second frame is still
        // unread.
        connection->stop();
    });
    ZedoCodec codec;
    server->sendBytes(codec.encode(deviceAdded(8)) + codec.encode(deviceAdded(9)));
    QTRY_COMPARE(connection->state(), Connection::UnconnectedState);
    QTRY_VERIFY(server->clientDisconnected());
    QCOMPARE(received, 1); // the rest of the read belongs to a closed conversation
    // Device 9 was never handled, so it is not listed.
    QVERIFY(!connection->contains(TavrixProtocol, 9));
}

void TestConnectionWire::listenerDeletesConnection_data()
{
    QTest::addColumn<bool>("onMessage");
    QTest::addColumn<Connection::State>("state");
    QTest::newRow("on a message") << true << Connection::ReadyState;
    QTest::newRow("on becoming ready") << false << Connection::ReadyState;
    QTest::newRow("on becoming connected") << false << Connection::ConnectedState;
}

// A host may drop the connection from any of its signals; the socket is
// inside its own signal then and must not go at once.
void TestConnectionWire::listenerDeletesConnection()
{
    QFETCH(bool, onMessage);
    QFETCH(Connection::State, state);
    // Ownership moves to the listener, so cleanup does not delete the connection a second time.
    Connection *connection = this->connection.release(); // deleted by the test's own listener
    QSignalSpy destroyed(connection, &QObject::destroyed);
    auto drop = [connection] { delete connection; };
    // One row deletes on the first record; the others delete on reaching the row's state.
    if (onMessage)
        connect(connection, recordSignal, this, drop);
    else
        connect(connection, &Connection::stateChanged, this, [=](Connection::State now) {
            if (now == state)
                drop();
        });
    connection->setRemoteHost(QStringLiteral("127.0.0.1"));
    connection->setRemotePort(server->port());
    connection->start();
    QVERIFY(server->waitForClient());
    ZedoCodec codec;
    server->sendBytes(codec.encode(deviceAdded(8)) + codec.encode(deviceAdded(9)));
    // The deletion may already have happened before this line runs, so a count of 1 is enough.
    QVERIFY(destroyed.count() == 1 || destroyed.wait());
    // Deleting the connection also closes its socket on the server's side.
    QTRY_VERIFY(server->clientDisconnected());
}

void TestConnectionWire::stopAndAddressChanges()
{
    // stop returns false when there is nothing to stop.
    QVERIFY(!connection->stop()); // not connected
    QVERIFY(connectClient());
    // Setting the current host or port again leaves the connection as it is.
    connection->setRemoteHost(QStringLiteral("127.0.0.1")); // same host: nothing happens
    connection->setRemotePort(server->port());
    QCOMPARE(connection->state(), Connection::ConnectedState);

    QSignalSpy states(connection.get(), &Connection::stateChanged);
    // A new port ends the current connection and stores the port, without connecting again.
    QVERIFY(connection->setRemotePort(quint16(server->port() + 1)));
    QTRY_COMPARE(connection->state(), Connection::UnconnectedState);
    QCOMPARE(connection->remotePort(), quint16(server->port() + 1));
    QVERIFY(!connection->stop());
    QCOMPARE(statesOf(states), QList<Connection::State> { Connection::UnconnectedState }); // and no reconnection

    connection->setRemotePort(server->port());
    // Cleared so the next connectClient waits on the new socket.
    server->client = nullptr;
    QVERIFY(connectClient());
    QVERIFY(connection->setRemoteHost(QStringLiteral("localhost")));
    QTRY_COMPARE(connection->state(), Connection::UnconnectedState);
    QCOMPARE(connection->remoteHost(), QStringLiteral("localhost"));
}

QTEST_GUILESS_MAIN(TestConnectionWire)
#include "tst_connectionwire.moc"
