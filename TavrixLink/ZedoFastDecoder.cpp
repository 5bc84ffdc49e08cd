#include "ZedoFastDecoder_p.h"

#include "ZedoFraming_p.h"

#if defined(__x86_64__) || defined(__i386__)

#include <QtAlgorithms>

#include <tmmintrin.h>

namespace {

using namespace ZedoFraming;

// The fast decoder needs pshufb and popcnt, which the baseline build may not
// assume; it is only called after checking the CPU at run time.
#define ZEDO_SSSE3 __attribute__((target("ssse3,popcnt")))

// The escape chars among the 0x11 bytes \a marks (bit i for byte i). In a run
// of 0x11 bytes each escape char is followed by its code, so the escape chars
// are those at an even distance from the start of the run. Adding 1 at the
// start of each run that starts at an even bit ripples through that run and
// clears it, which leaves the runs that start at an odd bit; in those the
// escape chars are at odd bits, in the others at even bits.
constexpr quint64 escapeChars(quint64 marks)
{
    constexpr quint64 evenBits = 0x5555555555555555;
    const quint64 runStarts = marks & ~(marks << 1);
    const quint64 oddRuns = marks & (marks + (runStarts & evenBits));
    return marks & (evenBits ^ oddRuns);
}

// Tables for gathering the bytes of a 16-byte chunk that a 16-bit mask keeps:
// pshufb indices for each half of the chunk (0x80, which yields zero, after
// the kept ones), and where the n-th kept byte of each half is.
struct GatherTable
{
    quint64 lowHalf[256] = {};
    quint64 highHalf[256] = {};
    uchar nthKept[256][8] = {};
    constexpr GatherTable()
    {
        for (int mask = 0; mask < 256; ++mask) {
            quint64 low = 0x8080808080808080;
            quint64 high = low;
            int kept = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if (!(mask & (1 << bit)))
                    continue;
                const int shift = 8 * kept;
                low = (low & ~(quint64(0xFF) << shift)) | (quint64(bit) << shift);
                high = (high & ~(quint64(0xFF) << shift)) | (quint64(bit + 8) << shift);
                nthKept[mask][kept++] = uchar(bit);
            }
            lowHalf[mask] = low;
            highHalf[mask] = high;
        }
    }
};
constexpr GatherTable gatherTable;

// pshufb indices that move the bytes of a chunk from the n-th on to its
// front, zeros after them, start at n.
alignas(16) constexpr uchar shiftDown[32] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
};

// 0xFF for the first \a count bytes of a chunk, 0 for the others.
ZEDO_SSSE3 inline __m128i leadingBytes(int count)
{
    static constexpr uchar window[32] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    };
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(window + 16 - count));
}

ZEDO_SSSE3 inline int popCount(quint32 bits)
{
    return __builtin_popcount(bits);
}

// How many bytes from the start of the chunk hold the first \a count kept
// ones; \a keep has at least \a count bits.
ZEDO_SSSE3 inline int bytesHolding(quint32 keep, int count)
{
    const quint32 low = keep & 0xFF;
    const int keptLow = popCount(low);
    if (count <= keptLow)
        return gatherTable.nthKept[low][count - 1] + 1;
    return gatherTable.nthKept[(keep >> 8) & 0xFF][count - 1 - keptLow] + 9;
}

// 0xFF for each byte whose bit is set in the 16-bit \a mask, 0 for the others.
ZEDO_SSSE3 inline __m128i expandedMask(quint32 mask)
{
    const __m128i bytes = _mm_shuffle_epi8(_mm_cvtsi32_si128(int(mask)),
                                           _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    const __m128i bits = _mm_set1_epi64x(qint64(0x8040201008040201));
    return _mm_cmpeq_epi8(_mm_and_si128(bytes, bits), bits);
}

// The bytes of \a chunk that are reserved values. These differ in their low
// nibble, so one lookup finds them all.
ZEDO_SSSE3 inline quint32 reservedBytes(__m128i chunk)
{
    const __m128i reservedByNibble = _mm_setr_epi8(0x10, 0x11, -1, 0x03, -1, -1, -1, -1,
                                                   -1, -1, -1, -1, -1, 0x0D, -1, -1);
    return quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_shuffle_epi8(reservedByNibble, chunk))));
}

// Appends the first \a count bytes of \a chunk, which need no unescaping, to
// \a out and adds them to \a sums. Writes up to 16 bytes.
ZEDO_SSSE3 inline void appendAsIs(uchar *&out, __m128i chunk, int count, __m128i &sums)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), chunk);
    sums = _mm_add_epi8(sums, count == 16 ? chunk : _mm_and_si128(chunk, leadingBytes(count)));
    out += count;
}

// Appends \a chunk to \a out but for its byte at \a at, an escape char, with
// \a value in place of the code after it. Writes up to 30 bytes.
ZEDO_SSSE3 inline void appendWithOneEscape(uchar *&out, __m128i chunk, int at, uchar value)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), chunk);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at),
                     _mm_shuffle_epi8(chunk, _mm_loadu_si128(reinterpret_cast<const __m128i *>(shiftDown + at + 1))));
    out[at] = value;
    out += 15;
}

// The unescaped bytes of a chunk and those of them that are kept, gathered
// to the front of each half, zeros after.
struct Unescaped
{
    __m128i bytes;
    __m128i kept;
};

// Appends the bytes of \a chunk that \a keep selects to \a out, with the
// escape codes among them (\a codes) replaced by what they stand for. Writes
// up to 8 bytes past the ones it appends. Sets \a reserved to the bytes that
// are reserved values once unescaped: a valid chunk has them exactly where
// its escape chars and codes are.
ZEDO_SSSE3 inline Unescaped appendUnescaped(uchar *&out, __m128i chunk, quint32 codes, quint32 keep, quint32 &reserved)
{
    // What to add to a code, by its low nibble, to get the value it stands
    // for. It is chosen so that a byte that is not a code never becomes a
    // reserved value, which leaves one check for both kinds of error.
    const __m128i codeDeltas = _mm_setr_epi8(2, 0, 0, -1, 0x03 - 0x04, 0x0D - 0x05, 0x10 - 0x06, 0,
                                             0, 0, 0, 0, 0, 1, 0, 0);
    const __m128i deltas = _mm_and_si128(_mm_shuffle_epi8(codeDeltas, chunk), expandedMask(codes));
    const __m128i decoded = _mm_add_epi8(chunk, deltas);
    reserved = reservedBytes(decoded);

    const quint32 keepLow = keep & 0xFF;
    const quint32 keepHigh = keep >> 8;
    const __m128i lowIndices = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&gatherTable.lowHalf[keepLow]));
    const __m128i highIndices = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&gatherTable.highHalf[keepHigh]));
    const __m128i low = _mm_shuffle_epi8(decoded, lowIndices);
    const __m128i high = _mm_shuffle_epi8(decoded, highIndices);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), low);
    out += popCount(keepLow);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), high);
    out += popCount(keepHigh);
    return { decoded, _mm_unpacklo_epi64(low, high) };
}

// Decodes a frame 16 bytes at a time, unescaping a chunk without a branch
// per escape. Gives up, returning false, on anything not quite right: the
// caller then looks for the frame's terminator and decodes the packet again
// the careful way, which reports what is wrong.
class FastPacketDecoder
{
public:
    // Decodes the frame at \a frame, whose terminator it finds itself before
    // \a readableEnd, to \a out, which has room for 16 bytes more than the
    // bytes up to \a readableEnd. Sets \a terminator to the frame's end. The
    // decoder is a local here so that its pointers stay in registers: the
    // stores to \a out could otherwise change them, as far as the compiler
    // knows.
    ZEDO_SSSE3 static bool decode(const uchar *frame, const uchar *readableEnd, uchar *out, int &size,
                                  const uchar *&terminator)
    {
        FastPacketDecoder decoder(frame, readableEnd, readableEnd);
        if (!decoder.decodeBlocks(out, size))
            return false;
        terminator = decoder.pos;
        return true;
    }

private:
    FastPacketDecoder(const uchar *packet, const uchar *packetEnd, const uchar *readableUpTo)
        : packetBegin(packet), pos(packet), end(packetEnd), readableEnd(readableUpTo)
    {
    }

    // A valid frame has no raw terminator before its last end char, so the
    // first 0x0D found where a block could start ends the frame.
    ZEDO_SSSE3 bool decodeBlocks(uchar *const begin, int &size)
    {
        uchar *out = begin;
        for (;;) {
            if (pos == end || *pos++ != BlockMark)
                return false;
            uchar length = 0;
            if (readEscaped(pos, end, length) != ReadResult::Ok)
                return false;
            // Summed byte by byte, wrapping: only the sum modulo 256 counts.
            __m128i sums = _mm_setzero_si128();
            uchar sum = length;
            if (!decodeData(out, length + 1, sums, sum))
                return false;
            uchar checksum = 0;
            if (readEscaped(pos, end, checksum) != ReadResult::Ok)
                return false;
            const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
            sum += uchar(_mm_cvtsi128_si32(total) + _mm_extract_epi16(total, 4));
            if (uchar(sum + checksum) != 0)
                return false;
            if (pos == end || *pos++ != BlockMark)
                return false;
            if (pos != end && *pos == FrameTerminator) {
                size = int(out - begin);
                return true;
            }
        }
    }

    static constexpr int ChunkSize = 16;

    // The chunk at \a at, with zeros for bytes past the packet where it would
    // run past what may be read. Built in registers: a copy through memory
    // would stall the loads on the stores.
    ZEDO_SSSE3 __m128i loadLastChunk(const uchar *at) const
    {
        const qptrdiff left = end - at;
        if (left <= 0)
            return _mm_setzero_si128();
        if (end - packetBegin >= ChunkSize) {
            const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - ChunkSize));
            const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i *>(shiftDown + ChunkSize - left));
            return _mm_shuffle_epi8(last, indices);
        }
        alignas(16) uchar copy[ChunkSize] = {};
        for (qptrdiff i = 0; i < left; ++i)
            copy[i] = at[i];
        return _mm_load_si128(reinterpret_cast<const __m128i *>(copy));
    }

    ZEDO_SSSE3 __m128i loadChunk(const uchar *at) const
    {
        if (readableEnd - at >= ChunkSize)
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return loadLastChunk(at);
    }

    // Decodes the \a count data bytes of a block to \a out. Chunks go into
    // \a sums as they are, escapes and all; \a sum takes off what that
    // counts wrong.
    ZEDO_SSSE3 bool decodeData(uchar *&out, int count, __m128i &sums, uchar &sum)
    {
        // Whether the first byte of the chunk is the code of an escape char
        // that ended the chunk before.
        quint32 escapedFirst = 0;
        for (;;) {
            const __m128i chunk = loadChunk(pos);
            const quint32 reserved = reservedBytes(chunk);

            // Escapes are rare enough that most chunks have none or one:
            // those take a shorter way.
            if (!escapedFirst && count > ChunkSize && end - pos > ChunkSize) {
                if (!reserved) {
                    appendAsIs(out, chunk, ChunkSize, sums);
                    pos += ChunkSize;
                    count -= ChunkSize;
                    continue;
                }
                const int at = int(qCountTrailingZeroBits(reserved));
                if (at == ChunkSize - 1) {
                    // The last byte, likely an escape char, goes with the
                    // next chunk, with its code.
                    appendAsIs(out, chunk, ChunkSize - 1, sums);
                    pos += ChunkSize - 1;
                    count -= ChunkSize - 1;
                    continue;
                }
                // A single escape char; its code cannot be 0x11, a second
                // reserved byte.
                if (!(reserved & (reserved - 1)) && pos[at] == BlockMark) {
                    const uchar code = pos[at + 1];
                    const uchar value = unescaped(code);
                    if (!value)
                        return false;
                    appendWithOneEscape(out, chunk, at, value);
                    sums = _mm_add_epi8(sums, chunk);
                    sum = uchar(sum + value - code - BlockMark);
                    pos += ChunkSize;
                    count -= ChunkSize - 1;
                    continue;
                }
            } else if (!escapedFirst && count <= ChunkSize && count <= end - pos && !(reserved & ((1u << count) - 1))) {
                // The last data of the block, as it stands.
                appendAsIs(out, chunk, count, sums);
                pos += count;
                return true;
            }

            const quint32 marks = quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(char(BlockMark)))));
            const quint32 escapes = quint32(escapeChars(marks & ~escapedFirst));
            const quint32 codes = ((escapes << 1) | escapedFirst) & 0xFFFF;
            const quint32 keep = ~escapes & 0xFFFF;
            const quint32 escaped = escapes | codes;
            const int escapeCount = popCount(escapes);
            const int kept = ChunkSize - escapeCount;
            quint32 reservedDecoded = 0;

            if (kept < count && end - pos > ChunkSize) {
                const Unescaped decoded = appendUnescaped(out, chunk, codes, keep, reservedDecoded);
                if (reservedDecoded != escaped)
                    return false;
                sums = _mm_add_epi8(sums, decoded.bytes);
                sum = uchar(sum - escapeCount * BlockMark);
                count -= kept;
                pos += ChunkSize;
                escapedFirst = escapes >> (ChunkSize - 1);
                continue;
            }

            // The last data of the block: it ends with the count-th kept
            // byte, so never with an escape char.
            if (kept < count)
                return false;
            const int used = bytesHolding(keep, count);
            if (used > end - pos)
                return false;
            const quint32 usedBytes = (1u << used) - 1;
            const Unescaped decoded = appendUnescaped(out, chunk, codes, keep & usedBytes, reservedDecoded);
            if ((reservedDecoded ^ escaped) & usedBytes)
                return false;
            sums = _mm_add_epi8(sums, decoded.kept);
            pos += used;
            return true;
        }
    }

    const uchar *const packetBegin;
    const uchar *pos;
    const uchar *end;
    const uchar *readableEnd;
};

#undef ZEDO_SSSE3

} // namespace

bool ZedoFastDecoder::isAvailable()
{
    return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}

bool ZedoFastDecoder::decode(const uchar *frame, const uchar *readableEnd, uchar *out, int &size,
                             const uchar *&terminator)
{
    return FastPacketDecoder::decode(frame, readableEnd, out, size, terminator);
}

#else

bool ZedoFastDecoder::isAvailable()
{
    return false;
}

bool ZedoFastDecoder::decode(const uchar *, const uchar *, uchar *, int &, const uchar *&)
{
    return false;
}

#endif
