/*
 * Sends one command and emits finished with its response. send chooses a path by whether a device
 * proxy was given. Through the proxy, the proxy's own response is watched and reported when the
 * proxy announces it. Through the connection, the runner builds its own Response for the request
 * number and fills it from the server's messages that carry that number and protocol. A proxy
 * response belongs to the proxy, while the other lives as long as the runner.
 */
#include "CommandRunner.h"

#include "Protocols.h"

#include <TavrixLink/Connection.h>
#include <TavrixLink/JsonRpcResponse.h>
#include <TavrixLink/LightObject.h>
#include <TavrixLink/Request.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace TavrixCli {

namespace {

// Text that does not parse as JSON, or an object without a method, gives an empty name.
QString jsonRpcMethod(const QVariant &parameters)
{
    return QJsonDocument::fromJson(parameters.toByteArray()).object().value(QStringLiteral("method")).toString();
}

} // namespace

CommandRunner::CommandRunner(
    Tavrix::Connection &connection, LightObject *light, const CommandOrder &command, uint device, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_light(light)
    , m_command(command)
    , m_device(device)
{
}

CommandRunner::~CommandRunner() = default;

bool CommandRunner::send()
{
    return m_light ? sendThroughProxy() : sendThroughConnection();
}

bool CommandRunner::sendThroughProxy()
{
    m_proxyResponse = m_light->sendCommand(m_command.code, m_command.parameters);
    if (!m_proxyResponse)
        return false;
    // Records that the response itself finished; the value goes out as replied when the proxy
    // announces that response.
    connect(m_proxyResponse, &Response::responseFinished, this, [this] { m_replied = true; });
    connect(m_light, &LightObject::responseFinished, this, &CommandRunner::onProxyResponse);
    return true;
}

bool CommandRunner::sendThroughConnection()
{
    // A negative number means the library refused the request, so nothing was sent and no response
    // is built.
    m_number = m_connection.request(m_command.protocol, int(m_device), m_command.code, m_command.parameters);
    if (m_number < 0)
        return false;
    m_ownResponse.reset(createResponse(m_number));
    connect(&m_connection, qOverload<const Tavrix::Command::Message &>(&Tavrix::Connection::message), this,
        &CommandRunner::onMessage);
    return true;
}

// The response owns its request, as the proxy's responses do.
Response *CommandRunner::createResponse(int number) const
{
    auto *request = new Request(number, int(m_device), m_command.code, m_command.parameters, m_command.protocol);
    Response *response = m_command.protocol == Protocols::JsonRpc
        ? new JsonRpcResponse(request, jsonRpcMethod(m_command.parameters))
        : new Response(request);
    request->setParent(response);
    return response;
}

void CommandRunner::onProxyResponse(Response *response)
{
    if (response == m_proxyResponse)
        emit finished(response, m_replied);
}

void CommandRunner::onMessage(const Tavrix::Command::Message &message)
{
    // Traffic of other requests or protocols is skipped, and so is anything that arrives once this
    // response is finished.
    if (int(message.number) != m_number || int(message.protocol) != m_command.protocol || m_ownResponse->isFinished())
        return;
    switch (message.id) {
    case MessageId::Event:
    case MessageId::DeviceAdded:
    case MessageId::DeviceRemoved:
        return;
    case MessageId::Reply:
        m_ownResponse->finish(message.data.toByteArray());
        emit finished(m_ownResponse.get(), true);
        return;
    default:
        // Any other id is the server's error code for this request; it becomes the response's
        // error, and replied is false.
        m_ownResponse->setError(int(message.id));
        emit finished(m_ownResponse.get(), false);
        return;
    }
}

} // namespace TavrixCli
