// A controller proxy driven through a real connection to the simulated
// traffic-control server over loopback TCP.

#include <TavrixLink/Connection.h>
#include <TavrixLink/Notification.h>
#include <TavrixLink/Response.h>

#include "../../examples/workstation/TrafficLight.h"

#include <SimulatedController.h>
#include <SimulatorServer.h>

#include <QtEndian>
#include <QtTest>

namespace {

// Two controllers on one server, so that the routing of replies to the right proxy can be checked.
constexpr quint32 ControllerId = 7;
constexpr quint32 OtherControllerId = 8;
// Upper bound in milliseconds for every wait in these tests.
constexpr int Timeout = 10000;
const QString UserName = QStringLiteral("operator");
const QString Password = QStringLiteral("green wave");

QByteArray le32(quint32 value)
{
    // Uninitialized is enough because qToLittleEndian overwrites all four bytes.
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Waits until \a response completes and returns its status.
int completion(Response *response)
{
    // The guard lets the result be read only if the response still exists once the wait is over.
    QPointer<Response> guard(response);
    QSignalSpy finished(response, &Response::finished);
    if (!finished.wait(Timeout))
        return -1;
    // -1 means no finish within Timeout and -2 means the response was gone by then; any other
    // value is its status.
    return guard ? guard->error() : -2;
}

} // namespace

class TestLightObjectServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void goesOnLineFromTheDeviceList();
    void setPhaseCompletesWithDeviceOk();
    void statusFillsProperties();
    void phaseEventBecomesNotification();
    void unknownCommandFailsThroughSetError();
    void repliesReachOnlyTheirProxy();
    void followsTheDeviceOffAndOnLine();

private:
    void connectAndWaitOnLine();

    std::unique_ptr<TavrixSim::SimulatorServer> server;
    std::unique_ptr<Tavrix::Connection> connection;
    std::unique_ptr<TrafficLight> light;
};

// Every test runs against a server without login and against one that asks for it.
void TestLightObjectServer::initTestCase_data()
{
    // Global data, so every test below runs once without login and once with it.
    QTest::addColumn<bool>("login");
    QTest::newRow("without login") << false;
    QTest::newRow("with login") << true;
}

void TestLightObjectServer::init()
{
    QFETCH_GLOBAL(bool, login);
    TavrixSim::SimulatorConfig config;
    // Port 0 lets the system pick a free port, which serverPort() reports to the connection.
    config.port = 0;
    if (login)
        config.users = {{UserName, Password}};
    config.controllerIds = {ControllerId, OtherControllerId};
    config.phaseDurationMsec = 60000; // the test moves phases itself
    server.reset(new TavrixSim::SimulatorServer(config));
    QVERIFY2(server->start(), qPrintable(server->errorString()));

    connection.reset(new Tavrix::Connection);
    connection->setRemoteHost(QStringLiteral("127.0.0.1"));
    connection->setRemotePort(server->serverPort());
    // The proxy is created before the connection starts, so it follows the device list from the
    // first update.
    light.reset(new TrafficLight(ControllerId, connection.get()));
}

void TestLightObjectServer::cleanup()
{
    // Reverse order of creation: the proxy holds a raw pointer to the connection, which talks to
    // the server.
    light.reset();
    connection.reset();
    server.reset();
}

void TestLightObjectServer::connectAndWaitOnLine()
{
    QFETCH_GLOBAL(bool, login);
    QSignalSpy connected(light.get(), &LightObject::connected);
    QVERIFY(connection->start());
    if (login) {
        // With login the connection stops in AuthRequiredState and the proxy stays off line until
        // credentials are given.
        QTRY_COMPARE_WITH_TIMEOUT(connection->state(), Tavrix::Connection::AuthRequiredState, Timeout);
        QVERIFY(!light->isConnected());
        connection->authenticate(&UserName, &Password);
    }
    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), Tavrix::Connection::ReadyState, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(light->isConnected(), Timeout);
    // Going on line must signal exactly once.
    QCOMPARE(connected.count(), 1);
    // Going on line sent the event mask; let its reply clear the pending table.
    QTRY_COMPARE_WITH_TIMEOUT(server->controller(ControllerId)->eventMask(), 0u, Timeout);
}

void TestLightObjectServer::goesOnLineFromTheDeviceList()
{
    connectAndWaitOnLine();
    // The connection lists the controller under the Tavrix protocol.
    QVERIFY(connection->contains(0x03051967, int(ControllerId)));
}

void TestLightObjectServer::setPhaseCompletesWithDeviceOk()
{
    connectAndWaitOnLine();
    Response *response = light->sendCommand(0x1001, le32(3));
    QVERIFY(response);
    // 0x1200 is the device-OK status.
    QCOMPARE(completion(response), 0x1200);
    QCOMPARE(response->errorString(), QStringLiteral(">O.K."));
    QCOMPARE(server->controller(ControllerId)->phase(), 3u);
}

void TestLightObjectServer::statusFillsProperties()
{
    connectAndWaitOnLine();
    light->setPhase(2);
    light->setProgram(5);
    // Waiting for the program to reach the server makes GET_STAT read the new values.
    QTRY_COMPARE_WITH_TIMEOUT(server->controller(ControllerId)->program(), 5u, Timeout);

    QSignalSpy stateChanged(light.get(), &LightObject::stateChanged);
    // The keyword is given in lower case and resolved by the proxy.
    Response *response = light->sendCommand(QStringLiteral("get_stat"));
    QVERIFY(response);
    QSignalSpy finished(light.get(), &LightObject::responseFinished);
    QVERIFY(finished.wait(Timeout));
    // Busy, then the properties, then idle again.
    QCOMPARE(stateChanged.count(), 3);
    QCOMPARE(light->property("currentPhase"), QVariant(2u));
    QCOMPARE(light->property("currentProgram"), QVariant(5u));
    QCOMPARE(light->property("controlSource"), QVariant(quint32(TavrixSim::SimulatedController::ServerControl)));
    QVERIFY(response->toString().contains(QStringLiteral(" фаза:2")));
}

void TestLightObjectServer::phaseEventBecomesNotification()
{
    connectAndWaitOnLine();
    // 1 << PhaseEvent is the mask the server is then expected to hold, 0x10.
    light->setEventMask(1u << TavrixSim::SimulatedController::PhaseEvent);
    QTRY_COMPARE_WITH_TIMEOUT(server->controller(ControllerId)->eventMask(), 0x10u, Timeout);

    QString text;
    int sender = 0;
    connect(light.get(), &LightObject::notification, this, [&](Notification *n) {
        text = n->toString();
        sender = n->senderId();
    });
    light->setPhase(4);
    QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), Timeout);
    // The notification text starts with the event number 4 and the phase number.
    QVERIFY2(text.startsWith(QStringLiteral("4(смена фазы): номер фазы:4 длительность фазы:")), qPrintable(text));
    QCOMPARE(sender, int(ControllerId));
    QTRY_COMPARE_WITH_TIMEOUT(light->property("currentPhase"), QVariant(4u), Timeout);
}

void TestLightObjectServer::unknownCommandFailsThroughSetError()
{
    connectAndWaitOnLine();
    Response *response = light->sendCommand(0x1777);
    QVERIFY(response);
    QSignalSpy replied(response, &Response::responseFinished);
    // The unknown command 0x1777 ends with status 5 through setError(), so responseFinished never
    // fires.
    QCOMPARE(completion(response), 5);
    QCOMPARE(replied.count(), 0);
    QCOMPARE(response->errorString(true), QStringLiteral("INVALID_COMMAND(Неверная команда)"));
}

void TestLightObjectServer::repliesReachOnlyTheirProxy()
{
    // A second proxy on the same connection, created before it starts.
    TrafficLight other(OtherControllerId, connection.get());
    connectAndWaitOnLine();
    QTRY_VERIFY_WITH_TIMEOUT(other.isConnected(), Timeout);

    const quint32 otherPhase = server->controller(OtherControllerId)->phase();
    QSignalSpy otherFinished(&other, &LightObject::responseFinished);
    // otherPhase % 4 + 1 always differs from otherPhase (2 gives 3, 4 gives 1), so a stray reply
    // would show up as a changed phase on the other controller.
    Response *response = light->sendCommand(0x1001, le32(otherPhase % 4 + 1));
    QCOMPARE(completion(response), 0x1200);
    QCOMPARE(otherFinished.count(), 0);
    QCOMPARE(server->controller(OtherControllerId)->phase(), otherPhase);
}

void TestLightObjectServer::followsTheDeviceOffAndOnLine()
{
    connectAndWaitOnLine();
    QSignalSpy connected(light.get(), &LightObject::connected);
    // Removing the controller from the server takes the proxy off line and drops it from the
    // connection's list.
    QVERIFY(server->removeController(ControllerId));
    QVERIFY(connected.wait(Timeout));
    QCOMPARE(connected.takeFirst().at(0).toBool(), false);
    QVERIFY(!light->isConnected());
    QVERIFY(!connection->contains(0x03051967, int(ControllerId)));
    // Off line, commands are refused.
    QVERIFY(!light->sendCommand(0x1001, le32(1)));

    light->setEventMask(0x18); // goes out when the controller is back
    QVERIFY(server->addController(ControllerId));
    QVERIFY(connected.wait(Timeout));
    QCOMPARE(connected.takeFirst().at(0).toBool(), true);
    // The mask set while off line is sent on return, so the server ends with 0x18.
    QTRY_COMPARE_WITH_TIMEOUT(server->controller(ControllerId)->eventMask(), 0x18u, Timeout);
}

QTEST_GUILESS_MAIN(TestLightObjectServer)
#include "tst_lightobject_server.moc"
