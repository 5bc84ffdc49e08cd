#include "ConnectionPrivate_p.h"

#include "Diagnostics_p.h"
#include "Dictionaries.h"
#include "Dictionaries_p.h"
#include "MessageLayout_p.h"
#include "Protocols_p.h"
#include "Request.h"
#include "Srp_p.h"

#include <QMetaMethod>
#include <QTimerEvent>

namespace Tavrix {

using namespace MessageLayout;

namespace {

constexpr char DiagnosticSource[] = "..\\TavrixLink\\ConnectionPrivate";
constexpr int ClosingWaitMsec = 5000;

bool appendIntegerOrBytes(const QVariant &value, QByteArray &out)
{
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // The protocol carries every integer parameter in 32 bits.
        appendUInt32(out, quint32(value.toLongLong()));
        return true;
    case QMetaType::QByteArray:
        out.append(value.toByteArray());
        return true;
    default:
        return false;
    }
}

// Appends the parameter block of a request; false for a type the protocol cannot carry.
bool appendParameters(const QVariant &param, QByteArray &out)
{
    if (!param.isValid())
        return true;
    if (param.userType() != QMetaType::QVariantList)
        return appendIntegerOrBytes(param, out);
    const QVariantList items = param.toList();
    for (const QVariant &item : items) {
        if (!appendIntegerOrBytes(item, out))
            return false;
    }
    return true;
}

// The code of a command given as a number or as a keyword of the controller
// protocol, whatever the request's protocol; -1 when the keyword is unknown.
qint64 commandCode(const QVariant &command)
{
    bool isNumber = false;
    const int code = command.toInt(&isNumber);
    if (isNumber)
        return quint32(code);
    // No controller command has the code 0, so 0 means an unknown keyword.
    const uint keywordCode = codeOfKeyword(Command::names(), command.toString().toUpper());
    return keywordCode ? qint64(keywordCode) : -1;
}

// The allowed-commands list: comma-separated names, a ";" inside a name
// standing for a comma, the text ending at its first zero byte.
QStringList parseAllowedCommands(const QVariant &data)
{
    QByteArray text = data.toByteArray();
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    QStringList names = QString::fromUtf8(text).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString &name : names)
        name.replace(QLatin1Char(';'), QLatin1Char(','));
    return names;
}

QMetaMethod mapSignal()
{
    static const QMetaMethod method
        = QMetaMethod::fromSignal(qOverload<const QMap<QString, QVariant> &>(&Connection::message));
    return method;
}

// Puts the \a size bytes at \a data into \a variant as a byte array. The
// array is reused from message to message, which spares an allocation each:
// a host that keeps a message's data holds a copy of it, and writing into a
// shared array makes a new one, so what a host keeps never changes. Large
// data get an array of their own, so that no large buffer stays behind.
void setData(QVariant &variant, const char *data, int size)
{
    constexpr int MaxReusedSize = 1024;
    if (variant.userType() != QMetaType::QByteArray)
        variant = QByteArray();
    auto &bytes = *static_cast<QByteArray *>(variant.data());
    if (size > MaxReusedSize || bytes.capacity() > MaxReusedSize) {
        bytes = QByteArray(data, size);
        return;
    }
    if (!bytes.isDetached())
        bytes = QByteArray();
    // Reserved, so that a shorter message does not make Qt shrink the array.
    if (bytes.capacity() < size)
        bytes.reserve(size);
    bytes.resize(0);
    bytes.append(data, size);
}

// Fills \a record from the \a size bytes at \a message, which are valid only
// for the time of the call.
void fillRecord(Command::Message &record, const char *message, int size)
{
    record.id = readUInt32(message, 0);
    record.number = readUInt32(message, 4);
    record.protocol = fieldOrZero(message, size, 8);
    record.remoteId = fieldOrZero(message, size, 12);
    if (size > HeaderSize)
        setData(record.data, message + HeaderSize, size - HeaderSize);
    else
        record.data.clear();
}

} // namespace

// Marks the time in which the owner's signals run; see isDispatching().
class Connection::Private::DispatchScope
{
public:
    explicit DispatchScope(Private &engine)
        : engine(engine)
    {
        ++engine.dispatchDepth;
    }
    ~DispatchScope() { --engine.dispatchDepth; }
    Q_DISABLE_COPY(DispatchScope)

private:
    Private &engine;
};

Connection::Private::Private(Connection *owner)
    : owner(owner)
{
    Srp::seedRandomGenerator();
    connect(this, SIGNAL(stateChanged(QAbstractSocket::SocketState)), this, SLOT(stateChanged()));
    connect(this, SIGNAL(readyRead()), this, SLOT(onReadyRead()));
    connect(this, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        DispatchScope scope(*this);
        emit this->owner->socketError(error);
    });
}

Connection::Private::~Private()
{
    // The owner is being destroyed: closing the socket must not reach it.
    disconnect();
    abort();
    forgetLogin();
    Srp::wipe(password);
}

void Connection::Private::orphan()
{
    disconnect();
    stopInactivityTimer();
    abort();
    orphaned = true;
    deleteLater();
}

Connection::Private *Connection::Private::get(Connection *connection)
{
    return connection->d.get();
}

void Connection::Private::setInactivityInterval(int msec)
{
    inactivityInterval = msec;
}

void Connection::Private::receiveForTesting(const QByteArray &message)
{
    if (orphaned)
        return;
    DispatchScope scope(*this);
    handleMessage(message.constData(), message.size());
}

int Connection::Private::resolveProtocol(const QVariant &protocol)
{
    if (protocol.userType() == QMetaType::QString)
        return protocolIdFromName(protocol.toString());
    return int(protocol.toUInt());
}

Connection::State Connection::Private::computeState() const
{
    switch (QTcpSocket::state()) {
    case UnconnectedState:
    case ClosingState:
        return Connection::UnconnectedState;
    case HostLookupState:
    case ConnectingState:
        return Connection::ConnectingState;
    case ConnectedState:
        break;
    default:
        return Connection::UnknownState;
    }
    switch (loginPhase) {
    case LoginRefused:
        return Connection::AuthErrorState;
    case NothingHeard:
        return Connection::ConnectedState;
    case OpenWithoutLogin:
    case Authenticated:
        return Connection::ReadyState;
    case LoginRequired:
        return Connection::AuthRequiredState;
    case LoginInProgress:
        return Connection::AuthenticationState;
    }
    return Connection::UnknownState;
}

bool Connection::Private::isConnected() const
{
    return QTcpSocket::state() == QAbstractSocket::ConnectedState;
}

void Connection::Private::setLoginPhase(LoginPhase phase)
{
    loginPhase = phase;
    if (phase == Authenticated)
        signatureCounter = 0;
    stateChanged();
}

void Connection::Private::stateChanged()
{
    const Connection::State state = computeState();
    if (state == lastState)
        return;
    lastState = state;
    {
        DispatchScope scope(*this);
        emit owner->stateChanged(state);
    }
    // A listener may have stopped or deleted the connection; then the state
    // announced is already history and its follow-up would be out of place.
    if (!orphaned && lastState == state)
        actOnNewState(state);
}

void Connection::Private::resetCodec()
{
    const qsizetype bound = codec.maxPendingSize();
    codec = ZedoCodec();
    codec.setMaxPendingSize(bound);
}

void Connection::Private::actOnNewState(Connection::State state)
{
    switch (state) {
    case Connection::ConnectedState:
        startInactivityTimer();
        sendDeviceListRequest();
        break;
    case Connection::ReadyState:
        sendDeviceListRequest();
        break;
    case Connection::UnconnectedState:
    case Connection::UnknownState:
        loginPhase = NothingHeard;
        forgetServerLists();
        forgetLogin();
        // The tail of a frame cut off by the disconnection would otherwise
        // spoil the first message of the next connection. The bound set on
        // the codec stays.
        resetCodec();
        break;
    default:
        break;
    }
}

void Connection::Private::forgetServerLists()
{
    deviceLists.clear();
    allowedCommands.clear();
}

// The key of a login is of no use once its connection is gone, and a proof
// left over from it must not match a later login.
void Connection::Private::forgetLogin()
{
    Srp::wipe(sharedKey);
    Srp::wipe(expectedServerProof);
}

bool Connection::Private::start()
{
    if (QTcpSocket::state() == ClosingState && !waitForDisconnected(ClosingWaitMsec))
        abort();
    connectToHost(remoteHost, remotePort);
    return true;
}

bool Connection::Private::stop()
{
    stopInactivityTimer();
    if (QTcpSocket::state() == UnconnectedState)
        return false;
    closeConnection();
    return true;
}

void Connection::Private::closeConnection()
{
    switch (QTcpSocket::state()) {
    case UnconnectedState:
        break;
    case HostLookupState:
    case ConnectingState:
        abort();
        break;
    default:
        disconnectFromHost();
        break;
    }
}

void Connection::Private::startInactivityTimer()
{
    stopInactivityTimer();
    timerId = startTimer(inactivityInterval, Qt::CoarseTimer);
    idleTicks = 0;
}

void Connection::Private::stopInactivityTimer()
{
    if (timerId)
        killTimer(timerId);
    timerId = 0;
}

void Connection::Private::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timerId) {
        QTcpSocket::timerEvent(event);
        return;
    }
    if (++idleTicks < InactivityTicksBeforeClose) {
        writeMessage(controlMessage(PingId));
        return;
    }
    // While the server waits for a login the silence is the host's, not the server's.
    if (computeState() >= 0) {
        if (diagnosticsEnabled())
            qWarning("Connection is inactive and will be closed in %s:%d", DiagnosticSource, 265);
        closeConnection();
    }
    stopInactivityTimer();
}

void Connection::Private::onReadyRead()
{
    DispatchScope scope(*this);
    bool timerRestarted = false;
    const ZedoCodec::MessageHandler handle = [this, &timerRestarted](const char *message, int size) {
        // Every message restarts the inactivity timer; those of one read
        // arrived together, so restarting it once for all of them comes to
        // the same.
        if (!timerRestarted) {
            startInactivityTimer();
            timerRestarted = true;
        }
        // A listener may have closed or deleted the connection meanwhile: the
        // rest of the read belongs to a conversation that is over.
        if (orphaned || !isConnected())
            return false;
        handleMessage(message, size);
        return true;
    };
    // Read in slices into one buffer kept for the purpose: no allocation per
    // read, and no more memory held than a slice however much has arrived.
    // Reserved, so that a short slice does not make Qt shrink it.
    if (readBuffer.capacity() < ReadSliceSize)
        readBuffer.reserve(ReadSliceSize);
    while (bytesAvailable() > 0) {
        readBuffer.resize(int(qMin<qint64>(bytesAvailable(), ReadSliceSize)));
        const qint64 sliceSize = read(readBuffer.data(), readBuffer.size());
        if (sliceSize <= 0)
            return;
        readBuffer.resize(int(sliceSize));
        if (!codec.decode(readBuffer, handle)) {
            if (!orphaned && isOpen())
                skip(bytesAvailable());
            return;
        }
    }
}

void Connection::Private::handleMessage(const char *message, int size)
{
    if (size < IdSize)
        return; // no id to dispatch on
    switch (readUInt32(message, 0)) {
    case AuthenticationStatusId:
        handleAuthenticationStatus(QByteArray(message, size));
        break;
    case LoginId:
        handleLoginMessage(QByteArray(message, size));
        break;
    case PingId:
        if (bytesToWrite() < MaxUnsentBytes)
            writeMessage(controlMessage(PongId));
        break;
    case PongId:
        break; // it has restarted the timer, which is all it is for
    default:
        handleOrdinaryMessage(message, size);
        break;
    }
}

void Connection::Private::handleOrdinaryMessage(const char *message, int size)
{
    if (loginPhase == NothingHeard) {
        setLoginPhase(OpenWithoutLogin);
        if (orphaned || !isConnected())
            return;
    }
    if (size < ShortHeaderSize)
        return;
    // One record for all messages: listeners that keep it take a copy.
    Command::Message &record = lastRecord;
    fillRecord(record, message, size);
    const int protocol = int(record.protocol);
    switch (record.id) {
    case AllowedCommandsListId:
        handleAllowedCommands(protocol, record.data);
        return;
    case DeviceAddedId:
    case DeviceRemovedId:
        handleDeviceChange(record.id, protocol, int(record.remoteId));
        break;
    default:
        break;
    }
    emit owner->message(record);
    // The map costs more than the rest of the receive path together: it is
    // built only for a host that listens to it.
    if (!orphaned && isMapListened())
        emit owner->message(record.toMap());
}

bool Connection::Private::isMapListened()
{
    int known = mapListened.load(std::memory_order_relaxed);
    if (known == Unknown) {
        known = owner->isSignalConnected(mapSignal()) ? Listened : NotListened;
        mapListened.store(known, std::memory_order_relaxed);
    }
    return known == Listened;
}

void Connection::Private::handleAllowedCommands(int protocol, const QVariant &data)
{
    const QStringList names = parseAllowedCommands(data);
    // An empty list allows everything, as no list does: it keeps no entry.
    if (names.isEmpty())
        allowedCommands.remove(protocol);
    else if (allowedCommands.contains(protocol) || allowedCommands.size() < MaxProtocols)
        allowedCommands.insert(protocol, names);
    else
        return;
    emit owner->allowedCommandsChanged(protocolName(protocol));
}

void Connection::Private::handleDeviceChange(quint32 id, int protocol, int remoteId)
{
    auto list = deviceLists.find(protocol);
    if (id == DeviceRemovedId) {
        // An emptied list goes, so that what was added and removed leaves nothing behind.
        if (list != deviceLists.end() && list->remove(remoteId) && list->isEmpty())
            deviceLists.erase(list);
        return;
    }
    if (list == deviceLists.end()) {
        if (deviceLists.size() >= MaxProtocols)
            return;
        list = deviceLists.insert(protocol, QSet<int>());
    }
    if (list->size() < MaxDevicesPerProtocol)
        list->insert(remoteId);
}

void Connection::Private::handleAuthenticationStatus(const QByteArray &message)
{
    if (message.size() < ShortHeaderSize)
        return; // no number: neither a request for a login nor a refusal
    setLoginPhase(readUInt32(message, 4) == 1 ? LoginRequired : LoginRefused);
}

void Connection::Private::handleLoginMessage(const QByteArray &message)
{
    if (loginPhase != LoginInProgress) {
        if (diagnosticsEnabled())
            qDebug("%s(%u): %s: unexpected login packet", DiagnosticSource, 470u,
                "Tavrix::Connection::Private::onReadyRead");
        setLoginPhase(LoginInProgress);
        return;
    }
    if (message.size() < ShortHeaderSize)
        return; // no step number
    switch (readUInt32(message, 4)) {
    case 0:
        handleChallenge(message);
        break;
    case 1:
        handleServerProof(message);
        break;
    default:
        setLoginPhase(LoginRefused);
        break;
    }
}

void Connection::Private::handleChallenge(const QByteArray &message)
{
    Srp::Challenge challenge;
    if (!Srp::parseChallenge(message, challenge))
        return;
    QByteArray passwordBytes = password.toUtf8();
    Srp::Answer answer;
    const bool answered = Srp::answer(challenge, userName.toUtf8(), passwordBytes, answer);
    Srp::wipe(passwordBytes);
    if (!answered)
        return;
    sharedKey = answer.sharedKey;
    expectedServerProof = answer.serverProof;
    QByteArray proofMessage = controlMessage(LoginId, 1);
    appendUInt16(proofMessage, quint16(answer.clientPublic.size()));
    writeMessage(proofMessage + answer.clientPublic + answer.clientProof);
}

void Connection::Private::handleServerProof(const QByteArray &message)
{
    // Without a challenge answered there is no proof to expect, and an empty
    // proof must not pass for one.
    if (expectedServerProof.isEmpty())
        return;
    if (Srp::equalInConstantTime(message.mid(ShortHeaderSize), expectedServerProof))
        setLoginPhase(Authenticated);
}

void Connection::Private::authenticate(const QString *newUserName, const QString *newPassword)
{
    if (newUserName)
        userName = *newUserName;
    if (newPassword) {
        Srp::wipe(password);
        password = *newPassword;
    }
    if (!isConnected())
        return;
    forgetLogin();
    writeMessage(controlMessage(LoginId, 0) + userName.toUtf8());
    setLoginPhase(LoginInProgress);
}

bool Connection::Private::sendRequest(const Request &request)
{
    if (!isConnected())
        return false;
    const qint64 code = commandCode(request.command());
    if (code < 0)
        return false;
    QByteArray message
        = header(quint32(code), quint32(request.uid()), quint32(request.protocolId()), quint32(request.reciverId()));
    if (!appendParameters(request.param(), message))
        return false;
    return writeSignedMessage(message);
}

void Connection::Private::sendDeviceListRequest()
{
    const quint32 id = computeState() == Connection::ConnectedState ? DeviceListRequestId : DeviceListRequestReadyId;
    writeSignedMessage(controlMessage(id, NoNumber));
}

void Connection::Private::sendAllowedCommandsRequest(int protocol)
{
    if (isConnected())
        writeSignedMessage(header(AllowedCommandsRequestId, NoNumber, quint32(protocol), 0));
}

bool Connection::Private::writeSignedMessage(QByteArray message)
{
    if (loginPhase == Authenticated)
        message.append(signature(message, signatureCounter++, sharedKey));
    return writeMessage(message);
}

bool Connection::Private::writeMessage(QByteArray message)
{
    // Checked here, not left to the socket, which would warn about every
    // ping that falls due after the server has gone.
    if (!isConnected())
        return false;
    return write(codec.encode(message)) >= 0;
}

} // namespace Tavrix
