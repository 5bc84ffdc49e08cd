/*
 * Relays the server's messages to a device proxy through a signal-to-signal connection and
 * forwards the proxy's requests to the connection, dropping event-mask commands when told to.
 */
#include "ProxyChannel.h"

#include <TavrixLink/Connection.h>
#include <TavrixLink/Dictionaries.h>
#include <TavrixLink/Request.h>

namespace TavrixCli {

ProxyChannel::ProxyChannel(Tavrix::Connection &connection, bool passEventMask, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_passEventMask(passEventMask)
    , m_eventMaskCode(Tavrix::Command::names().key(QStringLiteral("SET_EVENT")))
{
    connect(&m_connection, qOverload<const Tavrix::Command::Message &>(&Tavrix::Connection::message), this,
        &ProxyChannel::message);
}

bool ProxyChannel::request(const Request *request)
{
    // A dropped request returns false to the proxy, as a refused one would.
    if (!m_passEventMask && request->command().toUInt() == m_eventMaskCode)
        return false;
    return m_connection.request(request);
}

} // namespace TavrixCli
