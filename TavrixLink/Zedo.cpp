#include "Zedo.h"
#include "Zedo_p.h"

#include "Diagnostics_p.h"
#include "ZedoFastDecoder_p.h"
#include "ZedoFraming_p.h"

#include <QVarLengthArray>
#include <QtAlgorithms>

#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using namespace ZedoFraming;

constexpr char DiagnosticSource[] = "..\\TavrixLink\\Zedo";

// Copies the bytes at \a in up to the first that needs unescaping, 16 at a
// time while 16 remain before \a end, adding them to \a sum, and returns how
// many it copied (at most \a limit). The caller has room for 16 bytes at
// \a out wherever 16 are left at \a in: the encoder writes into a frame sized
// for the worst case, and the decoder's output never runs ahead of its input.
inline int copyPlainRun(const uchar *&in, const uchar *end, uchar *&out, int limit, uchar &sum)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    int copied = 0;
    for (; copied + 16 <= limit && end - in >= 16; copied += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        const __m128i reserved = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(0x03)), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(0x0D))),
            _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(0x10)), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(0x11))));
        const uint reservedMask = uint(_mm_movemask_epi8(reserved));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), chunk);
        if (reservedMask) {
            // Keep the plain bytes before the first reserved one.
            const int plain = int(qCountTrailingZeroBits(reservedMask));
            for (int i = 0; i < plain; ++i)
                sum = uchar(sum + in[i]);
            in += plain;
            out += plain;
            copied += plain;
            break;
        }
        sums = _mm_add_epi64(sums, _mm_sad_epu8(chunk, zero));
        in += 16;
        out += 16;
    }
    sum = uchar(sum + _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    return copied;
#else
    Q_UNUSED(in)
    Q_UNUSED(end)
    Q_UNUSED(out)
    Q_UNUSED(limit)
    Q_UNUSED(sum)
    return 0;
#endif
}

// A packet is the bytes between two frame terminators. Returns false, after
// the diagnostic of the failure, when it is not a valid sequence of blocks.
// Byte by byte where escapes are, so that it can tell what is wrong.
bool parsePacketWithDiagnostics(const uchar *pos, const uchar *end, uchar *const begin, int &size)
{
    uchar *out = begin;

    // A packet that ends inside a block, where a length, data or end char
    // should stand, is reported as a whole-packet failure.
    auto truncated = [] {
        Tavrix::diagnostic(DiagnosticSource, 187, "):Invalid packet");
        return false;
    };

    for (;;) {
        if (pos == end || *pos != BlockMark) {
            Tavrix::diagnostic(DiagnosticSource, 133, "):Invalid packet start char");
            return false;
        }
        ++pos;

        uchar length = 0;
        switch (readEscaped(pos, end, length)) {
        case ReadResult::Ok: break;
        case ReadResult::Truncated: return truncated();
        case ReadResult::Invalid:
            Tavrix::diagnostic(DiagnosticSource, 142, "):Invalid packet length char");
            return false;
        }

        uchar sum = length;
        int dataLeft = length + 1;
        while (dataLeft) {
            if (dataLeft >= 16) {
                dataLeft -= copyPlainRun(pos, end, out, dataLeft, sum);
                if (!dataLeft)
                    break;
            }
            uchar value = 0;
            switch (readEscaped(pos, end, value)) {
            case ReadResult::Ok: break;
            case ReadResult::Truncated: return truncated();
            case ReadResult::Invalid:
                Tavrix::diagnostic(DiagnosticSource, 159, "):Invalid packet data char");
                return false;
            }
            *out++ = value;
            sum += value;
            --dataLeft;
        }

        uchar checksum = 0;
        if (readEscaped(pos, end, checksum) != ReadResult::Ok || uchar(sum + checksum) != 0) {
            Tavrix::diagnostic(DiagnosticSource, 166, "):Invalid packet checksum");
            return false;
        }

        if (pos == end)
            return truncated();
        if (*pos++ != BlockMark) {
            Tavrix::diagnostic(DiagnosticSource, 173, "):Invalid packet end char");
            return false;
        }
        if (pos == end) {
            size = int(out - begin);
            return true;
        }
    }
}


// Whether the fast decoder may be used where the processor has it; the tests
// and the fuzzers turn it off to compare it with the careful way.
std::atomic<bool> fastDecodingAllowed { true };

enum class FrameResult { Message, Dropped, Unfinished };

// Decodes the frame at the start of [pos, end) to \a out, which has room for
// 16 bytes more than that, and sets \a size to the message's size and \a next
// to the byte after the frame's terminator. A frame that is not valid is
// dropped after the diagnostic of its fault; one without its terminator yet
// is unfinished.
FrameResult decodeFrame(const uchar *pos, const uchar *end, uchar *out, int &size, const uchar *&next)
{
    static const bool fastDecoding = ZedoFastDecoder::isAvailable();
    const uchar *terminator = nullptr;
    if (fastDecoding && fastDecodingAllowed.load(std::memory_order_relaxed)
        && ZedoFastDecoder::decode(pos, end, out, size, terminator)) {
        next = terminator + 1;
        return FrameResult::Message;
    }
    const auto *packetEnd = static_cast<const uchar *>(std::memchr(pos, FrameTerminator, size_t(end - pos)));
    if (!packetEnd)
        return FrameResult::Unfinished;
    next = packetEnd + 1;
    return parsePacketWithDiagnostics(pos, packetEnd, out, size) ? FrameResult::Message : FrameResult::Dropped;
}

} // namespace

class ZedoCodecPrivate
{
public:
    // Keeps the unfinished frame at [begin, end) unless it would break the bound.
    void keepPending(const char *begin, const char *end)
    {
        if (pending.size() + (end - begin) <= maxPendingSize) {
            pending.append(begin, int(end - begin));
            return;
        }
        Tavrix::diagnostic(DiagnosticSource, 195, "):Unfinished packet exceeds",
                           maxPendingSize, "bytes, dropped");
        pending.clear();
        discardingToTerminator = true;
    }

    QByteArray pending;
    qsizetype maxPendingSize = ZedoCodec::DefaultMaxPendingSize;
    // Set after an oversized frame was dropped: its tail up to the next
    // terminator is dropped as well.
    bool discardingToTerminator = false;
};

ZedoCodec::ZedoCodec()
    : d(new ZedoCodecPrivate)
{
}

ZedoCodec::ZedoCodec(const ZedoCodec &other)
    : UserProtocolCodec()
    , d(new ZedoCodecPrivate(*other.d))
{
}

ZedoCodec &ZedoCodec::operator=(const ZedoCodec &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

ZedoCodec::~ZedoCodec() = default;

QByteArray ZedoCodec::encode(const QByteArray &message)
{
    const int size = message.size();
    const int blocks = (size + MaxBlockSize - 1) / MaxBlockSize;
    // Worst case: every length, data and checksum byte escaped.
    QByteArray frame(2 * size + 6 * blocks + 1, Qt::Uninitialized);
    uchar *out = reinterpret_cast<uchar *>(frame.data());
    const uchar *in = reinterpret_cast<const uchar *>(message.constData());

    for (int remaining = size; remaining > 0;) {
        const int blockSize = qMin(remaining, MaxBlockSize);
        const uchar length = uchar(blockSize - 1);
        uchar sum = length;
        *out++ = BlockMark;
        out = writeEscaped(out, length);
        for (const uchar *blockEnd = in + blockSize; in != blockEnd;) {
            if (blockEnd - in >= 16) {
                copyPlainRun(in, blockEnd, out, int(blockEnd - in), sum);
                if (in == blockEnd)
                    break;
            }
            sum += *in;
            out = writeEscaped(out, *in++);
        }
        out = writeEscaped(out, uchar(-sum));
        *out++ = BlockMark;
        remaining -= blockSize;
    }
    *out++ = FrameTerminator;

    frame.resize(int(out - reinterpret_cast<uchar *>(frame.data())));
    return frame;
}

QList<QByteArray> ZedoCodec::decode(const QByteArray &chunk)
{
    QList<QByteArray> messages;
    decode(chunk, [&messages](const char *message, int size) {
        messages.append(QByteArray(message, size));
        return true;
    });
    return messages;
}

bool ZedoCodec::decode(const QByteArray &chunk, const MessageHandler &handler)
{
    const auto *pos = reinterpret_cast<const uchar *>(chunk.constData());
    const auto *const end = pos + chunk.size();
    // Every message of the chunk is decoded here in turn; most fit on the stack.
    QVarLengthArray<uchar, 2048> message;
    // Decodes the frame at \a from; false when its terminator is still to come.
    const auto decodeNext = [&message, &handler](const uchar *from, const uchar *to, const uchar *&next,
                                                 bool &stopped) {
        if (message.size() < int(to - from) + 16)
            message.resize(int(to - from) + 16);
        int size = 0;
        switch (decodeFrame(from, to, message.data(), size, next)) {
        case FrameResult::Unfinished:
            return false;
        case FrameResult::Message:
            stopped = !handler(reinterpret_cast<const char *>(message.constData()), size);
            break;
        case FrameResult::Dropped:
            break;
        }
        return true;
    };

    if (d->discardingToTerminator) {
        const auto *terminator = static_cast<const uchar *>(std::memchr(pos, FrameTerminator, size_t(end - pos)));
        if (!terminator)
            return true;
        d->discardingToTerminator = false;
        pos = terminator + 1;
    }

    bool stopped = false;
    // The first terminator completes the pending frame, if any.
    if (!d->pending.isEmpty()) {
        const auto *terminator = static_cast<const uchar *>(std::memchr(pos, FrameTerminator, size_t(end - pos)));
        if (!terminator) {
            d->keepPending(reinterpret_cast<const char *>(pos), reinterpret_cast<const char *>(end));
            return true;
        }
        d->pending.append(reinterpret_cast<const char *>(pos), int(terminator + 1 - pos));
        const auto *frame = reinterpret_cast<const uchar *>(d->pending.constData());
        const uchar *next = nullptr;
        decodeNext(frame, frame + d->pending.size(), next, stopped);
        // The pending bytes are spent, also where the handler has reset the
        // codec meanwhile; nothing here reads them after the handler ran.
        d->pending.clear();
        if (stopped)
            return false;
        pos = terminator + 1;
    }

    // Whole frames inside the chunk are decoded where they stand; the bytes
    // after a frame may be read ahead.
    while (pos != end) {
        const uchar *next = nullptr;
        if (!decodeNext(pos, end, next, stopped)) {
            d->keepPending(reinterpret_cast<const char *>(pos), reinterpret_cast<const char *>(end));
            break;
        }
        if (stopped)
            return false;
        pos = next;
    }
    return true;
}

void setZedoFastDecodingAllowed(bool allowed)
{
    fastDecodingAllowed.store(allowed, std::memory_order_relaxed);
}

qsizetype ZedoCodec::maxPendingSize() const
{
    return d->maxPendingSize;
}

void ZedoCodec::setMaxPendingSize(qsizetype size)
{
    d->maxPendingSize = qMax<qsizetype>(1, size);
}

qsizetype ZedoCodec::pendingSize() const
{
    return d->pending.size();
}
