#ifndef TESTS_MESSAGEBODIES_H
#define TESTS_MESSAGEBODIES_H

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <cstring>
#include <initializer_list>

// Builders of the little-endian bodies that the server sends in replies and events.
namespace MessageBodies {

inline QByteArray le32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

inline QByteArray uints(std::initializer_list<quint32> values)
{
    QByteArray bytes;
    for (quint32 value : values)
        bytes += le32(value);
    return bytes;
}

inline QByteArray timeStamp(double dayNumber)
{
    quint64 bits;
    std::memcpy(&bits, &dayNumber, sizeof bits);
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian(bits, bytes.data());
    return bytes;
}

// Time stamp, status, reply command code, parameter block.
inline QByteArray replyBody(quint32 status, quint32 command, const QByteArray &parameters = QByteArray(),
                        double stamp = 45063.5)
{
    return timeStamp(stamp) + le32(status) + le32(command) + parameters;
}

// Time stamp, event code, parameter block.
inline QByteArray eventBody(quint32 code, const QByteArray &parameters = QByteArray(), double stamp = 45063.5)
{
    return timeStamp(stamp) + le32(code) + parameters;
}

} // namespace MessageBodies

#endif
