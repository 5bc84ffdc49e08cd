#include "Zedo.h"

#include "Diagnostics_p.h"

#include <QtAlgorithms>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char DiagnosticSource[] = "..\\TavrixLink\\Zedo";

constexpr uchar BlockMark = 0x11; // start char, end char and escape char alike
constexpr uchar FrameTerminator = 0x0D;
constexpr int MaxBlockSize = 256;

// The byte written after the escape char for each reserved value; 0 for values
// written as themselves.
struct EscapeTable
{
    uchar code[256] = {};
    constexpr EscapeTable()
    {
        code[0x03] = 0x04;
        code[0x0D] = 0x05;
        code[0x10] = 0x06;
        code[0x11] = 0x11;
    }
};
constexpr EscapeTable escapeTable;

inline uchar *writeEscaped(uchar *out, uchar value)
{
    const uchar code = escapeTable.code[value];
    if (code) {
        *out++ = BlockMark;
        *out++ = code;
    } else {
        *out++ = value;
    }
    return out;
}

// The value an escape code stands for; 0 for a code that is not one.
inline uchar unescaped(uchar code)
{
    switch (code) {
    case 0x04: return 0x03;
    case 0x05: return 0x0D;
    case 0x06: return 0x10;
    case 0x11: return 0x11;
    default: return 0;
    }
}

enum class ReadResult { Ok, Invalid, Truncated };

// Reads one possibly escaped character at \a pos, never past \a end.
inline ReadResult readEscaped(const uchar *&pos, const uchar *end, uchar &value)
{
    if (pos == end)
        return ReadResult::Truncated;
    const uchar raw = *pos++;
    if (raw != BlockMark) {
        value = raw;
        return escapeTable.code[raw] ? ReadResult::Invalid : ReadResult::Ok;
    }
    if (pos == end)
        return ReadResult::Truncated;
    value = unescaped(*pos++);
    return value ? ReadResult::Ok : ReadResult::Invalid;
}

#if defined(__SSE2__)
// The bits of the bytes of \a chunk that are reserved values.
inline uint reservedBytes(__m128i chunk)
{
    const __m128i reserved = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(0x03)), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(0x0D))),
        _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(0x10)), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(0x11))));
    return uint(_mm_movemask_epi8(reserved));
}

// The first \a count bytes of \a chunk, the others zero.
inline __m128i firstBytes(__m128i chunk, int count)
{
    static const uchar window[32] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    return _mm_and_si128(chunk, _mm_loadu_si128(reinterpret_cast<const __m128i *>(window + 16 - count)));
}

// The 16 bytes at \a in, or the fewer left before \a end followed by zeros;
// at least 16 bytes lie before \a end.
inline __m128i loadPadded(const uchar *in, const uchar *end)
{
    if (end - in >= 16)
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    alignas(16) uchar window[32];
    _mm_store_si128(reinterpret_cast<__m128i *>(window), _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16)));
    _mm_store_si128(reinterpret_cast<__m128i *>(window + 16), _mm_setzero_si128());
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(window + 16 - (end - in)));
}

inline uchar byteSum(__m128i sums)
{
    return uchar(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
}
#endif

// Copies the bytes at \a in up to the first that needs unescaping, 16 at a
// time while 16 remain before \a end, adding them to \a sum, and returns how
// many it copied (at most \a limit). The encoder calls it with a frame sized
// for the worst case, so there is room for 16 bytes at \a out.
inline int copyPlainRun(const uchar *&in, const uchar *end, uchar *&out, int limit, uchar &sum)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    int copied = 0;
    for (; copied + 16 <= limit && end - in >= 16; copied += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        const uint reservedMask = reservedBytes(chunk);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), chunk);
        if (reservedMask) {
            // Keep the plain bytes before the first reserved one.
            const int plain = int(qCountTrailingZeroBits(reservedMask));
            sums = _mm_add_epi64(sums, _mm_sad_epu8(firstBytes(chunk, plain), zero));
            in += plain;
            out += plain;
            copied += plain;
            break;
        }
        sums = _mm_add_epi64(sums, _mm_sad_epu8(chunk, zero));
        in += 16;
        out += 16;
    }
    sum = uchar(sum + byteSum(sums));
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

// Reads the \a count data bytes of a block at \a in into \a out, unescaping
// them, and adds them to \a sum. The packet begins at \a packetBegin; \a out
// has room for 16 bytes more than the packet has.
inline ReadResult readBlockData(const uchar *&in, const uchar *end, const uchar *packetBegin, uchar *&out, int count,
                                uchar &sum)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time, runs of plain bytes without a branch per byte;
    // a packet too short for one load goes byte by byte.
    if (end - packetBegin >= 16) {
        const __m128i zero = _mm_setzero_si128();
        __m128i sums = zero;
        while (count > 0) {
            const __m128i chunk = loadPadded(in, end);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), chunk);
            const int available = int(qMin<qptrdiff>(end - in, 16));
            const int plain = int(qCountTrailingZeroBits(reservedBytes(chunk) | (1u << qMin(count, available))));
            sums = _mm_add_epi64(sums, _mm_sad_epu8(firstBytes(chunk, plain), zero));
            in += plain;
            out += plain;
            count -= plain;
            if (plain == 16 || count == 0)
                continue;
            // A reserved byte, or the end of the packet.
            uchar value = 0;
            const ReadResult result = readEscaped(in, end, value);
            if (result != ReadResult::Ok)
                return result;
            *out++ = value;
            sum += value;
            --count;
        }
        sum = uchar(sum + byteSum(sums));
        return ReadResult::Ok;
    }
#else
    Q_UNUSED(packetBegin)
#endif
    for (; count > 0; --count) {
        uchar value = 0;
        const ReadResult result = readEscaped(in, end, value);
        if (result != ReadResult::Ok)
            return result;
        *out++ = value;
        sum += value;
    }
    return ReadResult::Ok;
}

// A packet is the bytes between two frame terminators. Returns false, after
// the diagnostic of the failure, when it is not a valid sequence of blocks.
bool parsePacket(const uchar *pos, const uchar *end, QByteArray &message)
{
    // A frame never decodes to more bytes than it has; the 16 more are room
    // for the last 16-byte store. The capacity is reserved so that the buffer,
    // reused for message after message, is not reallocated as sizes vary.
    const int room = int(end - pos) + 16;
    if (message.capacity() < room)
        message.reserve(room);
    message.resize(room);
    uchar *out = reinterpret_cast<uchar *>(message.data());
    const uchar *const begin = out;
    const uchar *const packetBegin = pos;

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
        switch (readBlockData(pos, end, packetBegin, out, length + 1, sum)) {
        case ReadResult::Ok: break;
        case ReadResult::Truncated: return truncated();
        case ReadResult::Invalid:
            Tavrix::diagnostic(DiagnosticSource, 159, "):Invalid packet data char");
            return false;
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
            message.resize(int(out - begin));
            return true;
        }
    }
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
    decode(chunk, [&messages](const QByteArray &message) {
        // A copy of its own size: sharing the reused buffer would keep its capacity.
        messages.append(QByteArray(message.constData(), message.size()));
        return true;
    });
    return messages;
}

bool ZedoCodec::decode(const QByteArray &chunk, const MessageHandler &handler)
{
    const char *pos = chunk.constData();
    const char *const end = pos + chunk.size();
    QByteArray message; // every message of the chunk is decoded into it in turn

    if (d->discardingToTerminator) {
        const auto *terminator = static_cast<const char *>(std::memchr(pos, FrameTerminator, size_t(end - pos)));
        if (!terminator)
            return true;
        d->discardingToTerminator = false;
        pos = terminator + 1;
    }

    // The first terminator completes the pending frame, if any.
    const auto *terminator = static_cast<const char *>(std::memchr(pos, FrameTerminator, size_t(end - pos)));
    if (terminator && !d->pending.isEmpty()) {
        d->pending.append(pos, int(terminator - pos));
        const auto *packet = reinterpret_cast<const uchar *>(d->pending.constData());
        const bool parsed = parsePacket(packet, packet + d->pending.size(), message);
        // Done with the pending bytes before the handler runs, which may reset the codec.
        d->pending.clear();
        if (parsed && !handler(message))
            return false;
        pos = terminator + 1;
        terminator = static_cast<const char *>(std::memchr(pos, FrameTerminator, size_t(end - pos)));
    }

    // Whole frames inside the chunk are parsed where they stand.
    while (terminator) {
        if (parsePacket(reinterpret_cast<const uchar *>(pos), reinterpret_cast<const uchar *>(terminator), message)
            && !handler(message)) {
            return false;
        }
        pos = terminator + 1;
        terminator = static_cast<const char *>(std::memchr(pos, FrameTerminator, size_t(end - pos)));
    }

    if (pos != end)
        d->keepPending(pos, end);
    return true;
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
