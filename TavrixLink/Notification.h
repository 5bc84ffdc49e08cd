#ifndef TAVRIXLINK_NOTIFICATION_H
#define TAVRIXLINK_NOTIFICATION_H

#include <TavrixLink/tavrixlink_export.h>

#include <QDateTime>
#include <QObject>
#include <QVariant>

#include <memory>

class NotificationPrivate;

/*!
    \class Notification
    One unsolicited event of a device: its time stamp, event code and
    parameters, decoded from an event body with the dictionary of its
    protocol.

    An event body holds an 8-byte time stamp, the 4-byte event code and the
    parameter block. A body shorter than that is read as far as it goes: no
    time stamp without 8 bytes, event code 0 without 12, and no parameters.
*/
class TAVRIXLINK_EXPORT Notification : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int senderId READ senderId)
    Q_PROPERTY(int id READ id)
    Q_PROPERTY(QVariant data READ data)
    Q_PROPERTY(int protocolId READ protocolId)
    Q_PROPERTY(QByteArray rawData READ rawData)
    Q_PROPERTY(QDateTime timeStamp READ timeStamp)

public:
    /*!
        Decodes the event body \a raw of the protocol \a protocolId. senderId()
        is 0: the body does not name its sender.
    */
    Notification(QByteArray raw, int protocolId);
    /*!
        Decodes the event body \a raw of the protocol \a protocolId sent by the
        device \a senderId (the message's remote id). LightObject builds its
        notifications so.
    */
    Notification(QByteArray raw, int protocolId, int senderId);
    ~Notification() override;

    /*! Returns the id of the device that sent the event, or 0 when unknown. */
    int senderId() const;
    /*! Returns the event code. */
    int id() const;
    /*! Returns the protocol identifier the notification was built with. */
    int protocolId() const;
    /*! Returns the event body exactly as given. */
    QByteArray rawData() const;
    /*! Returns the event's time stamp (local time), or a null QDateTime. */
    QDateTime timeStamp() const;
    /*! Returns the decoded parameters as a QVariantList, which may be empty. */
    QVariant data() const;

    /*!
        Returns "code(description)" followed, when the event has parameters, by
        ":" and " name:value" for each.
    */
    Q_INVOKABLE QString toString() const;

private:
    Q_DISABLE_COPY(Notification)
    const std::unique_ptr<NotificationPrivate> d;
};

#endif
