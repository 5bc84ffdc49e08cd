#include "ControlRoom.h"

#include "TrafficLight.h"

#include <TavrixLink/Dictionaries.h>
#include <TavrixLink/Notification.h>
#include <TavrixLink/Request.h>
#include <TavrixLink/Response.h>

#include <QTimer>

namespace {

// The controller protocol's identifier and the server's "device added" message.
constexpr uint ControllerProtocol = 0x03051967;
constexpr uint DeviceAddedId = 3;
// Wait between losing the connection and trying again.
constexpr int ReconnectDelayMsec = 3000;

} // namespace

ControlRoom::ControlRoom(QObject *parent)
    : QObject(parent)
{
    connect(&m_connection, &Tavrix::Connection::stateChanged, this, &ControlRoom::onStateChanged);
    connect(&m_connection, qOverload<const Tavrix::Command::Message &>(&Tavrix::Connection::message), this,
            &ControlRoom::onMessage);
    // Socket errors are only logged; the retry comes from the UnconnectedState branch of
    // onStateChanged.
    connect(&m_connection, &Tavrix::Connection::socketError, this, [this](QAbstractSocket::SocketError error) {
        emit logLine(tr("Connection error %1").arg(int(error)));
    });
}

void ControlRoom::start(quint16 port, const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
    m_connection.setRemoteHost(QStringLiteral("127.0.0.1"));
    m_connection.setRemotePort(port);
    m_connection.start();
}

TrafficLight *ControlRoom::light(uint id) const
{
    // A linear search; null when no proxy has the id, which onMessage uses to keep ids unique.
    for (TrafficLight *light : m_lights) {
        if (light->id() == id)
            return light;
    }
    return nullptr;
}

QString ControlRoom::commandKeyword(const Response *response)
{
    // A response without a request gives an invalid QVariant, which falls through to number 0
    // below.
    const QVariant command = response->request() ? response->request()->command() : QVariant();
    if (command.type() == QVariant::String)
        return command.toString().toUpper();
    // A numeric command with no known name shows as its decimal number, e.g. "42".
    return Tavrix::Command::names().value(command.toUInt(), QString::number(command.toUInt()));
}

void ControlRoom::onStateChanged(Tavrix::Connection::State state)
{
    emit connectionStateChanged(m_connection.stateString(state));
    emit logLine(tr("Connection: %1").arg(m_connection.stateString(state)));
    switch (state) {
    case Tavrix::Connection::AuthRequiredState:
        // Only once: a refused password would be refused again.
        if (!m_loginTried) {
            m_loginTried = true;
            m_connection.authenticate(&m_user, &m_password);
        }
        break;
    case Tavrix::Connection::AuthErrorState:
        emit logLine(tr("Login as %1 refused").arg(m_user));
        break;
    case Tavrix::Connection::ReadyState:
        // A server that reaches ReadyState without asking for a login never gets here, so loggedIn
        // only follows an authenticate call; m_loggedIn keeps it to once per connection.
        if (!m_loggedIn && m_loginTried) {
            m_loggedIn = true;
            emit logLine(tr("Logged in as %1").arg(m_user));
            emit loggedIn();
        }
        break;
    case Tavrix::Connection::UnconnectedState:
        scheduleReconnect();
        break;
    default:
        break;
    }
}

void ControlRoom::scheduleReconnect()
{
    // The server's device list went with the connection; the proxies learn
    // their controllers are on line again from the next one.
    for (TrafficLight *light : qAsConst(m_lights))
        light->setConnected(false);
    // Both flags are cleared so the next connection logs in and announces it again.
    m_loggedIn = false;
    m_loginTried = false;
    // The retry is skipped if the connection has left the unconnected state by the time the timer
    // fires.
    QTimer::singleShot(ReconnectDelayMsec, this, [this] {
        if (m_connection.state() == Tavrix::Connection::UnconnectedState)
            m_connection.start();
    });
}

void ControlRoom::onMessage(const Tavrix::Command::Message &message)
{
    // A second device-added message for a known id creates nothing.
    if (message.id == DeviceAddedId && message.protocol == ControllerProtocol && !light(message.remoteId))
        addLight(message);
}

void ControlRoom::addLight(const Tavrix::Command::Message &deviceAdded)
{
    // The room is the parent of every proxy, and m_lights keeps them across reconnects.
    auto light = new TrafficLight(deviceAdded.remoteId, &m_connection, this);
    light->setEventMask(StateEventBit | PhaseEventBit); // goes out when the controller comes on line
    // The light is the context object, so this lambda lives as long as the proxy; each time it
    // comes on line it asks for the status.
    connect(light, &LightObject::connected, light, [light](bool on) {
        if (on)
            light->sendCommand(QStringLiteral("GET_STAT"));
    });
    connect(light, &LightObject::responseFinished, this, [this, light](Response *response) { logReply(light, response); });
    connect(light, &LightObject::notification, this, [this, light](Notification *n) { logEvent(light, n); });
    m_lights.append(light);
    // Emitted before the message is replayed, so listeners already hold the proxy when it handles
    // its device-added message.
    emit lightAdded(light);
    // The proxy was made while this message was being delivered, so it did not see it.
    light->message(deviceAdded);
}

void ControlRoom::logReply(const TrafficLight *light, const Response *response)
{
    const QString parameters = response->toString();
    // The keyword, the error text and the parameters are joined as one line; the parameters follow
    // the error text without a space.
    emit logLine(tr("Reply from %1: %2 %3%4")
                     .arg(light->id())
                     .arg(commandKeyword(response), response->errorString(true), parameters));
}

void ControlRoom::logEvent(const TrafficLight *light, const Notification *notification)
{
    emit logLine(tr("Event from %1: %2").arg(light->id()).arg(notification->toString()));
}
