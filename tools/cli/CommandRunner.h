#ifndef TAVRIXCLI_COMMANDRUNNER_H
#define TAVRIXCLI_COMMANDRUNNER_H

#include "ClientOptions.h"

#include <TavrixLink/Message.h>

#include <QObject>
#include <QPointer>

#include <memory>

class LightObject;
class Response;

namespace Tavrix {
class Connection;
}

namespace TavrixCli {

// Sends the one command of a run and reports its completion. A controller
// command goes through the device's proxy, as a host sends it; a command of
// another protocol goes through the connection, and its reply is matched by
// the request's number.
class CommandRunner : public QObject
{
    Q_OBJECT

public:
    // \a light is the device's proxy for the controller protocol, else null.
    CommandRunner(Tavrix::Connection &connection, LightObject *light, const CommandOrder &command, uint device,
        QObject *parent = nullptr);
    ~CommandRunner() override;

    // Returns false, sending nothing, when the library refused the command.
    bool send();

Q_SIGNALS:
    // \a replied is false when the server sent an error code instead of a reply.
    void finished(Response *response, bool replied);

private:
    bool sendThroughProxy();
    bool sendThroughConnection();
    Response *createResponse(int number) const;
    void onProxyResponse(Response *response);
    void onMessage(const Tavrix::Command::Message &message);

    Tavrix::Connection &m_connection;
    LightObject *const m_light;
    const CommandOrder m_command;
    const uint m_device;
    QPointer<Response> m_proxyResponse; // owned by the proxy
    std::unique_ptr<Response> m_ownResponse;
    int m_number = -1;
    bool m_replied = false;
};

} // namespace TavrixCli

#endif
