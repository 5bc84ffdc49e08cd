#ifndef TAVRIXLINK_RESPONSE_H
#define TAVRIXLINK_RESPONSE_H

#include <TavrixLink/tavrixlink_export.h>

#include <QDateTime>
#include <QObject>
#include <QVariant>

#include <memory>

class Request;
class ResponsePrivate;

/*!
    \class Response
    The answer to one Request: it waits for the server's reply with the
    request's number, then holds the reply's time stamp, status code and
    decoded parameters.

    finish() completes it from a reply body, setError() from an error code
    the server reported instead. Status codes are data: a reply that reports
    a failure still completes the response, and error() tells the status.
    The parameters are decoded with the dictionary of the request's protocol.

    A reply body shorter than its 16-byte header is read as far as it goes:
    no time stamp without 8 bytes, status 0 without 12, and no parameters.
*/
class TAVRIXLINK_EXPORT Response : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *request READ request)
    Q_PROPERTY(QVariant data READ data)
    Q_PROPERTY(QByteArray rawData READ rawData)
    Q_PROPERTY(bool isFinished READ isFinished)
    Q_PROPERTY(QDateTime timeStamp READ timeStamp)
    Q_PROPERTY(int error READ error)

public:
    /*! Creates a waiting response to \a request (which it does not own; may be null). */
    explicit Response(Request *request);
    ~Response() override;

    /*!
        Completes the response from the reply body \a raw: time stamp, status
        code, reply command code and the parameters typed by that command.
        Emits finished() and responseFinished().
    */
    void finish(QByteArray raw);
    /*!
        Completes the response with the error \a code reported by the server.
        Emits finished() only; data, time stamp and raw data stay as they were.
    */
    void setError(int code);

    /*! Returns whether finish() or setError() has completed the response. */
    bool isFinished() const;
    /*! Returns the reply's status code, or the code given to setError(); 0 before completion. */
    int error() const;
    /*! Returns the request this response answers. */
    Request *request() const;
    /*! Returns the decoded reply parameters as a QVariantList, or an invalid QVariant when there are none. */
    QVariant data() const;
    /*! Returns the reply body exactly as received. */
    QByteArray rawData() const;
    /*! Returns the reply's time stamp (local time), or a null QDateTime. */
    QDateTime timeStamp() const;

    /*!
        Returns the reply parameters as " name:value" pairs, or "Wait response"
        while the response waits.
    */
    Q_INVOKABLE QString toString() const;
    /*!
        Returns the keyword of the response's status code, and with \a verb its
        description too, as "KEYWORD(description)". "No error" while waiting,
        "Unknown error" for a code the protocol's dictionary lacks.
    */
    Q_INVOKABLE QString errorString(bool verb = false) const;
    /*! Returns errorString() for the status \a code instead of the response's own. */
    Q_INVOKABLE QString errorString(int code, bool verb = false) const;

Q_SIGNALS:
    /*! Emitted when the response completes, by finish() or setError(). */
    void finished();
    /*! Emitted after finished() when a reply completed the response (not on setError()). */
    void responseFinished(Response *resp);

protected:
    /*! Called when the response completes, before finished() is emitted. Does nothing here. */
    virtual void beforeFinished();

private:
    Q_DISABLE_COPY(Response)
    const std::unique_ptr<ResponsePrivate> d;
};

#endif
