/*
 * Drives one run of the client through its Stage values. start arms the overall time-out and opens
 * the connection, and the connection's state signals then lead to a login, to requests for the
 * device and allowed-command lists, and, once the last list reply is counted, to printing the
 * lists and sending the command through a CommandRunner. The reply's status becomes the exit code,
 * and an optional watch keeps the EventMonitor printing until its time runs out or an interrupt
 * arrives. finished is emitted only from finish, which sets Stage::Done first, so it fires at most
 * once and every later signal is ignored.
 */
#include "Client.h"

#include "CommandRunner.h"
#include "EventMonitor.h"
#include "InterruptWatcher.h"
#include "Password.h"
#include "Protocols.h"
#include "ProxyChannel.h"
#include "Record.h"

#include <TavrixLink/JsonRpcResponse.h>
#include <TavrixLink/LightObject.h>

namespace TavrixCli {

namespace {

// The two statuses by which a controller and the server report success.
constexpr int StatusOk = 0;
constexpr int StatusControllerOk = 0x1200;

// A reply counts as success only when it arrived and its status is one of the two above; a JsonRpc
// response must in addition not be an error. Example: a plain response with status 0x1200 gives
// true, while status 0 with replied false gives false.
bool isSuccess(const Response &response, bool replied)
{
    if (!replied || (response.error() != StatusOk && response.error() != StatusControllerOk))
        return false;
    const auto *jsonRpc = qobject_cast<const JsonRpcResponse *>(&response);
    return !jsonRpc || !jsonRpc->isError();
}

QString secondsText(int msec)
{
    // Prints milliseconds as seconds without padding: 10000 gives "10", 1500 gives "1.5".
    return QString::number(msec / 1000.0);
}

} // namespace

Client::Client(const ClientOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_printer(options.json)
{
    m_connection.setRemoteHost(m_options.host);
    m_connection.setRemotePort(m_options.port);
    connect(&m_connection, &Tavrix::Connection::stateChanged, this, &Client::onStateChanged);
    connect(&m_connection, &Tavrix::Connection::socketError, this, &Client::onSocketError);
    connect(&m_connection, &Tavrix::Connection::allowedCommandsChanged, this, &Client::onListReceived);
    m_monitor = new EventMonitor(m_connection, m_options, m_printer, this);
    // The LightObject and its ProxyChannel exist only for a Tavrix command or watch on one device;
    // otherwise m_light stays null and runCommand skips its on-line check.
    if (m_options.hasDevice && m_options.protocol == Protocols::Tavrix && (m_options.hasCommand || m_options.watch)) {
        // Created before connecting, so that it hears the device come on line.
        // Its event mask reaches the controller only when the user watches or
        // sets the mask himself.
        const bool passEventMask = m_options.watch || m_options.command.keyword == QLatin1String("SET_EVENT");
        auto *channel = new ProxyChannel(m_connection, passEventMask, this);
        m_light = new LightObject(m_options.device, channel, this);
        if (m_options.watch)
            m_light->setEventMask(Protocols::AllEvents);
    }
    // One deadline for the run until watching starts: armed in start, paused while a password is
    // typed, and stopped by startWatching and finish.
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        fail(ExitConnectionFailure,
            QStringLiteral("no answer from %1 within %2 s while %3")
                .arg(serverText(), secondsText(m_options.timeoutMsec), stageText()));
    });
    // Ends a timed watch with the status the command left, ExitSuccess when there was no command.
    m_watchTime.setSingleShot(true);
    connect(&m_watchTime, &QTimer::timeout, this, [this] { finish(m_exitCode); });
}

Client::~Client() = default;

void Client::start()
{
    m_timeout.start(m_options.timeoutMsec);
    m_connection.start();
}

void Client::onStateChanged(Tavrix::Connection::State state)
{
    if (m_stage == Stage::Done)
        return;
    if (m_options.verbose)
        m_printer.printProgress(Record::state(state, m_connection.stateString(state)));
    switch (state) {
    case Tavrix::Connection::AuthRequiredState:
        logIn();
        break;
    case Tavrix::Connection::AuthErrorState:
        fail(ExitConnectionFailure,
            QStringLiteral("%1: the server refused the login of %2")
                .arg(m_connection.stateString(state), m_options.userName));
        break;
    case Tavrix::Connection::ReadyState:
        // Lists are asked for once: a later ReadyState, with the stage already at ReadingLists or
        // beyond, does nothing.
        if (m_stage < Stage::ReadingLists)
            requestLists();
        break;
    case Tavrix::Connection::UnconnectedState:
        reportDisconnection();
        break;
    default:
        break;
    }
}

void Client::onSocketError(QAbstractSocket::SocketError error)
{
    m_socketError = error;
    reportDisconnection();
}

void Client::logIn()
{
    if (m_options.userName.isEmpty()) {
        fail(ExitConnectionFailure, QStringLiteral("the server asks for a login: give the user name with -u"));
        return;
    }
    if (m_loginTried) {
        // Asked again after an attempt: the server did not take the password.
        fail(ExitConnectionFailure,
            QStringLiteral("%1: the login of %2 was not accepted")
                .arg(m_connection.stateString(Tavrix::Connection::AuthErrorState), m_options.userName));
        return;
    }
    QString password;
    if (!takePassword(&password)) {
        fail(ExitConnectionFailure,
            QStringLiteral("the server asks for a login: no password from --password-file, "
                           "TAVRIX_PASSWORD or a terminal"));
        return;
    }
    // Marked before sending, so that a second AuthRequiredState is read as a refused password
    // instead of starting another attempt.
    m_loginTried = true;
    m_stage = Stage::LoggingIn;
    m_connection.authenticate(&m_options.userName, &password);
    password.fill(QLatin1Char('\0'));
}

bool Client::takePassword(QString *password)
{
    if (m_options.hasPassword) {
        *password = m_options.password;
        return true;
    }
    // The time the user takes to type does not count against the server.
    m_timeout.stop();
    const bool asked = Password::askOnTerminal(m_options.userName, password);
    // Restarted with the full time-out, not what was left of it.
    m_timeout.start(m_options.timeoutMsec);
    return asked;
}

// The server answers in order, so once the allowed commands asked for after
// a device-list request are in, so are the devices. The client asks for the
// devices itself: the connection's own request goes out only after the
// connection has announced ReadyState.
void Client::requestLists()
{
    m_stage = Stage::ReadingLists;
    m_connection.refreshDeviceList();
    if (!m_options.listAllowed) {
        // Without --allowed only the command's own protocol is asked for, so a single
        // allowedCommandsChanged signal completes the lists.
        m_pendingLists = 1;
        m_connection.refreshAllowedCommands(uint(m_options.protocol));
        return;
    }
    // With --allowed one request goes out per known protocol and as many signals must arrive; the
    // device-list reply is not counted, by the ordering described above.
    m_pendingLists = Protocols::all().size();
    for (const Protocols::Entry &protocol : Protocols::all())
        m_connection.refreshAllowedCommands(uint(protocol.id));
}

void Client::onListReceived()
{
    // Counts down only while lists are being read. Example: with three protocols m_pendingLists
    // starts at 3, the first two signals leave 2 and 1 and return, and the third reaches 0 and
    // goes on.
    if (m_stage != Stage::ReadingLists || --m_pendingLists > 0)
        return;
    printLists();
    if (m_options.watch)
        m_monitor->startPrinting();
    if (m_options.hasCommand)
        runCommand();
    else
        startWatching();
}

void Client::printLists()
{
    if (m_options.listDevices) {
        const QMap<int, QList<uint>> &devices = m_monitor->devices();
        for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
            if (!it.value().isEmpty())
                m_printer.print(Record::devices(it.key(), it.value()));
        }
    }
    if (m_options.listAllowed) {
        for (const Protocols::Entry &protocol : Protocols::all())
            m_printer.print(Record::allowed(protocol.id, m_connection.getAllowedCommands(uint(protocol.id))));
    }
}

void Client::runCommand()
{
    m_stage = Stage::Commanding;
    // m_light is set only for a Tavrix device; when the server has not reported it, nothing is
    // sent and the exit status is 1.
    if (m_light && !m_light->isConnected()) {
        fail(ExitServerError,
            QStringLiteral("device %1 is not on line: the server does not report it").arg(m_options.device));
        return;
    }
    m_runner = new CommandRunner(m_connection, m_light, m_options.command, m_options.device, this);
    connect(m_runner, &CommandRunner::finished, this, &Client::onCommandFinished);
    // A send that fails at once ends the run with ExitConnectionFailure; otherwise the reply comes
    // back through onCommandFinished.
    if (!m_runner->send())
        fail(ExitConnectionFailure, QStringLiteral("the connection could not send %1").arg(m_options.command.keyword));
}

void Client::onCommandFinished(Response *response, bool replied)
{
    // A reply after the run has ended, for example after the time-out, is dropped.
    if (m_stage != Stage::Commanding)
        return;
    m_printer.print(Record::reply(*response, m_options.command, m_options.device, replied));
    // Kept in m_exitCode so that a following watch ends with the command's status.
    m_exitCode = isSuccess(*response, replied) ? ExitSuccess : ExitServerError;
    if (m_options.watch)
        startWatching();
    else
        finish(m_exitCode);
}

void Client::startWatching()
{
    // Also the end of a run with only --devices or --allowed, which finishes with m_exitCode still
    // ExitSuccess.
    if (!m_options.watch) {
        finish(m_exitCode);
        return;
    }
    m_stage = Stage::Watching;
    // A watch has no deadline beyond --watch; with a watch time of 0, m_watchTime is never
    // started, so only an interrupt or a disconnection ends the run.
    m_timeout.stop();
    if (m_options.watchMsec > 0)
        m_watchTime.start(m_options.watchMsec);
    // Interrupting a watch is its ordinary end: the command's status stands.
    auto *interrupts = new InterruptWatcher(this);
    connect(interrupts, &InterruptWatcher::interrupted, this, [this] { finish(m_exitCode); });
}

// A socket error and the fall to UnconnectedState come one after the other,
// in either order: the report waits for both.
void Client::reportDisconnection()
{
    // The first of the two signals schedules the report, the second only leaves its socket error
    // behind; both do nothing once the run is over.
    if (m_disconnectionPending || m_stage == Stage::Done)
        return;
    m_disconnectionPending = true;
    // The zero-delay timer runs only after control returns to the event loop, so a socket error
    // emitted right after the state change is already stored when disconnectionText reads it.
    QTimer::singleShot(0, this, [this] { fail(ExitConnectionFailure, disconnectionText()); });
}

QString Client::disconnectionText() const
{
    switch (m_socketError) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("connection refused by %1").arg(serverText());
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("host %1 not found").arg(m_options.host);
    case QAbstractSocket::RemoteHostClosedError:
    // UnknownSocketError is also the initial value of m_socketError, so a disconnection without
    // any reported socket error lands here.
    case QAbstractSocket::UnknownSocketError:
        if (m_stage == Stage::LoggingIn)
            return QStringLiteral("%1: the server closed the connection during the login of %2")
                .arg(m_connection.stateString(Tavrix::Connection::AuthErrorState), m_options.userName);
        return QStringLiteral("the server %1 closed the connection while %2").arg(serverText(), stageText());
    default:
        return QStringLiteral("connection to %1 failed (socket error %2) while %3")
            .arg(serverText())
            .arg(int(m_socketError))
            .arg(stageText());
    }
}

QString Client::stageText() const
{
    switch (m_stage) {
    case Stage::Connecting:
        return QStringLiteral("connecting");
    case Stage::LoggingIn:
        return QStringLiteral("logging in as %1").arg(m_options.userName);
    case Stage::ReadingLists:
        return QStringLiteral("reading the server's device and command lists");
    case Stage::Commanding:
        return QStringLiteral("waiting for the reply to %1").arg(m_options.command.keyword);
    case Stage::Watching:
        return QStringLiteral("watching");
    case Stage::Done:
        break;
    }
    return QString();
}

QString Client::serverText() const
{
    return QStringLiteral("%1:%2").arg(m_options.host).arg(m_options.port);
}

void Client::fail(int exitCode, const QString &message)
{
    if (m_stage == Stage::Done)
        return;
    m_printer.printFailure(message);
    finish(exitCode);
}

void Client::finish(int exitCode)
{
    if (m_stage == Stage::Done)
        return;
    // Set before anything else, so finished is emitted at most once and later timers and signals
    // find the run over.
    m_stage = Stage::Done;
    m_timeout.stop();
    m_watchTime.stop();
    emit finished(exitCode);
}

} // namespace TavrixCli
