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
bool parsePacket(const uchar *pos, const uchar *end, QByteArray &message)
{
    message.resize(int(end - pos)); // a frame never decodes to more bytes than it has
    uchar *out = reinterpret_cast<uchar *>(message.data());
    const uchar *const begin = out;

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
            message.resize(int(out - begin));
            return true;
        }
    }
}

} // namespace

class ZedoCodecPrivate
{
public:
    void parse(const uchar *begin, const uchar *end, QList<QByteArray> &messages) const
    {
        // Decoded in place at the end of the list, which saves a copy per message.
        messages.append(QByteArray());
        if (!parsePacket(begin, end, messages.last()))
            messages.removeLast();
    }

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
    const char *pos = chunk.constData();
    const char *const end = pos + chunk.size();

    if (d->discardingToTerminator) {
        const auto *terminator = static_cast<const char *>(std::memchr(pos, FrameTerminator, size_t(end - pos)));
        if (!terminator)
            return messages;
        d->discardingToTerminator = false;
        pos = terminator + 1;
    }

    // The first terminator completes the pending frame, if any.
    const auto *terminator = static_cast<const char *>(std::memchr(pos, FrameTerminator, size_t(end - pos)));
    if (terminator && !d->pending.isEmpty()) {
        d->pending.append(pos, int(terminator - pos));
        const auto *packet = reinterpret_cast<const uchar *>(d->pending.constData());
        d->parse(packet, packet + d->pending.size(), messages);
        d->pending.clear();
        pos = terminator + 1;
        terminator = static_cast<const char *>(std::memchr(pos, FrameTerminator, size_t(end - pos)));
    }

    // Whole frames inside the chunk are parsed where they stand.
    while (terminator) {
        d->parse(reinterpret_cast<const uchar *>(pos), reinterpret_cast<const uchar *>(terminator), messages);
        pos = terminator + 1;
        terminator = static_cast<const char *>(std::memchr(pos, FrameTerminator, size_t(end - pos)));
    }

    if (pos != end)
        d->keepPending(pos, end);
    return messages;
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
