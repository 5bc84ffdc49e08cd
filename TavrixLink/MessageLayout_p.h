#ifndef TAVRIXLINK_MESSAGELAYOUT_P_H
#define TAVRIXLINK_MESSAGELAYOUT_P_H

#include <QByteArray>
#include <QCryptographicHash>
#include <QtEndian>

// What is inside a message of the traffic-control server: a header of 32-bit
// little-endian fields (id, number, protocol, remoteId) and the data after it.
// Header-only, so that the simulator shares the layout without exporting it.
namespace Tavrix::MessageLayout {

// The ids with a fixed meaning. Any other id sent by the client is a command
// code; any other id sent by the server is an error code for a request.
enum MessageId : quint32 {
    EventId = 0,
    ReplyId = 1,
    DeviceAddedId = 3,
    DeviceRemovedId = 4,
    AllowedCommandsListId = 18,
    DeviceListRequestId = 0x100, // sent before the connection is ready
    DeviceListRequestReadyId = 0x101,
    AuthenticationStatusId = 0x200,
    LoginId = 0x201,
    PingId = 0x300,
    PongId = 0x301,
    AllowedCommandsRequestId = 0x302,
};

// The controller commands that the proxy sends by itself and that the
// simulator carries out.
enum ControllerCommand : quint32 {
    SetLocalCommand = 0x1000, // "SET_LOCAL"
    SetPhaseCommand = 0x1001, // "SET_PHASE"
    SetProgramCommand = 0x1002, // "SET_PROG"
    SetYellowFlashingCommand = 0x1004, // "SET_YF"
    SetOSCommand = 0x1005, // "SET_OS"
    SetEventCommand = 0x100B, // "SET_EVENT"
    GetStatusCommand = 0x1100, // "GET_STAT"
};

constexpr int IdSize = 4;
constexpr int ShortHeaderSize = 8; // id and number: device-list and login messages
constexpr int HeaderSize = 16;
constexpr int SignatureSize = 16; // an MD5 digest
constexpr quint32 NoNumber = 0xFFFFFFFF; // the number of control messages, -1

inline void appendUInt16(QByteArray &out, quint16 value)
{
    const quint16 wire = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&wire), sizeof wire);
}

inline void appendUInt32(QByteArray &out, quint32 value)
{
    const quint32 wire = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&wire), sizeof wire);
}

// Reads the field at \a offset; the caller has checked that it lies inside the message.
inline quint32 readUInt32(const char *message, int offset)
{
    return qFromLittleEndian<quint32>(message + offset);
}

inline quint32 readUInt32(const QByteArray &message, int offset)
{
    return readUInt32(message.constData(), offset);
}

// Returns the field at \a offset of the \a size bytes at \a message, or 0 when
// they are too few to hold it.
inline quint32 fieldOrZero(const char *message, int size, int offset)
{
    return size >= offset + 4 ? readUInt32(message, offset) : 0;
}

inline quint32 fieldOrZero(const QByteArray &message, int offset)
{
    return fieldOrZero(message.constData(), message.size(), offset);
}

inline QByteArray controlMessage(quint32 id)
{
    QByteArray message;
    appendUInt32(message, id);
    return message;
}

inline QByteArray controlMessage(quint32 id, quint32 number)
{
    QByteArray message = controlMessage(id);
    appendUInt32(message, number);
    return message;
}

inline QByteArray header(quint32 id, quint32 number, quint32 protocol, quint32 remoteId)
{
    QByteArray message;
    message.reserve(HeaderSize);
    appendUInt32(message, id);
    appendUInt32(message, number);
    appendUInt32(message, protocol);
    appendUInt32(message, remoteId);
    return message;
}

// The MD5 signature of a message: the digest of the message, the counter and
// the key agreed at login.
inline QByteArray signature(const QByteArray &message, quint32 counter, const QByteArray &key)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(message);
    QByteArray counterBytes;
    appendUInt32(counterBytes, counter);
    md5.addData(counterBytes);
    md5.addData(key);
    return md5.result();
}

} // namespace Tavrix::MessageLayout

#endif
