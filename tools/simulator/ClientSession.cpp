/*
 * Serves one workstation connection of the simulator. Socket bytes are split into messages by the
 * codec, dispatched on their leading 32-bit id, and answered through send(), which frames them
 * again. When the configuration has users, only ping, pong and login get through until an SRP
 * login succeeds; after that every other message must end in a signature made from its content,
 * the shared key and a per-session counter. Commands are checked by refusal(), run on the
 * addressed SimulatedController by execute(), and answered with a reply or a bare error header.
 */
#include "ClientSession.h"

#include "SimulatedController.h"
#include "SimulatorServer.h"
#include "SrpServer.h"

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

// Appends the current time as 8 bytes: the double's bit pattern is copied into an integer and put
// in little-endian order, so the wire bytes do not depend on the host's byte order.
void appendTimeStamp(QByteArray &out)
{
    const double now = Zira::dateTimeToDouble(QDateTime::currentDateTime());
    quint64 bits;
    static_assert(sizeof bits == sizeof now, "day-number time is an IEEE 754 double");
    memcpy(&bits, &now, sizeof bits);
    const quint64 wire = qToLittleEndian(bits);
    out.append(reinterpret_cast<const char *>(&wire), sizeof wire);
}

// With fewer than 4 bytes of parameters it returns false and leaves value unchanged.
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
    // The session now owns the socket and deletes it with itself; the socket's disconnected()
    // becomes ended(), on which the server drops the session.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &ClientSession::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &ClientSession::ended);
}

ClientSession::~ClientSession()
{
    m_sharedKey.fill('\0');
}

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

void ClientSession::sendDeviceChange(quint32 controllerId, bool added)
{
    if (loginRequired() && !m_authenticated)
        return;
    send(header(added ? DeviceAddedId : DeviceRemovedId, NoNumber, Tavrix::ProtocolId::Tavrix, controllerId));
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

// Messages shorter than an id are dropped without an answer. The first switch handles what needs
// no login; the second is reached only after the login and signature checks, with the signature
// already cut off.
void ClientSession::handleMessage(QByteArray message)
{
    if (message.size() < IdSize)
        return;
    const quint32 id = readUInt32(message, 0);
    switch (id) {
    case PingId:
        send(controlMessage(PongId));
        return;
    case PongId:
        return;
    case LoginId:
        handleLogin(message);
        return;
    default:
        break;
    }
    if (loginRequired()) {
        if (!m_authenticated)
            return; // nothing but a login before the login
        if (!takeSignature(message)) {
            sendError(message, InvalidMessage);
            return;
        }
    }
    switch (id) {
    case DeviceListRequestId:
    case DeviceListRequestReadyId:
        sendDeviceList();
        return;
    case AllowedCommandsRequestId:
        sendAllowedCommands(message);
        return;
    default:
        handleCommand(message);
        return;
    }
}

void ClientSession::handleLogin(const QByteArray &message)
{
    // The word at offset 4 picks the login step: 0 carries the user name, 1 the client's proof,
    // and any other value is refused.
    if (!loginRequired() || message.size() < ShortHeaderSize)
        return;
    switch (readUInt32(message, 4)) {
    case 0:
        startLogin(message.mid(ShortHeaderSize));
        break;
    case 1:
        finishLogin(message.mid(ShortHeaderSize));
        break;
    default:
        refuseLogin();
        break;
    }
}

void ClientSession::startLogin(const QByteArray &userName)
{
    // Every step-0 message starts a fresh exchange and ends any earlier login, so a client that
    // logs in again is unauthenticated until its new proof passes.
    m_authenticated = false;
    m_login = std::make_unique<SrpServer>(m_server.config().groupId.toLatin1());
    const SrpUser *user = m_server.user(userName);
    const QByteArray challenge = user ? m_login->challenge(*user) : QByteArray();
    if (challenge.isEmpty()) {
        refuseLogin();
        return;
    }
    send(controlMessage(LoginId, 0) + challenge);
}

void ClientSession::finishLogin(const QByteArray &clientProof)
{
    QByteArray serverProof;
    // A proof with no preceding challenge finds no m_login and is refused.
    if (!m_login || !m_login->verifyClientProof(clientProof, serverProof)) {
        refuseLogin();
        return;
    }
    m_sharedKey = m_login->sharedKey();
    // Signatures are counted from 0 again under the new key; dropping m_login means a second proof
    // for the same challenge is refused.
    m_signatureCounter = 0;
    m_authenticated = true;
    m_login.reset();
    send(controlMessage(LoginId, 1) + serverProof);
}

void ClientSession::refuseLogin()
{
    m_login.reset();
    m_authenticated = false;
    send(controlMessage(AuthenticationStatusId, 0));
}

// Checks and removes the signature of a message; every signed message of the
// client uses up one counter value, whether its signature holds or not.
bool ClientSession::takeSignature(QByteArray &message)
{
    const quint32 counter = m_signatureCounter++;
    if (message.size() < IdSize + SignatureSize)
        return false;
    const QByteArray content = message.left(message.size() - SignatureSize);
    if (message.right(SignatureSize) != signature(content, counter, m_sharedKey))
        return false;
    message = content;
    return true;
}

void ClientSession::handleCommand(const QByteArray &message)
{
    // Request layout: command code at offset 0, number at 4, protocol at 8, remote device id at
    // 12, and parameters after the header.
    if (message.size() < HeaderSize)
        return; // no device to answer for
    const quint32 code = readUInt32(message, 0);
    const quint32 remoteId = readUInt32(message, 12);
    if (const quint32 error = refusal(code, readUInt32(message, 8), remoteId)) {
        sendError(message, error);
        return;
    }
    // refusal() has already answered InvalidDeviceId for an id with no controller, so this lookup
    // finds one.
    sendReply(message, execute(*m_server.controller(remoteId), code, message.mid(HeaderSize)));
}

// The error code of a request that the server itself turns down, or 0.
quint32 ClientSession::refusal(quint32 code, quint32 protocol, quint32 remoteId) const
{
    // The checks run in a fixed order and the first one that fails gives the code, so a foreign
    // protocol yields InvalidDeviceType even when the command is also unknown.
    if (protocol != quint32(Tavrix::ProtocolId::Tavrix))
        return InvalidDeviceType;
    const QString keyword = Tavrix::Command::names().value(code);
    if (keyword.isEmpty())
        return InvalidCommand;
    if (!m_server.controller(remoteId))
        return InvalidDeviceId;
    const QStringList allowed = m_server.config().allowedCommands.value(Tavrix::ProtocolId::Tavrix);
    // An empty list allows every command; otherwise names are compared without case, so a list
    // holding "Abc" lets "abc" through.
    if (!allowed.isEmpty() && !allowed.contains(keyword, Qt::CaseInsensitive))
        return NoRights;
    return 0;
}

ClientSession::Outcome ClientSession::execute(
    SimulatedController &controller, quint32 code, const QByteArray &parameters) const
{
    // A missing parameter gives BadParameter, a value the controller rejects gives
    // WrongParameters, and a known code the simulation does not carry out gives NotPossible.
    quint32 value = 0;
    const bool hasValue = firstParameter(parameters, value);
    switch (code) {
    case GetStatusCommand:
        return { ControllerOk, controller.status() };
    case SetPhaseCommand:
        if (!hasValue)
            return { BadParameter, {} };
        return { controller.setPhase(value) ? ControllerOk : WrongParameters, {} };
    case SetProgramCommand:
        if (!hasValue)
            return { BadParameter, {} };
        return { controller.setProgram(value) ? ControllerOk : WrongParameters, {} };
    case SetEventCommand:
        if (!hasValue)
            return { BadParameter, {} };
        controller.setEventMask(value);
        return { ControllerOk, {} };
    case SetYellowFlashingCommand:
        controller.setYellowFlashing();
        return { ControllerOk, {} };
    case SetOSCommand: // the simulation switches the lights off
        controller.setLightsOff();
        return { ControllerOk, {} };
    case SetLocalCommand:
        controller.setLocal();
        return { ControllerOk, {} };
    default:
        return { NotPossible, {} };
    }
}

void ClientSession::sendDeviceList()
{
    // Sends one DeviceAdded message per controller, the same message a newly added controller
    // produces; with no controllers nothing is sent.
    for (const SimulatedController *controller : m_server.controllers())
        send(header(DeviceAddedId, NoNumber, Tavrix::ProtocolId::Tavrix, controller->id()));
}

void ClientSession::sendAllowedCommands(const QByteArray &message)
{
    const quint32 protocol = fieldOrZero(message, 8);
    QStringList names = m_server.config().allowedCommands.value(int(protocol));
    // Commas inside a name become semicolons, so that splitting the comma-joined list gives back
    // one entry per command.
    for (QString &name : names)
        name.replace(QLatin1Char(','), QLatin1Char(';'));
    send(header(AllowedCommandsListId, NoNumber, protocol, 0) + names.join(QLatin1Char(',')).toUtf8());
}

void ClientSession::sendReply(const QByteArray &request, const Outcome &outcome)
{
    const quint32 code = readUInt32(request, 0);
    // Echoes the request's number, protocol and remote id so the client can match the reply; the
    // body is the timestamp, status, command code, then any parameters.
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
    // The error code takes the place of the message id, followed by the request's number, protocol
    // and remote id, with no body.
    send(header(code, fieldOrZero(request, 4), fieldOrZero(request, 8), fieldOrZero(request, 12)));
}

void ClientSession::send(const QByteArray &message)
{
    // Once the socket has left the connected state, messages are dropped, not queued.
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(m_codec.encode(message));
}

} // namespace TavrixSim
