#ifndef TAVRIXCLI_PROXYCHANNEL_H
#define TAVRIXCLI_PROXYCHANNEL_H

#include <TavrixLink/Message.h>

#include <QObject>

class Request;

namespace Tavrix {
class Connection;
}

namespace TavrixCli {

// Stands between a device proxy and the connection: it passes the server's
// messages down and the proxy's requests up, but can hold back the event
// mask that a proxy sends whenever its device comes on line. A client that
// only asks a controller something must not change what the controller
// reports to everyone else.
class ProxyChannel : public QObject
{
    Q_OBJECT

public:
    // With \a passEventMask false, the proxy's event-mask commands are dropped.
    ProxyChannel(Tavrix::Connection &connection, bool passEventMask, QObject *parent = nullptr);

Q_SIGNALS:
    void message(const Tavrix::Command::Message &message);

public Q_SLOTS:
    bool request(const Request *request);

private:
    Tavrix::Connection &m_connection;
    const bool m_passEventMask;
    const uint m_eventMaskCode;
};

} // namespace TavrixCli

#endif
