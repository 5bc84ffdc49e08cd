// The tavrix-sim command: its options, the port on its first line, and a
// connection's whole life against it.

#include <TavrixLink/Connection.h>

#include <QProcess>
#include <QtEndian>
#include <QtTest>

using Tavrix::Connection;
using Tavrix::Command::Message;

namespace {
constexpr int TavrixProtocol = 0x03051967;
constexpr quint32 PhaseEvent = 4;
} // namespace

class TestTavrixSim : public QObject
{
    Q_OBJECT

private slots:
    void conversation();
    void invalidOptions_data();
    void invalidOptions();
};

void TestTavrixSim::conversation()
{
    QProcess simulator;
    // With --port 0 the test cannot know the port beforehand, so it reads it back from the
    // simulator's first output line; --ids, --phase-time and --allowed set what the connection is
    // expected to see later.
    simulator.start(QStringLiteral(TAVRIX_SIM_PATH),
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--ids"), QStringLiteral("5,6"),
            QStringLiteral("--phase-time"), QStringLiteral("100"), QStringLiteral("--allowed"),
            QStringLiteral("Tavrix:GET_STAT,SET_EVENT") });
    QVERIFY(simulator.waitForStarted());
    // Allows up to 10 s for that first line; text that is not a number, or is 0, fails the checks
    // just below.
    QTRY_VERIFY_WITH_TIMEOUT(simulator.canReadLine(), 10000);
    bool ok = false;
    const quint16 port = simulator.readLine().trimmed().toUShort(&ok);
    QVERIFY(ok);
    QVERIFY(port != 0);

    Connection connection;
    connection.setRemoteHost(QStringLiteral("127.0.0.1"));
    connection.setRemotePort(port);
    QVERIFY(connection.start());
    QTRY_COMPARE(connection.state(), Connection::ReadyState);
    // Waits until device 6 is known, then expects device 5 to be known already, without waiting
    // again.
    QTRY_VERIFY(connection.contains(TavrixProtocol, 6));
    QVERIFY(connection.contains(TavrixProtocol, 5));

    QSignalSpy allowed(&connection, &Connection::allowedCommandsChanged);
    connection.refreshAllowedCommands(QStringLiteral("Tavrix"));
    QVERIFY(allowed.wait());
    // The list must equal the commands given after "Tavrix:" in --allowed, in the same order.
    QCOMPARE(connection.getAllowedCommands(TavrixProtocol), (QStringList { "GET_STAT", "SET_EVENT" }));

    // The controller runs through its phases on its own and reports each change.
    QSignalSpy records(&connection, qOverload<const Message &>(&Connection::message));
    // 1u << PhaseEvent is 16, a mask with only bit 4 set; request returns a negative value when it
    // cannot send.
    QVERIFY(connection.request(TavrixProtocol, 5, QStringLiteral("SET_EVENT"), 1u << PhaseEvent) >= 0);
    // Counts received messages whose id is 0 and whose remote id is 5; with a 100 ms phase time,
    // two of them are expected well within the 10 s limit.
    QTRY_VERIFY_WITH_TIMEOUT(std::count_if(records.cbegin(), records.cend(),
                                 [](const QList<QVariant> &arguments) {
                                     const Message message = arguments.at(0).value<Message>();
                                     return message.id == 0 && message.remoteId == 5;
                                 })
            >= 2,
        10000);

    simulator.kill();
    // Killing the simulator must bring the connection back to UnconnectedState and drop the
    // devices it had learnt.
    QTRY_COMPARE_WITH_TIMEOUT(connection.state(), Connection::UnconnectedState, 10000);
    QVERIFY(!connection.contains(TavrixProtocol, 5));
    simulator.waitForFinished();
}

void TestTavrixSim::invalidOptions_data()
{
    // Each row holds options with one invalid value; invalidOptions appends them after --port 0.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("port") << QStringList { "--port", "x" };
    QTest::newRow("address") << QStringList { "--address", "nowhere" };
    QTest::newRow("ids") << QStringList { "--ids", "1,b" };
    QTest::newRow("phase time") << QStringList { "--phase-time", "0" };
    QTest::newRow("allowed commands without protocol") << QStringList { "--allowed", "GET_STAT" };
    QTest::newRow("user without password") << QStringList { "--user", "operator" };
}

void TestTavrixSim::invalidOptions()
{
    QFETCH(QStringList, arguments);
    QProcess simulator;
    simulator.start(
        QStringLiteral(TAVRIX_SIM_PATH), QStringList { "--port", "0" } + arguments); // the last value counts
    // Each row must make the simulator exit by itself with status 2, print nothing on standard
    // output, and begin standard error with the tool's name.
    QVERIFY(simulator.waitForFinished(10000));
    QCOMPARE(simulator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(simulator.exitCode(), 2);
    QVERIFY(simulator.readAllStandardOutput().isEmpty());
    QVERIFY(simulator.readAllStandardError().startsWith("tavrix-sim: "));
}

QTEST_GUILESS_MAIN(TestTavrixSim)
#include "tst_tavrixsim.moc"
