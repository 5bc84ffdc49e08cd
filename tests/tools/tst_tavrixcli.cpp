// The tavrix-cli command as a script uses it: a real process against the
// simulated server, which runs inside the test on a free port.

#include <SimulatedController.h>
#include <SimulatorServer.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QtTest>

#include <algorithm>

#include <memory>

using TavrixSim::SimulatorConfig;
using TavrixSim::SimulatorServer;

namespace {

// Protocol id under which init registers the allowed commands; the rows that pass --protocol
// Norvik ask for a different protocol.
constexpr int TavrixProtocol = 0x03051967;
// The controller the tests talk to; init also adds controller 9, and 8 is not among them, which
// the not-reported case relies on.
constexpr quint32 Device = 7;
// The simulator's phase length, kept short so that a brief watch sees at least two phase changes.
constexpr int PhaseMsec = 200;
constexpr int ProcessMsec = 60000; // generous: the sanitizer build starts slowly
// Credentials the login test gives its own server and then supplies through a file or the
// environment.
const char UserName[] = "operator";
const char Password[] = "green wave";

// Result of one CLI run. exitCode stays -1 when the process timed out or did not exit normally, so
// any comparison with 0, 1, 2 or 64 fails.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;

    // Splits the output into lines and drops empty ones, so the final newline adds no empty entry.
    QStringList lines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Lists the keys each JSON line must carry, chosen by its type field; an unknown type gives an
// empty list, so only the type order check applies to it.
QStringList keysOf(const QString &type)
{
    static const QHash<QString, QStringList> keys {
        { "reply", { "device", "code", "keyword", "status", "statusText", "time", "params" } },
        { "error", { "device", "code", "keyword", "status", "statusText" } },
        { "event", { "device", "code", "keyword", "time", "params" } },
        { "device", { "device", "protocol" } },
        { "allowed", { "protocol", "commands" } },
    };
    return keys.value(type);
}

} // namespace

class TestTavrixCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void status();
    void setPhaseThenStatus();
    void refusals_data();
    void refusals();
    void watchPrintsPhaseChanges();
    void watchUntilInterrupted();
    void eventMask_data();
    void eventMask();
    void usageErrorsBeforeConnecting_data();
    void usageErrorsBeforeConnecting();
    void describeWithoutConnecting_data();
    void describeWithoutConnecting();
    void jsonLines_data();
    void jsonLines();
    void connectionFailures_data();
    void connectionFailures();
    void login_data();
    void login();

private:
    void startServer(const SimulatorConfig &config);
    CliRun runCli(const QStringList &arguments, const QProcessEnvironment &environment = cleanEnvironment());
    QStringList server() const;
    static QProcessEnvironment cleanEnvironment();

    std::unique_ptr<SimulatorServer> m_server;
};

void TestTavrixCli::init()
{
    SimulatorConfig config;
    // Port 0 lets the server take a free port, which server() reads back.
    config.port = 0;
    // Two controllers, so --devices prints two device lines.
    config.controllerIds = { Device, 9 };
    config.phaseDurationMsec = PhaseMsec;
    // Only these three commands are allowed, so SET_YF is refused for lack of rights.
    config.allowedCommands.insert(TavrixProtocol, { "GET_STAT", "SET_PHASE", "SET_EVENT" });
    startServer(config);
}

void TestTavrixCli::cleanup()
{
    // Destroying the server between tests gives each test fresh controller state.
    m_server.reset();
}

void TestTavrixCli::status()
{
    // The output text is matched literally, including the status wording and the field labels.
    const CliRun run = runCli({ "-d", "7", "GET_STAT" });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines().size(), 1);
    const QString line = run.lines().constFirst();
    QVERIFY2(
        line.startsWith(QStringLiteral("GET_STAT >O.K.(команда выполнена успешно) флаги аварии:0")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral(" фаза:")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral(" счётчик цикла:")), qPrintable(line));
    QVERIFY(run.err.isEmpty());
}

void TestTavrixCli::setPhaseThenStatus()
{
    // A lowercase keyword is accepted, and the result is checked on the simulated controller
    // itself.
    const CliRun set = runCli({ "-d", "7", "set_phase", "3" });
    QCOMPARE(set.exitCode, 0);
    QCOMPARE(set.out, QStringLiteral("SET_PHASE >O.K.(команда выполнена успешно)\n"));
    QCOMPARE(m_server->controller(Device)->phase(), 3u);

    // 0x1100 is the code of GET_STAT, as jsonLines also checks, so this status shows the phase
    // just set.
    const CliRun status = runCli({ "-d", "7", "0x1100" });
    QCOMPARE(status.exitCode, 0);
    QVERIFY2(status.out.contains(QStringLiteral(" фаза:3 ")), qPrintable(status.out));
}

void TestTavrixCli::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // The controller rejects phase 9 as a bad parameter; the refusal is still printed on stdout,
    // with stderr empty.
    QTest::newRow("controller refuses the phase")
        << QStringList { "-d", "7", "SET_PHASE", "9" } << "SET_PHASE >NOT_EXEC 2(неверные параметры)\n"
        << QString();
    QTest::newRow("command not allowed") << QStringList { "-d", "7", "SET_YF" }
                                         << "SET_YF NO_RIGHTS(Недостаточно прав для выполнения команды)\n"
                                         << QString();
    QTest::newRow("server refuses the protocol") << QStringList { "--protocol", "Norvik", "-d", "7", "0x1100" }
                                                 << "0x1100 INVALID_DEVICE_TYPE(Неверный тип устройства)\n"
                                                 << QString();
    // Device 8 is not in the server's list, so the CLI stops with a message on stderr and prints
    // nothing on stdout.
    QTest::newRow("device not reported") << QStringList { "-d", "8", "GET_STAT" } << QString()
                                         << "tavrix-cli: device 8 is not on line: the server does not report it\n";
}

// Refused by the server or the controller: exit 1.
void TestTavrixCli::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const CliRun run = runCli(arguments);
    // Every refusal here exits with 1, apart from usage errors (64) and connection failures (2).
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
}

void TestTavrixCli::watchPrintsPhaseChanges()
{
    // A watch of 2 with PhaseMsec phases must print at least two events, and each line is checked
    // for its shape.
    const CliRun run = runCli({ "-d", "7", "--watch", "2" });
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.lines();
    QVERIFY2(lines.size() >= 2, qPrintable(run.out));
    for (const QString &line : lines) {
        // time stamp, device, then the event
        const QStringList words = line.split(QLatin1Char(' '));
        // words[0] must parse as an ISO time with milliseconds; value() yields an empty string,
        // and so a failure, when a line has fewer words.
        QVERIFY2(QDateTime::fromString(words.value(0), Qt::ISODateWithMs).isValid(), qPrintable(line));
        QCOMPARE(words.value(1), QStringLiteral("7"));
        QVERIFY2(line.section(QLatin1Char(' '), 2).startsWith(QStringLiteral("4(смена фазы): номер фазы:")),
            qPrintable(line));
    }
}

// --watch 0 runs until a signal ends it, and then ends as a timed watch does.
void TestTavrixCli::watchUntilInterrupted()
{
    // Started directly rather than through runCli, since the test must signal the process while it
    // runs.
    QProcess process;
    process.setProcessEnvironment(cleanEnvironment());
    QByteArray out;
    // Output is gathered as it arrives, because the wait below counts lines before the process
    // ends.
    connect(&process, &QProcess::readyReadStandardOutput, this, [&] { out += process.readAllStandardOutput(); });
    process.start(QStringLiteral(TAVRIX_CLI_PATH), server() + QStringList { "-d", "7", "-w", "0", "GET_STAT" });
    // QTRY waits turn the event loop, which the in-process simulator needs in order to answer.
    QTRY_VERIFY_WITH_TIMEOUT(out.count('\n') >= 3, ProcessMsec); // the reply and two events
    // terminate asks the process to end (SIGTERM on Unix), and the CLI must then finish normally
    // with exit code 0.
    process.terminate();
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, ProcessMsec);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // Events and the reply come in the order they happen.
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
    // Only the presence of the reply line is checked, since events may come before or after it.
    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                 [](const QString &line) { return line.startsWith(QStringLiteral("GET_STAT >O.K.")); }),
        out.constData());
}

void TestTavrixCli::eventMask_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<uint>("mask");
    // eventMask presets the controller's mask to 0x10. Only SET_EVENT from the user or a watch may
    // change it, and watching sets every bit.
    QTest::newRow("a question leaves it") << QStringList { "-d", "7", "GET_STAT" } << 0x10u;
    QTest::newRow("a command leaves it") << QStringList { "-d", "7", "SET_PHASE", "2" } << 0x10u;
    QTest::newRow("the user sets it") << QStringList { "-d", "7", "SET_EVENT", "0x18" } << 0x18u;
    QTest::newRow("watching asks for every event") << QStringList { "-d", "7", "-w", "0.1" } << 0xFFFFFFFFu;
}

// What a controller reports to everyone changes only when the user means it to.
void TestTavrixCli::eventMask()
{
    QFETCH(QStringList, arguments);
    QFETCH(uint, mask);
    // Preset so that any change made by the CLI is visible afterwards.
    m_server->controller(Device)->setEventMask(0x10);
    const CliRun run = runCli(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(m_server->controller(Device)->eventMask(), mask);
}

void TestTavrixCli::usageErrorsBeforeConnecting_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Each case must fail during argument checking and name the problem in a single stderr line.
    QTest::newRow("unknown keyword") << QStringList { "-d", "7", "GET_NOTHING" } << "unknown command GET_NOTHING";
    QTest::newRow("unknown code") << QStringList { "-d", "7", "0x1010" } << "unknown command 0x1010";
    QTest::newRow("missing parameter") << QStringList { "-d", "7", "SET_PHASE" } << "SET_PHASE needs 1 parameter";
    QTest::newRow("no device") << QStringList { "GET_STAT" } << "-d ID";
    QTest::newRow("nothing to do") << QStringList {} << "nothing to do";
    QTest::newRow("keyword of another protocol")
        << QStringList { "--protocol", "Norvik", "-d", "7", "GET_STAT" } << "given by code";
    QTest::newRow("unknown protocol") << QStringList { "--protocol", "Nowhere", "--devices" } << "unknown protocol";
    QTest::newRow("negative timeout") << QStringList { "-t", "-1", "--devices" } << "--timeout";
    QTest::newRow("unknown option") << QStringList { "--colour", "--devices" } << "colour";
    QTest::newRow("missing password file")
        << QStringList { "-u", "x", "--password-file", "/nonexistent/tavrix", "--devices" } << "password file";
}

void TestTavrixCli::usageErrorsBeforeConnecting()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QSignalSpy sessions(m_server.get(), &SimulatorServer::sessionStarted);
    const CliRun run = runCli(arguments);
    // Exit code 64 marks a usage error, and the session spy shows the CLI never reached the
    // server.
    QCOMPARE(run.exitCode, 64);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith(QStringLiteral("tavrix-cli: ")) && run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    QCOMPARE(sessions.count(), 0);
}

void TestTavrixCli::describeWithoutConnecting_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<QString>("expected");
    // Line count and an expected fragment for each form of --describe, including JSON output on a
    // single line.
    QTest::newRow("answered command") << QStringList { "--describe", "get_stat" } << 21
                                      << "  reply STAT (15 required):\n    1. флаги аварии: uint\n";
    QTest::newRow("command by code") << QStringList { "--describe", "0x1001" } << 4
                                     << "SET_PHASE 0x1001 установка фазы\n  parameters (1 required):\n"
                                        "    1. phase number: uint\n  reply: status only\n";
    QTest::newRow("every command") << QStringList { "--describe", "all" } << 40 << "SET_TDTIME 0x10001010 ";
    QTest::newRow("json") << QStringList { "--describe", "GET_POWER", "--json" } << 1 << "\"keyword\":\"POWER\"";
}

void TestTavrixCli::describeWithoutConnecting()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, lineCount);
    QFETCH(QString, expected);
    QSignalSpy sessions(m_server.get(), &SimulatorServer::sessionStarted);
    // This -p 1 comes after the simulator's own -p, so describe runs against a port with no
    // listener and must still succeed without connecting.
    const CliRun run = runCli(QStringList { "-p", "1" } + arguments); // nothing listens there
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines().size(), lineCount);
    QVERIFY2(run.out.contains(expected), qPrintable(run.out));
    QCOMPARE(sessions.count(), 0);
}

void TestTavrixCli::jsonLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("reply") << QStringList { "-d", "7", "GET_STAT" } << QStringList { "reply" } << 0;
    QTest::newRow("lists") << QStringList { "--devices", "--allowed" }
                           << QStringList { "device", "device", "allowed", "allowed", "allowed", "allowed", "allowed" }
                           << 0;
    QTest::newRow("events") << QStringList { "-d", "7", "-w", "1" } << QStringList { "event", "event" } << 0;
    QTest::newRow("error") << QStringList { "--protocol", "Norvik", "-d", "7", "0x1100" } << QStringList { "error" }
                           << 1;
}

void TestTavrixCli::jsonLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, types);
    QFETCH(int, exitCode);
    // --json goes first; each stdout line is then parsed as a JSON object.
    const CliRun run = runCli(QStringList { "--json" } + arguments);
    QCOMPARE(run.exitCode, exitCode);
    QStringList seen;
    for (const QString &line : run.lines()) {
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
        const QString type = object.value("type").toString();
        seen << type;
        for (const QString &key : keysOf(type))
            QVERIFY2(object.contains(key), qPrintable(key + QLatin1String(" in ") + line));
        // Any time field, as on replies and events, must be ISO with milliseconds.
        if (object.contains("time"))
            QVERIFY2(
                QDateTime::fromString(object.value("time").toString(), Qt::ISODateWithMs).isValid(), qPrintable(line));
    }
    // Only the leading types are compared, so a run may print more lines than listed, such as
    // extra events during a watch.
    QVERIFY2(seen.mid(0, types.size()) == types, qPrintable(run.out));
    if (types == QStringList { "reply" }) {
        // A reply run prints a single line, so the whole output parses as one document.
        const QJsonObject reply = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(reply.value("device").toInt(), 7);
        QCOMPARE(reply.value("code").toInt(), 0x1100);
        QCOMPARE(reply.value("keyword").toString(), QStringLiteral("GET_STAT"));
        QCOMPARE(reply.value("status").toInt(), 0x1200);
        const QJsonArray params = reply.value("params").toArray();
        // The reply has 18 params; the tenth carries the phase label seen in the text output and a
        // numeric value.
        QCOMPARE(params.size(), 18);
        QCOMPARE(params.at(9).toObject().value("name").toString(), QStringLiteral("фаза"));
        QVERIFY(params.at(9).toObject().value("value").isDouble());
    }
}

void TestTavrixCli::connectionFailures_data()
{
    QTest::addColumn<bool>("listening"); // a server that accepts and never says a word
    QTest::addColumn<QString>("message");
    QTest::newRow("refused") << false << "connection refused";
    QTest::newRow("silent server") << true << "no answer from 127.0.0.1:";
}

void TestTavrixCli::connectionFailures()
{
    QFETCH(bool, listening);
    QFETCH(QString, message);
    QTcpServer silent;
    // Listening on port 0 picks a free port. Closing it again leaves a port where connects are
    // refused, while keeping it open gives a server that accepts and never answers.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(silent.serverPort());
    if (!listening)
        silent.close();
    // -t 1 keeps the silent-server case short, and this later -p overrides the simulator's port.
    const CliRun run = runCli({ "-p", port, "-t", "1", "-d", "7", "GET_STAT" });
    // Both connection failures exit with 2 and a single stderr line.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.startsWith(QStringLiteral("tavrix-cli: ")) && run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
}

void TestTavrixCli::login_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("passwordFileText"); // empty: no file
    QTest::addColumn<QString>("environmentPassword"); // empty: not set
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    // The password file text ends with a newline, yet the login must succeed against the bare
    // password.
    QTest::newRow("password file") << QStringList { "-u", UserName } << QString(Password) + "\n"
                                   << QString() << 0 << QString();
    QTest::newRow("environment") << QStringList { "--user", UserName } << QString() << QString(Password) << 0
                                 << QString();
    QTest::newRow("wrong password") << QStringList { "-u", UserName } << "red wave\n"
                                    << QString() << 2 << "Authentication error";
    // A password in the environment but no user: the error names -u.
    QTest::newRow("no user") << QStringList {} << QString() << QString(Password) << 2 << "-u";
    QTest::newRow("no password") << QStringList { "-u", UserName } << QString() << QString() << 2 << "no password";
}

void TestTavrixCli::login()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, passwordFileText);
    QFETCH(QString, environmentPassword);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    SimulatorConfig config;
    config.port = 0;
    config.controllerIds = { Device };
    config.users = { { UserName, Password } };
    // Replaces the server from init with one that requires this user.
    startServer(config);

    // The temporary file is removed when it goes out of scope, after the run.
    QTemporaryFile passwordFile;
    if (!passwordFileText.isEmpty()) {
        QVERIFY(passwordFile.open());
        passwordFile.write(passwordFileText.toUtf8());
        passwordFile.close();
        arguments << "--password-file" << passwordFile.fileName();
    }
    QProcessEnvironment environment = cleanEnvironment();
    // Set only when the row gives a value; cleanEnvironment has already removed any inherited one.
    if (!environmentPassword.isEmpty())
        environment.insert("TAVRIX_PASSWORD", environmentPassword);
    const CliRun run = runCli(arguments + QStringList { "-d", "7", "GET_STAT" }, environment);
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode == 0) {
        QVERIFY2(run.out.startsWith(QStringLiteral("GET_STAT >O.K.")), qPrintable(run.out));
        return;
    }
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(!run.err.contains(QLatin1String(Password)), "the password must never be printed");
}

void TestTavrixCli::startServer(const SimulatorConfig &config)
{
    // Replaces any previous server; a failed start fails the test with the server's error text.
    m_server = std::make_unique<SimulatorServer>(config);
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
}

// The simulator runs in this process, so the test waits with its event loop turning.
CliRun TestTavrixCli::runCli(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    bool finished = false;
    // The finished signal sets this flag, so the wait below can poll it while the event loop runs.
    connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, [&] { finished = true; });
    process.start(QStringLiteral(TAVRIX_CLI_PATH), server() + arguments);
    CliRun run;
    // On timeout the process is killed and reaped, and run is returned with exitCode -1 and no
    // output, so the caller's checks fail.
    if (!QTest::qWaitFor([&] { return finished; }, ProcessMsec)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash leaves exitCode at -1.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    // Output is read only after exit and decoded as UTF-8, since the expected texts include
    // Cyrillic.
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Later arguments win, so a test can name another port.
QStringList TestTavrixCli::server() const
{
    // The loopback host and the port the simulator got.
    return { "-H", "127.0.0.1", "-p", QString::number(m_server->serverPort()) };
}

QProcessEnvironment TestTavrixCli::cleanEnvironment()
{
    // Starts from the test's own environment and removes TAVRIX_PASSWORD, so a password set in the
    // shell cannot change the login results.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("TAVRIX_PASSWORD");
    return environment;
}

QTEST_GUILESS_MAIN(TestTavrixCli)
#include "tst_tavrixcli.moc"
