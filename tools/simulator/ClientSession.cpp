#include "ClientSession.h"

#include "SimulatedController.h"
#include "SimulatorServer.h"

#include <TavrixLink/Dictionaries.h>
#include <TavrixLink/MessageLayout_p.h>
#include <TavrixLink/Protocols_p.h>
#include <TavrixLink/Utils.h>

#include <QDateTime>
#include <QTcpSocket>
#include <QtEndian>

namespace TavrixSim {

using namespace Tavrix::MessageLayout;

namespace {

enum CommandCode : quint32 {
    SetLocal = 0x1000,
    SetPhase = 0x1001,
    SetProgram = 0x1002,
    SetYellowFlashing = 0x1004,
    SetLightsOff = 0x1005,
    SetEvent = 0x100B,
    GetStatus = 0x1100,
};

void appendTimeStamp(QByteArray &out)
{
    const double now = Zira::dateTimeToDouble(QDateTime::currentDateTime());
    quint64 bits;
    static_assert(sizeof bits == sizeof now, "day-number time is an IEEE 754 double");
    memcpy(&bits, &now, sizeof bits);
    const quint64 wire = qToLittleEndian(bits);
    out.append(reinterpret_cast<const char *>(&wire), sizeof wire);
}

bool firstParameter(const QByteArray &parameters, quint32 &value)
{
    if (parameters.size() < 4)
        return false;
    value = readUInt32(parameters, 0);
    return true;
}

} // namespace

ClientSession::ClientSession(QTcpSocket *socket, SimulatorServer &server)
    : m_socket(socket)
    , m_server(server)
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &ClientSession::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &ClientSession::ended);
}

ClientSession::~ClientSession() = default;

void ClientSession::begin()
{
    if (loginRequired())
        send(controlMessage(AuthenticationStatusId, 1));
}

void ClientSession::close()
{
    m_socket->disconnectFromHost();
}

void ClientSession::sendEvent(quint32 controllerId, quint32 code, const QList<quint32> &parameters)
{
    if (loginRequired() && !m_authenticated)
        return;
    QByteArray message = header(EventId, NoNumber, Tavrix::ProtocolId::Tavrix, controllerId);
    appendTimeStamp(message);
    appendUInt32(message, code);
    for (quint32 parameter : parameters)
        appendUInt32(message, parameter);
    send(message);
}

bool ClientSession::loginRequired() const
{
    return !m_server.config().users.isEmpty();
}

void ClientSession::onReadyRead()
{
    const QList<QByteArray> messages = m_codec.decode(m_socket->readAll());
    for (const QByteArray &message : messages)
        handleMessage(message);
}

void ClientSession::handleMessage(const QByteArray &message)
{
    if (message.size() < IdSize)
        return;
    switch (readUInt32(message, 0)) {
    case PingId:
        send(controlMessage(PongId));
        return;
    case PongId:
    case LoginId:
        return;
    case DeviceListRequestId:
    case DeviceListRequestReadyId:
        if (!loginRequired() || m_authenticated)
            sendDeviceList();
        return;
    case AllowedCommandsRequestId:
        if (!loginRequired() || m_authenticated)
            sendAllowedCommands(message);
        return;
    default:
        if (!loginRequired() || m_authenticated)
            handleCommand(message);
        return;
    }
}

void ClientSession::handleCommand(const QByteArray &message)
{
    if (message.size() < HeaderSize)
        return; // no device to answer for
    const quint32 code = readUInt32(message, 0);
    const quint32 remoteId = readUInt32(message, 12);
    if (const quint32 error = refusal(code, readUInt32(message, 8), remoteId)) {
        sendError(message, error);
        return;
    }
    sendReply(message, execute(*m_server.controller(remoteId), code, message.mid(HeaderSize)));
}

// The error code of a request that the server itself turns down, or 0.
quint32 ClientSession::refusal(quint32 code, quint32 protocol, quint32 remoteId) const
{
    if (protocol != quint32(Tavrix::ProtocolId::Tavrix))
        return InvalidDeviceType;
    const QString keyword = Tavrix::Command::names().value(code);
    if (keyword.isEmpty())
        return InvalidCommand;
    if (!m_server.controller(remoteId))
        return InvalidDeviceId;
    const QStringList allowed = m_server.config().allowedCommands.value(Tavrix::ProtocolId::Tavrix);
    if (!allowed.isEmpty() && !allowed.contains(keyword, Qt::CaseInsensitive))
        return NoRights;
    return 0;
}

ClientSession::Outcome ClientSession::execute(
    SimulatedController &controller, quint32 code, const QByteArray &parameters) const
{
    quint32 value = 0;
    const bool hasValue = firstParameter(parameters, value);
    switch (code) {
    case GetStatus:
        return { ControllerOk, controller.status() };
    case SetPhase:
        if (!hasValue)
            return { BadParameter, {} };
        return { controller.setPhase(value) ? ControllerOk : WrongParameters, {} };
    case SetProgram:
        if (!hasValue)
            return { BadParameter, {} };
        return { controller.setProgram(value) ? ControllerOk : WrongParameters, {} };
    case SetEvent:
        if (!hasValue)
            return { BadParameter, {} };
        controller.setEventMask(value);
        return { ControllerOk, {} };
    case SetYellowFlashing:
        controller.setYellowFlashing();
        return { ControllerOk, {} };
    case SetLightsOff:
        controller.setLightsOff();
        return { ControllerOk, {} };
    case SetLocal:
        controller.setLocal();
        return { ControllerOk, {} };
    default:
        return { NotPossible, {} };
    }
}

void ClientSession::sendDeviceList()
{
    for (const SimulatedController *controller : m_server.controllers())
        send(header(DeviceAddedId, NoNumber, Tavrix::ProtocolId::Tavrix, controller->id()));
}

void ClientSession::sendAllowedCommands(const QByteArray &message)
{
    const quint32 protocol = fieldOrZero(message, 8);
    QStringList names = m_server.config().allowedCommands.value(int(protocol));
    for (QString &name : names)
        name.replace(QLatin1Char(','), QLatin1Char(';'));
    send(header(AllowedCommandsListId, NoNumber, protocol, 0) + names.join(QLatin1Char(',')).toUtf8());
}

void ClientSession::sendReply(const QByteArray &request, const Outcome &outcome)
{
    const quint32 code = readUInt32(request, 0);
    QByteArray message = header(ReplyId, readUInt32(request, 4), readUInt32(request, 8), readUInt32(request, 12));
    appendTimeStamp(message);
    appendUInt32(message, outcome.status);
    appendUInt32(message, code);
    for (quint32 parameter : outcome.parameters)
        appendUInt32(message, parameter);
    send(message);
}

void ClientSession::sendError(const QByteArray &request, quint32 code)
{
    send(header(code, readUInt32(request, 4), readUInt32(request, 8), readUInt32(request, 12)));
}

void ClientSession::send(const QByteArray &message)
{
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(m_codec.encode(message));
}

} // namespace TavrixSim
