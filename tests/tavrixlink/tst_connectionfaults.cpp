// The connection against peers that fail or misbehave: a server that goes
// away and comes back on the same port, stalls mid-frame, never ends a frame,
// floods pings or churns through thousands of devices. Each ends in a defined
// state, the connection recovers when the host starts it again, and what the
// connection keeps returns to nothing.

#include "../../examples/workstation/TrafficLight.h"
#include "ScriptedServer.h"

#include <TavrixLink/Connection.h>
#include <TavrixLink/ConnectionPrivate_p.h>
#include <TavrixLink/Response.h>

#include <SimulatedController.h>
#include <SimulatorServer.h>

#include <QtTest>

using Tavrix::Connection;
using Tavrix::Command::Message;
using Engine = Tavrix::Connection::Private;

namespace {

constexpr quint32 TavrixProtocol = 0x03051967;
constexpr quint32 NorvikProtocol = 0x29111992;
constexpr quint32 NoNumber = 0xFFFFFFFF;
constexpr quint32 PingId = 0x300;
constexpr quint32 PongId = 0x301;
constexpr int Timeout = 10000;
constexpr int ShortInterval = 100; // ms between pings: a silent server is closed after 400 ms

auto recordSignal = qOverload<const Message &>(&Connection::message);

QByteArray deviceMessage(quint32 id, quint32 remoteId, quint32 protocol = TavrixProtocol)
{
    return ScriptedServer::message(id, NoNumber, protocol, remoteId);
}

QByteArray le32(quint32 value)
{
    return ScriptedServer::uint32(value);
}

// Describes what the connection still keeps of a conversation; empty when nothing.
QString leftovers(Connection &connection)
{
    const Engine *engine = Engine::get(&connection);
    QStringList kept;
    if (!engine->deviceLists.isEmpty())
        kept << QStringLiteral("device lists of %1 protocols").arg(engine->deviceLists.size());
    if (!engine->allowedCommands.isEmpty())
        kept << QStringLiteral("allowed lists of %1 protocols").arg(engine->allowedCommands.size());
    if (engine->codec.pendingSize() > 0)
        kept << QStringLiteral("%1 pending bytes").arg(engine->codec.pendingSize());
    if (!engine->sharedKey.isEmpty() || !engine->expectedServerProof.isEmpty())
        kept << QStringLiteral("a login key");
    return kept.join(QStringLiteral(", "));
}

} // namespace

class TestConnectionFaults : public QObject
{
    Q_OBJECT

private:
    bool makeReady();
    bool syncWithServer();
    int pongsSince(int first) const;

    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<Connection> connection;

private slots:
    void init();
    void cleanup();
    void simulatorRestartsOnTheSamePort_data();
    void simulatorRestartsOnTheSamePort();
    void serverStallsMidFrame_data();
    void serverStallsMidFrame();
    void unterminatedStreamPastTheBound_data();
    void unterminatedStreamPastTheBound();
    void pingFlood_data();
    void pingFlood();
    void pingFloodWithoutReading();
    void deviceChurn_data();
    void deviceChurn();
    void listsPerProtocolAreBounded_data();
    void listsPerProtocolAreBounded();
};

void TestConnectionFaults::init()
{
    server = std::make_unique<ScriptedServer>();
    connection = std::make_unique<Connection>();
}

void TestConnectionFaults::cleanup()
{
    connection.reset();
    server.reset();
}

// Connects to the scripted server and makes the connection ready with device 7.
bool TestConnectionFaults::makeReady()
{
    QSignalSpy accepted(&server->listener, &QTcpServer::newConnection);
    connection->setRemoteHost(QStringLiteral("127.0.0.1"));
    connection->setRemotePort(server->port());
    if (!connection->start() || !accepted.wait(Timeout))
        return false;
    server->sendMessage(deviceMessage(3, 7));
    return QTest::qWaitFor([this] { return connection->state() == Connection::ReadyState; }, Timeout)
        && syncWithServer();
}

// A ping answered proves that everything sent before it has been handled.
// Counted by pongs: the client's own requests may still be on their way.
bool TestConnectionFaults::syncWithServer()
{
    const int before = pongsSince(0);
    server->sendMessage(le32(PingId));
    return QTest::qWaitFor([&] { return pongsSince(0) > before; }, Timeout);
}

int TestConnectionFaults::pongsSince(int first) const
{
    return int(std::count(server->messages.cbegin() + first, server->messages.cend(), le32(PongId)));
}

void TestConnectionFaults::simulatorRestartsOnTheSamePort_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("stopped") << false;
    QTest::newRow("deleted") << true;
}

// The host holds proxies with responses in flight when the simulator goes
// away; the host marks its proxies off line when the connection is lost.
void TestConnectionFaults::simulatorRestartsOnTheSamePort()
{
    QFETCH(bool, deleted);
    TavrixSim::SimulatorConfig config;
    config.port = 0;
    config.controllerIds = { 7, 8 };
    config.phaseDurationMsec = 60000; // no phase events of its own
    config.allowedCommands.insert(TavrixProtocol, { QStringLiteral("GET_STAT"), QStringLiteral("SET_PHASE") });
    auto simulator = std::make_unique<TavrixSim::SimulatorServer>(config);
    QVERIFY(simulator->start());
    config.port = simulator->serverPort();

    TrafficLight light(7, connection.get());
    TrafficLight other(8, connection.get());
    connect(connection.get(), &Connection::stateChanged, this, [&](Connection::State state) {
        if (state == Connection::UnconnectedState) {
            light.setConnected(false);
            other.setConnected(false);
        }
    });
    connection->setRemoteHost(QStringLiteral("127.0.0.1"));
    connection->setRemotePort(config.port);
    QVERIFY(connection->start());
    QTRY_VERIFY_WITH_TIMEOUT(light.isConnected() && other.isConnected(), Timeout);
    QSignalSpy allowed(connection.get(), &Connection::allowedCommandsChanged);
    connection->refreshAllowedCommands(TavrixProtocol);
    QVERIFY(allowed.wait(Timeout));

    // Written to the socket's buffer, never read by the server that stops now.
    const QPointer<Response> pending = light.sendCommand(QStringLiteral("GET_STAT"));
    const QPointer<Response> otherPending = other.sendCommand(0x1001, le32(2));
    QVERIFY(pending && otherPending);
    QSignalSpy finished(pending.data(), &Response::finished);
    QSignalSpy otherFinished(otherPending.data(), &Response::finished);
    if (deleted)
        simulator.reset();
    else
        simulator->stop();

    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), Connection::UnconnectedState, Timeout);
    QVERIFY2(leftovers(*connection).isEmpty(), qPrintable(leftovers(*connection)));
    QVERIFY(!light.isConnected() && !other.isConnected());
    QVERIFY(!light.sendCommand(QStringLiteral("GET_STAT"))); // off line: nothing sent
    QVERIFY(pending && otherPending); // still waiting: the host may still read them

    // Started while nobody listens: refused, and back to unconnected.
    QSignalSpy errors(connection.get(), &Connection::socketError);
    QVERIFY(connection->start());
    QVERIFY(errors.wait(Timeout));
    QCOMPARE(errors.at(0).at(0).value<QAbstractSocket::SocketError>(), QAbstractSocket::ConnectionRefusedError);
    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), Connection::UnconnectedState, Timeout);

    simulator = std::make_unique<TavrixSim::SimulatorServer>(config);
    QVERIFY2(simulator->start(), qPrintable(simulator->errorString()));
    QCOMPARE(simulator->serverPort(), config.port);
    QVERIFY(connection->start());
    QTRY_VERIFY_WITH_TIMEOUT(light.isConnected() && other.isConnected(), Timeout);
    // Back on line, the proxies dropped what the old server never answered.
    QTRY_VERIFY_WITH_TIMEOUT(!pending && !otherPending, Timeout);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(otherFinished.count(), 0);

    QPointer<Response> response = light.sendCommand(0x1001, le32(3));
    QVERIFY(response);
    QSignalSpy completed(response.data(), &Response::finished);
    QVERIFY(completed.wait(Timeout));
    QCOMPARE(response->error(), 0x1200);
    QCOMPARE(simulator->controller(7)->phase(), 3u);
    QVERIFY(connection->contains(TavrixProtocol, 8));
    QVERIFY(connection->getAllowedCommands(TavrixProtocol).isEmpty()); // not asked for again yet
}

void TestConnectionFaults::serverStallsMidFrame_data()
{
    QTest::addColumn<int>("cut");
    const int frameSize = ZedoCodec().encode(deviceMessage(3, 8)).size();
    QTest::newRow("after the block start") << 2;
    QTest::newRow("inside the block") << frameSize / 2;
    QTest::newRow("before the terminator") << frameSize - 1;
}

// A server that stops in the middle of a frame is pinged three times, then
// closed; what it had begun is forgotten, and a new start works.
void TestConnectionFaults::serverStallsMidFrame()
{
    QFETCH(int, cut);
    Engine *engine = Engine::get(connection.get());
    QVERIFY(makeReady());
    // Takes effect when a message restarts the timer: the server's ping of the sync.
    engine->setInactivityInterval(ShortInterval);
    QVERIFY(syncWithServer());
    const int before = server->messages.size();
    server->sendBytes(ZedoCodec().encode(deviceMessage(3, 8)).left(cut));

    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), Connection::UnconnectedState, Timeout);
    const QByteArray ping = le32(PingId);
    QCOMPARE(server->messages.mid(before), (QList<QByteArray> { ping, ping, ping }));
    QVERIFY2(leftovers(*connection).isEmpty(), qPrintable(leftovers(*connection)));

    engine->setInactivityInterval(Engine::DefaultInactivityInterval);
    QVERIFY(makeReady());
    QVERIFY(connection->contains(TavrixProtocol, 7));
    QVERIFY(!connection->contains(TavrixProtocol, 8));
}

void TestConnectionFaults::unterminatedStreamPastTheBound_data()
{
    QTest::addColumn<int>("bound");
    QTest::addColumn<int>("streamSize");
    QTest::addColumn<int>("writeSize");
    QTest::newRow("one byte past, one write") << 4096 << 4097 << 4097;
    QTest::newRow("four times, one write") << 4096 << 16384 << 16384;
    QTest::newRow("four times, small writes") << 4096 << 16384 << 100;
    QTest::newRow("sixteen times, large writes") << 65536 << 1048576 << 65536;
}

// Bytes that never reach a terminator are dropped at the codec's bound; the
// connection stays ready and takes the frames after the next terminator.
void TestConnectionFaults::unterminatedStreamPastTheBound()
{
    QFETCH(int, bound);
    QFETCH(int, streamSize);
    QFETCH(int, writeSize);
    QVERIFY(makeReady());
    Engine *engine = Engine::get(connection.get());
    engine->codec.setMaxPendingSize(bound);
    qsizetype mostPending = 0;
    // Connected after the engine's own slot: sees the codec after each read.
    connect(engine, &QIODevice::readyRead, this, [&] { mostPending = qMax(mostPending, engine->codec.pendingSize()); });
    QSignalSpy records(connection.get(), recordSignal);

    QByteArray stream(streamSize, 'x');
    stream[0] = '\x11'; // the start of a block that never ends
    for (int pos = 0; pos < stream.size(); pos += writeSize)
        server->sendBytes(stream.mid(pos, writeSize));
    server->sendBytes(QByteArray(1, '\x0D'));
    QVERIFY(syncWithServer());

    QVERIFY2(mostPending <= bound, qPrintable(QString::number(mostPending)));
    QCOMPARE(engine->codec.pendingSize(), 0);
    QCOMPARE(records.count(), 0);
    QCOMPARE(connection->state(), Connection::ReadyState);
    server->sendMessage(deviceMessage(3, 9));
    QVERIFY(records.wait(Timeout));
    QVERIFY(connection->contains(TavrixProtocol, 9));
}

void TestConnectionFaults::pingFlood_data()
{
    QTest::addColumn<int>("pings");
    QTest::addColumn<int>("deviceEvery"); // a device message after every so many pings; 0: none
    QTest::newRow("1000 pings") << 1000 << 0;
    QTest::newRow("10000 pings") << 10000 << 0;
    QTest::newRow("5000 pings among device messages") << 5000 << 100;
}

// Every ping gets its pong and nothing else: no state change, no other message,
// and the messages between the pings reach the host in order.
void TestConnectionFaults::pingFlood()
{
    QFETCH(int, pings);
    QFETCH(int, deviceEvery);
    QVERIFY(makeReady());
    QSignalSpy states(connection.get(), &Connection::stateChanged);
    QList<quint32> received;
    connect(connection.get(), recordSignal, this, [&received](const Message &m) { received.append(m.remoteId); });

    ZedoCodec codec;
    const QByteArray ping = codec.encode(le32(PingId));
    QByteArray stream;
    QList<quint32> sent;
    for (int i = 1; i <= pings; ++i) {
        stream += ping;
        if (deviceEvery > 0 && i % deviceEvery == 0) {
            sent.append(quint32(1000 + i));
            stream += codec.encode(deviceMessage(3, sent.last()));
        }
    }
    const int before = server->messages.size();
    server->sendBytes(stream);

    QVERIFY(server->waitForMessages(before + pings, 4 * Timeout));
    QVERIFY(syncWithServer());
    QCOMPARE(server->messages.size(), before + pings + 1);
    QCOMPARE(pongsSince(before), pings + 1);
    QCOMPARE(received, sent);
    QCOMPARE(states.count(), 0);
    QCOMPARE(connection->state(), Connection::ReadyState);
    for (quint32 id : qAsConst(sent))
        QVERIFY(connection->contains(TavrixProtocol, int(id)));
}

// A server that floods pings but reads nothing gets pongs up to a bound of
// unsent bytes; once it reads again, the connection answers as before.
void TestConnectionFaults::pingFloodWithoutReading()
{
    QVERIFY(makeReady());
    Engine *engine = Engine::get(connection.get());
    QTcpSocket *peer = server->client;
    // A small kernel send buffer, so that the backlog builds up in the client
    // soon. The server's receive buffer keeps its size: one far smaller than
    // the segments the client sends makes the kernel drop them, with the
    // acknowledgements they carry, and the server then waits out retransmission
    // timeouts of seconds before its pings go on.
    engine->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    QObject::disconnect(peer, &QIODevice::readyRead, server.get(), nullptr);
    peer->setReadBufferSize(4096);
    qint64 mostUnsent = 0;
    connect(engine, &QIODevice::readyRead, this, [&] { mostUnsent = qMax(mostUnsent, engine->bytesToWrite()); });
    QSignalSpy records(connection.get(), recordSignal);

    ZedoCodec codec;
    const QByteArray ping = codec.encode(le32(PingId));
    const int pings = int(2 * Engine::MaxUnsentBytes / codec.encode(le32(PongId)).size());
    QByteArray stream;
    stream.reserve(pings * ping.size());
    for (int i = 0; i < pings; ++i)
        stream += ping;
    server->sendBytes(stream + codec.encode(deviceMessage(3, 9)));
    QVERIFY(records.wait(4 * Timeout)); // every ping before it has been handled

    QVERIFY2(mostUnsent <= Engine::MaxUnsentBytes + ping.size(), qPrintable(QString::number(mostUnsent)));
    QVERIFY(mostUnsent >= Engine::MaxUnsentBytes); // the bound, not the kernel, stopped the pongs
    QCOMPARE(connection->state(), Connection::ReadyState);

    const auto readAll = [this, peer] { server->messages += server->codec.decode(peer->readAll()); };
    connect(peer, &QIODevice::readyRead, server.get(), readAll);
    peer->setReadBufferSize(0);
    readAll();
    QVERIFY(syncWithServer());
    QVERIFY(pongsSince(0) < pings);
    QVERIFY(connection->contains(TavrixProtocol, 9));
}

void TestConnectionFaults::deviceChurn_data()
{
    QTest::addColumn<QList<quint32>>("protocols");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("removeEvery"); // every so many ids removed again; 0: none
    const QList<quint32> tavrix { TavrixProtocol };
    QTest::newRow("5000 added") << tavrix << 5000 << 0;
    QTest::newRow("5000 added, all removed") << tavrix << 5000 << 1;
    QTest::newRow("5000 added, every third removed") << tavrix << 5000 << 3;
    QTest::newRow("3000 each of two protocols, all removed")
        << QList<quint32> { TavrixProtocol, NorvikProtocol } << 3000 << 1;
    QTest::newRow("3000 each of three protocols, every second removed")
        << QList<quint32> { TavrixProtocol, NorvikProtocol, 0x1234 } << 3000 << 2;
}

// The lists end exactly as the server left them, and a list emptied by
// removals leaves nothing behind.
void TestConnectionFaults::deviceChurn()
{
    QFETCH(QList<quint32>, protocols);
    QFETCH(int, count);
    QFETCH(int, removeEvery);
    QVERIFY(makeReady());
    server->sendMessage(deviceMessage(4, 7)); // the device of makeReady() goes first

    ZedoCodec codec;
    QByteArray stream;
    QMap<int, QSet<int>> expected;
    for (quint32 protocol : protocols) {
        for (int id = 1; id <= count; ++id) {
            stream += codec.encode(deviceMessage(3, quint32(id), protocol));
            expected[int(protocol)].insert(id);
        }
    }
    for (quint32 protocol : protocols) {
        for (int id = 1; removeEvery > 0 && id <= count; id += removeEvery) {
            stream += codec.encode(deviceMessage(4, quint32(id), protocol));
            expected[int(protocol)].remove(id);
        }
        stream += codec.encode(deviceMessage(4, quint32(count + 1), protocol)); // never added
        if (expected.value(int(protocol)).isEmpty())
            expected.remove(int(protocol));
    }
    server->sendBytes(stream);
    QVERIFY(syncWithServer());

    QCOMPARE(Engine::get(connection.get())->deviceLists, expected);
    connection->stop();
    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), Connection::UnconnectedState, Timeout);
    QVERIFY2(leftovers(*connection).isEmpty(), qPrintable(leftovers(*connection)));
}

void TestConnectionFaults::listsPerProtocolAreBounded_data()
{
    QTest::addColumn<bool>("deviceLists"); // else the allowed-command lists
    QTest::addColumn<quint32>("addId");
    QTest::addColumn<quint32>("removeId");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("device lists") << true << 3u << 4u << QByteArray();
    // An allowed list without names allows everything, as no list does.
    QTest::newRow("allowed-command lists") << false << 18u << 18u << QByteArray("GET_STAT");
}

// A server naming ever new protocols cannot grow the lists without end; the
// lists it empties make room again.
void TestConnectionFaults::listsPerProtocolAreBounded()
{
    QFETCH(bool, deviceLists);
    QFETCH(quint32, addId);
    QFETCH(quint32, removeId);
    QFETCH(QByteArray, data);
    QVERIFY(makeReady());
    server->sendMessage(deviceMessage(4, 7));
    const Engine *engine = Engine::get(connection.get());
    const auto lists = [&] { return deviceLists ? engine->deviceLists.size() : engine->allowedCommands.size(); };
    const auto listed = [&](int protocol) {
        return deviceLists ? connection->contains(protocol, 5) : !connection->getAllowedCommands(protocol).isEmpty();
    };
    // The messages of \a id for the protocols \a first to \a last.
    const auto stream = [](quint32 id, quint32 first, quint32 last, const QByteArray &body = QByteArray()) {
        ZedoCodec codec;
        QByteArray bytes;
        for (quint32 protocol = first; protocol <= last; ++protocol)
            bytes += codec.encode(ScriptedServer::message(id, NoNumber, protocol, 5, body));
        return bytes;
    };
    const int bound = Engine::MaxProtocols;

    server->sendBytes(stream(addId, 1, bound + 10, data));
    QVERIFY(syncWithServer());
    QCOMPARE(lists(), bound);
    QVERIFY(listed(bound));
    QVERIFY(!listed(bound + 1));

    server->sendBytes(stream(removeId, 1, 1) + stream(addId, bound + 1, bound + 1, data));
    QVERIFY(syncWithServer());
    QCOMPARE(lists(), bound);
    QVERIFY(listed(bound + 1));

    server->sendBytes(stream(removeId, 2, bound + 1));
    QVERIFY(syncWithServer());
    QCOMPARE(lists(), 0);
}

QTEST_GUILESS_MAIN(TestConnectionFaults)
#include "tst_connectionfaults.moc"
