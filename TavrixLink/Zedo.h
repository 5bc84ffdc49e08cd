#ifndef TAVRIXLINK_ZEDO_H
#define TAVRIXLINK_ZEDO_H

#include <TavrixLink/UserProtocolCodec.h>

#include <functional>
#include <memory>

class ZedoCodecPrivate;

/*!
    \class ZedoCodec
    The ZEDO framing of the traffic-control server's TCP stream.

    A message is cut into blocks of at most 256 bytes. Each block is written as
    0x11, its length minus one, its bytes and a checksum (the negated 8-bit sum
    of the length byte and the data), then 0x11; the values 0x03, 0x0D, 0x10
    and 0x11 are escaped inside a block. The last block is followed by the
    frame terminator 0x0D, which therefore never stands raw inside a frame.

    decode() keeps the bytes after the last terminator as the pending start of
    the next frame. A frame that fails to parse is dropped alone; with the
    library's diagnostics on (Tavrix::setDiagnosticsEnabled()) the reason is
    logged. A frame whose terminator never comes would make the pending bytes
    grow without end, so they are bounded by maxPendingSize(): past the bound
    they are dropped and decoding resumes after the next 0x0D.

    Copying a codec copies its pending bytes; two codecs never share them.
*/
class TAVRIXLINK_EXPORT ZedoCodec : public UserProtocolCodec
{
public:
    /*! The default bound of the pending bytes: 64 MiB. */
    static constexpr qsizetype DefaultMaxPendingSize = 64 * 1024 * 1024;

    /*! Creates a codec with no pending bytes. */
    ZedoCodec();
    ZedoCodec(const ZedoCodec &other);
    ZedoCodec &operator=(const ZedoCodec &other);
    ~ZedoCodec() override;

    /*! Returns the frame of \a message; a pure function of its argument. */
    QByteArray encode(const QByteArray &message) override;
    /*!
        Appends \a chunk to the pending bytes and returns the messages of the
        frames it completes, in stream order. Invalid frames are left out.
    */
    QList<QByteArray> decode(const QByteArray &chunk) override;

    /*!
        A receiver of decoded messages: it is handed the \a size bytes of each
        message at \a message as soon as its frame is complete. The bytes are
        the codec's own and valid only during the call. It returns false to
        stop decoding.
    */
    using MessageHandler = std::function<bool(const char *message, int size)>;

    /*!
        Decodes \a chunk like decode(), but hands each message to \a handler
        instead of collecting them, which spares a list and an allocation per
        message. When the handler returns false the rest of \a chunk is
        dropped, neither decoded nor kept as pending, and decode() returns
        false; otherwise it returns true.

        The handler may reset or reassign the codec; it must not call decode()
        on it.
    */
    bool decode(const QByteArray &chunk, const MessageHandler &handler);

    /*!
        Returns how many bytes of an unfinished frame the codec keeps at most.
        \sa setMaxPendingSize()
    */
    qsizetype maxPendingSize() const;
    /*!
        Sets the bound of the pending bytes to \a size (at least 1). When the
        bytes after the last terminator would exceed it, they are dropped and
        everything up to and including the next 0x0D is discarded.
    */
    void setMaxPendingSize(qsizetype size);
    /*! Returns how many bytes of an unfinished frame are pending. */
    qsizetype pendingSize() const;

private:
    std::unique_ptr<ZedoCodecPrivate> d;
};

#endif
