/*
 * Implements the public Connection as a thin front over its Private engine, which owns the socket,
 * the login and the server's lists. Most methods forward straight to the engine. The constructor
 * reads the server address from optional settings. request() numbers each request with a counter
 * kept in the engine. The destructor and the connect and disconnect hooks keep the engine
 * consistent while its signals are being delivered.
 */
#include "Connection.h"

#include "ConnectionPrivate_p.h"
#include "Request.h"

#include <QHostInfo>
#include <QSettings>

#include <limits>

namespace Tavrix {

namespace {
constexpr quint16 DefaultServerPort = 9998;

void registerMetaTypes()
{
    // Registering these types under their names lets them travel as signal arguments over queued
    // connections.
    qRegisterMetaType<Tavrix::Command::Message>("Tavrix::Command::Message");
    qRegisterMetaType<Tavrix::Connection::State>("Tavrix::Connection::State");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
}
} // namespace

Connection::Connection(QObject *parent, QSettings *settings)
    : d(new Private(this))
{
    setParent(parent);
    registerMetaTypes();
    if (settings) {
        // setProperty() goes through the writers setRemoteHost() and setRemotePort(); without
        // settings the host stays empty and the port 0.
        setProperty("remoteHost", settings->value(QStringLiteral("ServerName"), QHostInfo::localHostName()));
        setProperty("remotePort", settings->value(QStringLiteral("ServerPort"), DefaultServerPort));
    }
}

Connection::~Connection()
{
    // Deleted by a listener while the engine emits from inside a signal of its
    // socket: the socket must outlive that signal, so it goes a little later.
    if (d->isDispatching())
        d.release()->orphan();
}

void Connection::connectNotify(const QMetaMethod &signal)
{
    BaseObject::connectNotify(signal);
    // d is null once the destructor has released it. Any signal's change resets what the engine
    // knows about listeners of the map form of message().
    if (d)
        d->forgetMapListeners();
}

void Connection::disconnectNotify(const QMetaMethod &signal)
{
    BaseObject::disconnectNotify(signal);
    if (d)
        d->forgetMapListeners();
}

int Connection::id() const
{
    return 0;
}

void Connection::setId(int) { }

QString Connection::description() const
{
    // For example, with host "srv" and port 9998 this reads "Tavrix connection interface.
    // srv:9998".
    return tr("Tavrix connection interface. %1:%2").arg(d->remoteHost).arg(d->remotePort);
}

void Connection::setDescription(const QString &) { }

Connection::State Connection::state() const
{
    return d->computeState();
}

QString Connection::stateString(State state) const
{
    switch (state) {
    case UnconnectedState:
        return tr("Not connected");
    case AuthErrorState:
        return tr("Authentication error");
    case AuthRequiredState:
        return tr("Authentication required");
    case ConnectingState:
        return tr("Connecting...");
    case ConnectedState:
        return tr("Connected");
    case IdentificationState:
        return tr("Identification...");
    case AuthenticationState:
        return tr("Authentication...");
    case ReadyState:
        return tr("Ready");
    default:
        return tr("Connection in an unknown state");
    }
}

QString Connection::remoteHost() const
{
    return d->remoteHost;
}

bool Connection::setRemoteHost(const QString &host)
{
    // The same host leaves a running connection alone; either way the result is true.
    if (host != d->remoteHost) {
        stop();
        d->remoteHost = host;
    }
    return true;
}

quint16 Connection::remotePort() const
{
    return d->remotePort;
}

bool Connection::setRemotePort(quint16 port)
{
    if (port != d->remotePort) {
        stop();
        d->remotePort = port;
    }
    return true;
}

const QString &Connection::userName() const
{
    return d->userName;
}

bool Connection::start()
{
    return d->start();
}

bool Connection::stop()
{
    return d->stop();
}

int Connection::request(int protocol, int remoteId, QVariant command, QVariant param) const
{
    // The request carries the current counter value, and the counter moves on only after a
    // successful send. For example, with the counter at 5, a failed send returns -1 and the next
    // request still gets 5.
    const Request request(d->requestCounter, remoteId, std::move(command), std::move(param), protocol);
    if (!d->sendRequest(request))
        return -1;
    // After the largest number the count starts again at 0: a negative number
    // would read as a failure.
    const int number = d->requestCounter;
    // At INT_MAX the next number is 0.
    d->requestCounter = number == std::numeric_limits<int>::max() ? 0 : number + 1;
    return number;
}

bool Connection::contains(int protocol, int device_id) const
{
    // An unreported protocol yields an empty set, so the result is false.
    return d->deviceLists.value(protocol).contains(device_id);
}

bool Connection::commandAvailable(QVariant protocol, const QString &cmd) const
{
    const QStringList allowed = getAllowedCommands(std::move(protocol));
    // With no list for the protocol every command is allowed.
    return allowed.isEmpty() || allowed.contains(cmd, Qt::CaseInsensitive);
}

QStringList Connection::getAllowedCommands(QVariant protocol) const
{
    return d->allowedCommands.value(Private::resolveProtocol(protocol));
}

void Connection::authenticate(const QString *userName, const QString *password)
{
    d->authenticate(userName, password);
}

bool Connection::request(const Request *r) const
{
    // A null request is refused without reaching the engine.
    return r && d->sendRequest(*r);
}

void Connection::refreshAllowedCommands(QVariant protocol)
{
    d->sendAllowedCommandsRequest(Private::resolveProtocol(protocol));
}

void Connection::refreshDeviceList()
{
    d->sendDeviceListRequest();
}

} // namespace Tavrix
