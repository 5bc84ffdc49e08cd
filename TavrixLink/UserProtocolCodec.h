#ifndef TAVRIXLINK_USERPROTOCOLCODEC_H
#define TAVRIXLINK_USERPROTOCOLCODEC_H

#include <TavrixLink/tavrixlink_export.h>

#include <QByteArray>
#include <QList>

/*!
    \class UserProtocolCodec
    The interface of a framing codec on a byte stream: one message in, the
    stream bytes for it out; stream chunks in, the whole messages they complete
    out.
*/
class TAVRIXLINK_EXPORT UserProtocolCodec
{
public:
    /*! Returns the stream bytes that carry \a message. */
    virtual QByteArray encode(const QByteArray &message) = 0;
    /*!
        Takes the next \a chunk read from the stream and returns the messages it
        completes, in stream order. Bytes of an incomplete frame are kept for
        the next call.
    */
    virtual QList<QByteArray> decode(const QByteArray &chunk) = 0;
    virtual ~UserProtocolCodec() = default;
};

#endif
