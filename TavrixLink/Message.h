#ifndef TAVRIXLINK_MESSAGE_H
#define TAVRIXLINK_MESSAGE_H

#include <TavrixLink/tavrixlink_export.h>

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace Tavrix {

/*!
    \class Tavrix::Def
    One header field of a message: a value of type \a T that can also be read
    byte by byte. It converts implicitly to and from \a T.
*/
template <typename T> union Def {
    T value;
    unsigned char bytes[sizeof(T)];

    /*! Creates a field holding \a v. */
    constexpr Def(T v = T())
        : value(v)
    {
    }
    /*! Returns the field's value. */
    constexpr operator T() const { return value; }
};

namespace Command {

/*!
    \class Tavrix::Command::Transaction
    One message received from the traffic-control server: the four header
    fields, each of type \a Field, and the bytes that follow the header.
*/
template <typename Field> struct Transaction
{
    /*! The transaction number: a request's number in its replies, -1 or a step in control messages. */
    Field number;
    /*! The device the message comes from; 0 when the message has no such field. */
    Field remoteId;
    /*! The message kind: 0 event, 1 reply, 3 device added, 4 device removed, otherwise an error code. */
    Field id;
    /*! The protocol identifier; 0 when the message has no such field. */
    Field protocol;
    /*! A QByteArray of the bytes after the 16-byte header, or an invalid variant when there are none. */
    QVariant data;

    /*!
        Returns the message as a map with the keys "number", "remoteId", "id",
        "protocol" (each an unsigned integer) and "data".
    */
    QMap<QString, QVariant> toMap() const
    {
        QMap<QString, QVariant> map;
        map.insert(QStringLiteral("number"), uint(number));
        map.insert(QStringLiteral("remoteId"), uint(remoteId));
        map.insert(QStringLiteral("id"), uint(id));
        map.insert(QStringLiteral("protocol"), uint(protocol));
        map.insert(QStringLiteral("data"), data);
        return map;
    }
};

/*!
    \typedef Tavrix::Command::Message
    The message record that Tavrix::Connection emits for every ordinary message
    of the server, and that device proxies receive.
*/
using Message = Transaction<Def<unsigned int>>;

} // namespace Command

} // namespace Tavrix

Q_DECLARE_METATYPE(Tavrix::Command::Message)

#endif
