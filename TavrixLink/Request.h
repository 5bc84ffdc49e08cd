#ifndef TAVRIXLINK_REQUEST_H
#define TAVRIXLINK_REQUEST_H

#include <TavrixLink/tavrixlink_export.h>

#include <QObject>
#include <QVariant>

#include <memory>

class RequestPrivate;

/*!
    \class Request
    The immutable record of one command sent to one device through the
    traffic-control server.

    A request names the device (reciverId()), the command (command(), either
    the numeric command code or its keyword such as "SET_PHASE"), the
    parameters (param()), the protocol of the message (protocolId()) and the
    number under which the reply comes back (uid()). Tavrix::Connection turns
    it into a message on the wire.
*/
class TAVRIXLINK_EXPORT Request : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int uid READ uid)
    Q_PROPERTY(int reciverId READ reciverId)
    Q_PROPERTY(QVariant command READ command)
    Q_PROPERTY(QVariant param READ param)
    Q_PROPERTY(int protocolId READ protocolId)

public:
    /*!
        Creates the request number \a uid of \a command with \a param to the
        device \a reciverId in the protocol \a protocolId. \a param is invalid
        (no parameters), a single value, a QVariantList or a QStringList.
    */
    Request(int uid, int reciverId, QVariant command, QVariant param, int protocolId);
    ~Request() override;

    /*! Returns the request's number, which the server repeats in every reply to it. */
    int uid() const;
    /*! Returns the id of the device the request is addressed to. */
    int reciverId() const;
    /*! Returns the command as given: a command code or a keyword. */
    QVariant command() const;
    /*! Returns the parameters as given. */
    QVariant param() const;
    /*! Returns the protocol identifier of the message. */
    int protocolId() const;

    /*!
        Returns the command keyword followed by the parameters, for logs and
        operator displays: strings in double quotation marks, byte arrays as
        hexadecimal in square brackets. A command that the protocol's
        dictionary does not know gives "Unknown command".
    */
    Q_INVOKABLE QString toString() const;

private:
    Q_DISABLE_COPY(Request)
    const std::unique_ptr<RequestPrivate> d;
};

#endif
