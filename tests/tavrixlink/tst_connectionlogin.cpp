// Login with SRP-6a and signed messages: against the simulator for whole
// logins, and against a scripted server (doing the server's arithmetic with
// the simulator's SRP code) for proofs, malformed challenges and signatures.

#include "../common/MessageCapture.h"
#include "ScriptedServer.h"

#include <SimulatorServer.h>
#include <SrpServer.h>

#include <TavrixLink/Connection.h>
#include <TavrixLink/ConnectionPrivate_p.h>
#include <TavrixLink/Diagnostics.h>

#include <QCryptographicHash>
#include <QtEndian>
#include <QtTest>

using Tavrix::Connection;
using Tavrix::Command::Message;
using TavrixSim::SimulatorConfig;
using TavrixSim::SimulatorServer;
using TavrixSim::SrpServer;

namespace {

// Tests the client's SRP-6a login and the signatures it puts on messages afterwards. Whole logins
// run against the simulator for every group and for refused credentials. The finer cases run
// against the scripted server, where an SrpServer does the server's half of the arithmetic: the
// test checks the client's proof with it and answers with an exact, altered or malformed server
// message. After a login each signed message is its content followed by an MD5 over the content, a
// 32-bit counter and the shared key, and the counter starts at 0. The helpers build on each other:
// connectToScript, then answerLoginRequest, then the server proof in loginByScript.
constexpr int TavrixProtocol = 0x03051967;
// Number field of unnumbered control messages such as the device-list request; read as a signed
// 32-bit value it is -1.
constexpr quint32 NoNumber = 0xFFFFFFFF;
// Non-ASCII on purpose: the login request carries UserName.toUtf8(), so a wrong text encoding
// would change the bytes compared in connectToScript.
const QString UserName = QStringLiteral("оператор");
// Also used with the "guest" user, whose own password differs, to build the "another user's
// password" refusal.
const QString Password = QStringLiteral("зелёная волна");

// Connection::message is overloaded, so the Message overload has to be picked explicitly for
// QSignalSpy and connect.
auto recordSignal = qOverload<const Message &>(&Connection::message);

// Eight bytes: the id, then the number. For example, controlMessage(0x201, 1) heads a proof, and
// the proof itself starts at offset 8.
QByteArray controlMessage(quint32 id, quint32 number)
{
    return ScriptedServer::uint32(id) + ScriptedServer::uint32(number);
}

// The 16-byte MD5 that must follow a signed message's content. With counter 0 and the agreed key,
// it is the expected tail of the first signed device-list request.
QByteArray signature(const QByteArray &content, quint32 counter, const QByteArray &key)
{
    return QCryptographicHash::hash(content + ScriptedServer::uint32(counter) + key, QCryptographicHash::Md5);
}

// Port 0 lets the system choose a free port, which is read back with serverPort(). Two users
// exist, so a refused login can use a real user with someone else's password. Controller 22 is the
// last device the simulator lists.
SimulatorConfig simulatorConfig(const QString &groupId = QStringLiteral("2048"))
{
    SimulatorConfig config;
    config.port = 0;
    config.controllerIds = { 21, 22 };
    config.phaseDurationMsec = 60000;
    config.users = { { UserName, Password }, { QStringLiteral("guest"), QStringLiteral("guest") } };
    config.groupId = groupId;
    return config;
}

} // namespace

// One connection per test row, driven either against the simulator or against the scripted server
// with the SRP arithmetic done in the test.
class TestConnectionLogin : public QObject
{
    Q_OBJECT

private:
    void startAgainst(quint16 port);
    // Polls the connection's state for up to 5 s. It returns false on timeout rather than failing,
    // so helpers can chain it.
    bool waitForState(Connection::State state)
    {
        return QTest::qWaitFor([&] { return connection->state() == state; }, 5000);
    }
    bool connectToScript();
    bool answerLoginRequest(const QByteArray &challengeBody);
    bool loginByScript();

    // Records every message the client sends, in order. Index 0 is the first device-list request
    // and index 1 the login request.
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<Connection> connection;
    // Recreated in init for the 2048-bit group. It must be the same object for createUser,
    // challenge, verifyClientProof and sharedKey, because it holds the session.
    std::unique_ptr<SrpServer> srp; // the scripted server's side of the login
    // Filled by verifyClientProof and sent back with step 1 so the client can check the server.
    QByteArray agreedServerProof; // M2 as the scripted server computed it

private slots:
    void init();
    void cleanup();
    void loginUnderEveryGroup_data();
    void loginUnderEveryGroup();
    void refusedLogin_data();
    void refusedLogin();
    void credentialsStoredBeforeConnecting();
    void badSignatureAnsweredWithError();
    void serverProof_data();
    void serverProof();
    void proofWithoutChallenge();
    void malformedChallenge_data();
    void malformedChallenge();
    void signatureCounters();
    void newLoginStartsCounterAtZero();
    void noSecretInDiagnostics();
};

// A fresh server, connection and SRP session for every row, so no key or counter leaks between
// tests.
void TestConnectionLogin::init()
{
    server = std::make_unique<ScriptedServer>();
    connection = std::make_unique<Connection>();
    srp = std::make_unique<SrpServer>("2048");
    agreedServerProof.clear();
}

void TestConnectionLogin::cleanup()
{
    // Diagnostics are a global switch and must be off again for the next test.
    Tavrix::setDiagnosticsEnabled(false);
    // The connection is destroyed before the server it talks to.
    connection.reset();
    server.reset();
}

void TestConnectionLogin::startAgainst(quint16 port)
{
    connection->setRemoteHost(QStringLiteral("127.0.0.1"));
    connection->setRemotePort(port);
    connection->start();
}

// Connects to the scripted server, which asks for a login, and logs in up to
// the login request: [device-list request, login request].
bool TestConnectionLogin::connectToScript()
{
    startAgainst(server->port());
    // Waiting for one message means waiting for the first device-list request, which shows the
    // client is talking.
    if (!server->waitForClient() || !server->waitForMessages(1))
        return false;
    // Status 1 in an 0x200 message asks for a login and moves the client to AuthRequiredState.
    server->sendMessage(controlMessage(0x200, 1));
    if (!waitForState(Connection::AuthRequiredState))
        return false;
    connection->authenticate(&UserName, &Password);
    // Step 0 of 0x201 carries the user name in UTF-8. authenticate must switch to
    // AuthenticationState at once, before any answer.
    return server->waitForMessages(2) && server->messages.at(1) == controlMessage(0x201, 0) + UserName.toUtf8()
        && connection->state() == Connection::AuthenticationState;
}

// Sends a challenge and checks the client's proof with the server's arithmetic.
bool TestConnectionLogin::answerLoginRequest(const QByteArray &challengeBody)
{
    // Counting from the current size lets this run after any number of earlier messages.
    const int before = server->messages.size();
    // The challenge is sent as step 0 of 0x201. Its body is the salt, the group, a zero byte and
    // B, in that order.
    server->sendMessage(controlMessage(0x201, 0) + challengeBody);
    if (!server->waitForMessages(before + 1))
        return false;
    const QByteArray proof = server->messages.last();
    // The proof is the step-1 header followed by the client's part. verifyClientProof checks M1
    // and writes M2 into agreedServerProof.
    return proof.startsWith(controlMessage(0x201, 1)) && srp->verifyClientProof(proof.mid(8), agreedServerProof);
}

bool TestConnectionLogin::loginByScript()
{
    // The verifier is made from the same name and password the client sends, so a correct client
    // proof must match.
    const TavrixSim::SrpUser user = srp->createUser(UserName, Password);
    if (!connectToScript() || !answerLoginRequest(srp->challenge(user)))
        return false;
    // Sending the exact M2 back completes the login. The client then becomes ready and signs its
    // device-list request as the fourth message.
    server->sendMessage(controlMessage(0x201, 1) + agreedServerProof);
    return waitForState(Connection::ReadyState)
        && server->waitForMessages(4); // and the signed device-list request // and the signed device-list request
}

void TestConnectionLogin::loginUnderEveryGroup_data()
{
    // One row per group name, from 1024 to 8192 bits.
    QTest::addColumn<QString>("groupId");
    for (const char *id : { "1024", "1536", "2048", "3072", "4096", "6144", "8192" })
        QTest::newRow(id) << QString::fromLatin1(id);
}

void TestConnectionLogin::loginUnderEveryGroup()
{
    QFETCH(QString, groupId);
    SimulatorServer simulator(simulatorConfig(groupId));
    QVERIFY(simulator.start());
    // The spy is attached before start so the sequence compared below begins with ConnectingState.
    QSignalSpy states(connection.get(), &Connection::stateChanged);
    startAgainst(simulator.serverPort());
    QTRY_COMPARE(connection->state(), Connection::AuthRequiredState);
    connection->authenticate(&UserName, &Password);
    // authenticate changes the state synchronously; only the move to ReadyState needs the wait.
    QCOMPARE(connection->state(), Connection::AuthenticationState);
    // This waits longer than the other tests, because the whole SRP exchange of the row's group
    // runs against the simulator.
    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), Connection::ReadyState, 20000);
    // The device list comes only in answer to a correctly signed request.
    QTRY_VERIFY(connection->contains(TavrixProtocol, 22));
    // Each stateChanged carries the new state first. Exactly five changes, with nothing repeated
    // or skipped, are expected.
    QList<Connection::State> sequence;
    for (const QList<QVariant> &arguments : qAsConst(states))
        sequence.append(arguments.at(0).value<Connection::State>());
    QCOMPARE(sequence,
        (QList<Connection::State> { Connection::ConnectingState, Connection::ConnectedState,
            Connection::AuthRequiredState, Connection::AuthenticationState, Connection::ReadyState }));

    QSignalSpy records(connection.get(), recordSignal);
    // request returns the number it put on the message, which the reply must carry back.
    const int number = connection->request(TavrixProtocol, 21, QStringLiteral("GET_STAT"), QVariant());
    QVERIFY(records.wait());
    const Message reply = records.at(0).at(0).value<Message>();
    QCOMPARE(uint(reply.id), 1u); // not 9: the signature held
    QCOMPARE(int(reply.number), number);
}

void TestConnectionLogin::refusedLogin_data()
{
    // Three ways to fail: a wrong password, an unknown user, and the password of a different user.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << UserName << QStringLiteral("красная волна");
    QTest::newRow("unknown user") << QStringLiteral("nobody") << Password;
    QTest::newRow("another user's password") << QStringLiteral("guest") << Password;
}

void TestConnectionLogin::refusedLogin()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    SimulatorServer simulator(simulatorConfig());
    QVERIFY(simulator.start());
    startAgainst(simulator.serverPort());
    QTRY_COMPARE(connection->state(), Connection::AuthRequiredState);
    // Pointers to the row's strings. The refusal must reach AuthErrorState, and no device list
    // arrives before a login succeeds.
    connection->authenticate(&user, &password);
    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), Connection::AuthErrorState, 10000);
    QVERIFY(!connection->contains(TavrixProtocol, 21));

    // From the refusal the host may try again.
    connection->authenticate(&UserName, &Password);
    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), Connection::ReadyState, 10000);
}

void TestConnectionLogin::credentialsStoredBeforeConnecting()
{
    SimulatorServer simulator(simulatorConfig());
    QVERIFY(simulator.start());
    QSignalSpy states(connection.get(), &Connection::stateChanged);
    const QString other = QStringLiteral("guest");
    connection->authenticate(&other, &Password);
    connection->authenticate(&UserName); // keeps the password
    QCOMPARE(connection->userName(), UserName);
    QCOMPARE(connection->state(), Connection::UnconnectedState);
    QCOMPARE(states.count(), 0);

    startAgainst(simulator.serverPort());
    QTRY_COMPARE(connection->state(), Connection::AuthRequiredState);
    // With no arguments, authenticate uses what was stored. Had the second call dropped the
    // password, this login would end in refusal instead of ReadyState.
    connection->authenticate();
    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), Connection::ReadyState, 10000);
}

void TestConnectionLogin::badSignatureAnsweredWithError()
{
    SimulatorServer simulator(simulatorConfig());
    QVERIFY(simulator.start());
    startAgainst(simulator.serverPort());
    QTRY_COMPARE(connection->state(), Connection::AuthRequiredState);
    connection->authenticate(&UserName, &Password);
    QTRY_VERIFY_WITH_TIMEOUT(connection->contains(TavrixProtocol, 22), 10000); // the last device of the list

    // Overwriting the private key after the login makes every later signature wrong while the
    // counter stays right.
    Connection::Private::get(connection.get())->sharedKey = QByteArray(20, 'k'); // not the agreed key
    QSignalSpy records(connection.get(), recordSignal);
    const int number = connection->request(TavrixProtocol, 21, QStringLiteral("GET_STAT"), QVariant());
    QVERIFY(records.wait());
    const Message answer = records.at(0).at(0).value<Message>();
    // The simulator answers the badly signed request with id 9 and the request's own number.
    QCOMPARE(uint(answer.id), 9u);
    QCOMPARE(int(answer.number), number);
}

void TestConnectionLogin::serverProof_data()
{
    // The codes are decoded by the switch in serverProof.
    QTest::addColumn<int>("change"); // 0 none, 1 one byte changed, 2 shorter, 3 longer, 4 empty
    QTest::addColumn<bool>("accepted");
    QTest::newRow("exact") << 0 << true;
    QTest::newRow("one byte changed") << 1 << false;
    QTest::newRow("one byte short") << 2 << false;
    QTest::newRow("one byte more") << 3 << false;
    QTest::newRow("empty") << 4 << false;
}

void TestConnectionLogin::serverProof()
{
    QFETCH(int, change);
    QFETCH(bool, accepted);
    // A new user and challenge are made here, and the client's proof is checked by
    // answerLoginRequest.
    QVERIFY(connectToScript());
    QVERIFY(answerLoginRequest(srp->challenge(srp->createUser(UserName, Password))));
    // The length before A counts its bytes: 256 for a 2048-bit group, fewer when A has leading zero bytes.
    const QByteArray clientProof = server->messages.last();
    // Layout after the 8-byte header: a 2-byte little-endian length, A, then a 20-byte M1. For
    // example, 256 bytes of A give 8 + 2 + 256 + 20 = 286 bytes.
    const int publicSize = qFromLittleEndian<quint16>(clientProof.constData() + 8);
    QVERIFY(publicSize > 240 && publicSize <= 256);
    QCOMPARE(clientProof.size(), 8 + 2 + publicSize + 20);
    QByteArray proof = agreedServerProof;
    switch (change) {
    case 1:
        // Flips the lowest bit of byte 7, keeping the length and so testing the comparison of
        // contents.
        proof[7] = char(proof.at(7) ^ 0x01);
        break;
    case 2:
        proof.chop(1);
        break;
    case 3:
        proof.append('\0');
        break;
    case 4:
        proof.clear();
        break;
    default:
        break;
    }
    server->sendMessage(controlMessage(0x201, 1) + proof);
    // An exact M2 leads to ReadyState. The first signed message uses counter 0 and the key the
    // server computed.
    if (accepted) {
        QTRY_COMPARE(connection->state(), Connection::ReadyState);
        QVERIFY(server->waitForMessages(4));
        const QByteArray request = controlMessage(0x101, NoNumber);
        QCOMPARE(server->messages.at(3), request + signature(request, 0, srp->sharedKey()));
        return;
    }
    // A pong as the fourth message shows the client handled the bad proof, sent nothing in reply
    // and stayed in AuthenticationState.
    server->sendMessage(controlMessage(0x300, 0)); // answered once the proof is handled
    QVERIFY(server->waitForMessages(4));
    QCOMPARE(server->messages.at(3), ScriptedServer::uint32(0x301));
    QCOMPARE(connection->state(), Connection::AuthenticationState);
}

void TestConnectionLogin::proofWithoutChallenge()
{
    QVERIFY(connectToScript());
    server->sendMessage(controlMessage(0x201, 1)); // an empty proof before any challenge
    server->sendMessage(controlMessage(0x300, 0));
    QVERIFY(server->waitForMessages(3));
    QCOMPARE(connection->state(), Connection::AuthenticationState);
}

void TestConnectionLogin::malformedChallenge_data()
{
    // The rows show the challenge layout: a length byte with that many salt bytes, the group name
    // as text, a zero byte, then B.
    QTest::addColumn<QByteArray>("body");
    const QByteArray salt = QByteArray::fromHex("026162"); // length 2, "ab"
    const QByteArray zero(1, '\0');
    const QByteArray b = QByteArray::fromHex("0123456789abcdef");
    QTest::newRow("nothing after the header") << QByteArray();
    // A salt length larger than the bytes that follow it.
    QTest::newRow("salt beyond the end") << QByteArray::fromHex("0a616263");
    QTest::newRow("salt length 255, nothing else") << QByteArray::fromHex("ff");
    QTest::newRow("no zero byte after the group") << salt + "2048";
    // A group name of the right form that no group matches.
    QTest::newRow("group OpenSSL does not know") << salt + "2047" + zero + b;
    QTest::newRow("B missing") << salt + "2048" + zero;
    // B given as a single zero byte.
    QTest::newRow("B zero") << salt + "2048" + zero + zero;
}

void TestConnectionLogin::malformedChallenge()
{
    QFETCH(QByteArray, body);
    QVERIFY(connectToScript());
    // The ping follows the bad challenge, so its pong marks the point where the challenge has been
    // handled.
    server->sendMessage(controlMessage(0x201, 0) + body);
    server->sendMessage(controlMessage(0x300, 0));
    QVERIFY(server->waitForMessages(3));
    QCOMPARE(server->messages.at(2), ScriptedServer::uint32(0x301)); // no proof went out
    QCOMPARE(connection->state(), Connection::AuthenticationState);
}

void TestConnectionLogin::signatureCounters()
{
    // A 100 ms inactivity interval makes the client ping soon after its first request, between the
    // two signed requests.
    Connection::Private::get(connection.get())->setInactivityInterval(100);
    QVERIFY(loginByScript());
    const QByteArray key = srp->sharedKey();
    const QByteArray deviceList = controlMessage(0x101, NoNumber);
    // Counter values in this test: device list 0, first request 1, the ping unsigned and not
    // counted, second request 2, allowed-commands refresh 3.
    QCOMPARE(server->messages.at(3), deviceList + signature(deviceList, 0, key));

    // The request number and the signature counter are separate counts: this request has number 0
    // and counter 1.
    QCOMPARE(connection->request(TavrixProtocol, 5, 0x1100, QVariant()), 0);
    QVERIFY(server->waitForMessages(5));
    const QByteArray first = ScriptedServer::message(0x1100, 0, TavrixProtocol, 5);
    QCOMPARE(server->messages.at(4), first + signature(first, 1, key));

    QVERIFY(server->waitForMessages(6)); // the silence brings a ping, which is never signed
    QCOMPARE(server->messages.at(5), ScriptedServer::uint32(0x300));

    QCOMPARE(connection->request(TavrixProtocol, 5, 0x1001, 3), 1);
    // A refresh by name is sent as a 0x302 message with the protocol's identifier and remote id 0.
    // It is signed like any request.
    connection->refreshAllowedCommands(QStringLiteral("Tavrix"));
    QVERIFY(server->waitForMessages(8));
    const QByteArray second = ScriptedServer::message(0x1001, 1, TavrixProtocol, 5, ScriptedServer::uint32(3));
    QCOMPARE(server->messages.at(6), second + signature(second, 2, key));
    const QByteArray allowed = ScriptedServer::message(0x302, NoNumber, TavrixProtocol, 0);
    QCOMPARE(server->messages.at(7), allowed + signature(allowed, 3, key));
}

void TestConnectionLogin::newLoginStartsCounterAtZero()
{
    // The login leaves the SRP session in srp, and the first request below takes number 0.
    QVERIFY(loginByScript());
    QCOMPARE(connection->request(TavrixProtocol, 5, 0x1100, QVariant()), 0);
    QVERIFY(server->waitForMessages(5));
    server->closeClient();
    // The server drops the client, and the connection must come back to UnconnectedState before
    // the restart.
    QTRY_COMPARE(connection->state(), Connection::UnconnectedState);

    // The next connection is open without login: nothing is signed.
    server->client = nullptr;
    server->messages.clear();
    startAgainst(server->port());
    QVERIFY(server->waitForClient());
    QVERIFY(server->waitForMessages(1));
    // Without an 0x200 message no login is asked for. An ordinary device-added message makes the
    // connection ready with nothing signed.
    server->sendMessage(ScriptedServer::message(3, NoNumber, TavrixProtocol, 5));
    QTRY_COMPARE(connection->state(), Connection::ReadyState);
    // The request number goes on at 1 across the reconnection, unlike the signature counter.
    QCOMPARE(connection->request(TavrixProtocol, 5, 0x1100, QVariant()), 1);
    QVERIFY(server->waitForMessages(3));
    QCOMPARE(server->messages.at(1), controlMessage(0x101, NoNumber));
    QCOMPARE(server->messages.at(2), ScriptedServer::message(0x1100, 1, TavrixProtocol, 5));

    // A new login: the first signed message uses the counter 0 and the new key.
    server->sendMessage(controlMessage(0x200, 1));
    QTRY_COMPARE(connection->state(), Connection::AuthRequiredState);
    // Stored credentials are reused. The login request is the fourth message of this connection.
    connection->authenticate();
    QVERIFY(server->waitForMessages(4));
    // A new SRP session gives a new shared key, which the signature below must use.
    srp = std::make_unique<SrpServer>("2048");
    QVERIFY(answerLoginRequest(srp->challenge(srp->createUser(UserName, Password))));
    server->sendMessage(controlMessage(0x201, 1) + agreedServerProof);
    QVERIFY(server->waitForMessages(6));
    const QByteArray deviceList = controlMessage(0x101, NoNumber);
    // After the new login, the signed device-list request starts again at counter 0.
    QCOMPARE(server->messages.at(5), deviceList + signature(deviceList, 0, srp->sharedKey()));
}

void TestConnectionLogin::noSecretInDiagnostics()
{
    // Diagnostics are switched on before the login, so every step of it is logged into the
    // capture.
    Tavrix::setDiagnosticsEnabled(true);
    MessageCapture capture;
    QVERIFY(loginByScript());
    // A step-0 login packet after the login is reported and takes the connection back to
    // AuthenticationState.
    server->sendMessage(controlMessage(0x201, 0)); // an unexpected login packet is reported
    QTRY_COMPARE(connection->state(), Connection::AuthenticationState);
    const QString log = capture.messages().join(QLatin1Char('\n'));
    QVERIFY(log.contains(QLatin1String("unexpected login packet")));
    // Neither the password nor the key may appear, whether as raw text, as hex in either case, or
    // as Base64.
    QVERIFY(!log.contains(Password));
    QVERIFY(!log.contains(QString::fromLatin1(srp->sharedKey().toHex()), Qt::CaseInsensitive));
    QVERIFY(!log.contains(QString::fromLatin1(srp->sharedKey().toBase64())));
}

QTEST_GUILESS_MAIN(TestConnectionLogin)
#include "tst_connectionlogin.moc"
