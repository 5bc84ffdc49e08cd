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

constexpr int ChunkSize = 16;

// The escape chars among the 0x11 bytes \a marks (bit i for byte i). In a run
// of 0x11 bytes each escape char is followed by its code, so the escape chars
// are those at an even distance from the start of the run. Adding 1 at the
// start of each run that starts at an even bit ripples through that run and
// clears it, which leaves the runs that start at an odd bit; in those the
// escape chars are at odd bits, in the others at even bits.
template<typename Bits>
constexpr Bits escapeChars(Bits marks)
{
    constexpr Bits evenBits = Bits(0x5555555555555555);
    const Bits runStarts = marks & ~(marks << 1);
    const Bits oddRuns = marks & (marks + (runStarts & evenBits));
    return marks & (evenBits ^ oddRuns);
}

// The decoder's tables, in one object so that one register addresses them
// all.
struct DecoderTables
{
    // pshufb indices that gather the bytes of each half of a chunk that an
    // 8-bit mask keeps to the front, 0x80 (which yields zero) after them.
    quint64 gatherLow[256] = {};
    quint64 gatherHigh[256] = {};
    // Where the n-th byte that an 8-bit mask keeps is.
    uchar nthKept[256][8] = {};
    // pshufb indices that leave out the n-th byte of a chunk.
    alignas(16) uchar skipOne[ChunkSize][ChunkSize] = {};
    // Read from the n-th on: pshufb indices that move the bytes of a chunk
    // from the n-th on to its front, zeros after them.
    uchar shiftDown[2 * ChunkSize] = {};
    // Read from the (16 - n)-th on: 0xFF for the first n bytes of a chunk.
    uchar leading[2 * ChunkSize] = {};
    // What each escape code stands for, 0 for a byte that is not one.
    uchar unescaped[256] = {};
    // Whether a byte is a reserved value.
    bool reserved[256] = {};

    constexpr DecoderTables()
    {
        for (int mask = 0; mask < 256; ++mask) {
            quint64 low = 0x8080808080808080;
            quint64 high = low;
            int kept = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if (!(mask & (1 << bit)))
                    continue;
                nthKept[mask][kept] = uchar(bit);
                const int shift = 8 * kept++;
                low = (low & ~(quint64(0xFF) << shift)) | (quint64(bit) << shift);
                high = (high & ~(quint64(0xFF) << shift)) | (quint64(bit + 8) << shift);
            }
            gatherLow[mask] = low;
            gatherHigh[mask] = high;
        }
        for (int skipped = 0; skipped < ChunkSize; ++skipped) {
            for (int i = 0; i < ChunkSize; ++i)
                skipOne[skipped][i] = uchar(i < skipped ? i : i + 1 < ChunkSize ? i + 1 : 0x80);
        }
        for (int i = 0; i < ChunkSize; ++i) {
            shiftDown[i] = uchar(i);
            shiftDown[ChunkSize + i] = 0x80;
            leading[i] = 0xFF;
        }
        for (int byte = 0; byte < 256; ++byte) {
            unescaped[byte] = ZedoFraming::unescaped(uchar(byte));
            reserved[byte] = escapeTable.code[byte] != 0;
        }
    }
};
alignas(64) constexpr DecoderTables tables;

ZEDO_SSSE3 inline int popCount(quint32 bits)
{
    return __builtin_popcount(bits);
}

ZEDO_SSSE3 inline __m128i loadChunk(const uchar *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

ZEDO_SSSE3 inline void storeChunk(uchar *at, __m128i chunk)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(at), chunk);
}

// 0xFF for the first \a count bytes of a chunk, 0 for the others.
ZEDO_SSSE3 inline __m128i leadingBytes(int count)
{
    return loadChunk(tables.leading + ChunkSize - count);
}

// 0xFF for each byte whose bit is set in the 16-bit \a mask, 0 for the others.
ZEDO_SSSE3 inline __m128i expandedMask(quint32 mask)
{
    const __m128i bytes = _mm_shuffle_epi8(_mm_cvtsi32_si128(int(mask)),
                                           _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    const __m128i bits = _mm_set1_epi64x(qint64(0x8040201008040201));
    return _mm_cmpeq_epi8(_mm_and_si128(bytes, bits), bits);
}

// 0xFF for the bytes of \a chunk that are reserved values, 0 for the others.
// The reserved values differ in their low nibble, so one lookup finds them
// all; bytes with the high bit set look up 0, which they are not.
ZEDO_SSSE3 inline __m128i isReserved(__m128i chunk)
{
    const __m128i reservedByNibble = _mm_setr_epi8(0x10, 0x11, -1, 0x03, -1, -1, -1, -1,
                                                   -1, -1, -1, -1, -1, 0x0D, -1, -1);
    return _mm_cmpeq_epi8(chunk, _mm_shuffle_epi8(reservedByNibble, chunk));
}

// The bytes of \a chunk that are reserved values.
ZEDO_SSSE3 inline quint32 reservedBytes(__m128i chunk)
{
    return quint32(_mm_movemask_epi8(isReserved(chunk)));
}

// The sum of the bytes of \a sums, modulo 256.
ZEDO_SSSE3 inline uchar horizontalSum(__m128i sums)
{
    const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
    return uchar(_mm_cvtsi128_si32(total) + _mm_extract_epi16(total, 4));
}

// Decodes a frame block by block, 16 bytes at a time within the blocks.
// Gives up, returning false, on anything not quite right: the caller then
// decodes the frame the careful way, which reports what is wrong.
class FrameDecoder
{
public:
    // The decoder is a local here so that its pointers stay in registers:
    // the stores to \a out could otherwise change them, as far as the
    // compiler knows.
    ZEDO_SSSE3 static bool decode(const uchar *frame, const uchar *readableEnd, uchar *out, int &size,
                                  const uchar *&terminator)
    {
        FrameDecoder decoder(frame, readableEnd, out);
        if (!decoder.decodeBlocks())
            return false;
        size = int(decoder.out - out);
        terminator = decoder.pos;
        return true;
    }

private:
    FrameDecoder(const uchar *frame, const uchar *readableUpTo, uchar *output)
        : pos(frame),
          readableEnd(readableUpTo),
          lastChunk(readableUpTo - frame >= ChunkSize ? quintptr(readableUpTo) - ChunkSize : 0),
          out(output)
    {
    }

    // A valid frame has no raw terminator before its last end char, so the
    // first 0x0D found where a block could start ends the frame.
    ZEDO_SSSE3 bool decodeBlocks()
    {
        for (;;) {
            // Room for the shortest block and the terminator after it: start
            // char, length, one data byte, checksum and end char.
            if (readableEnd - pos < 6 || pos[0] != BlockMark)
                return false;
            // The length char, raw or escaped.
            uchar length = pos[1];
            pos += 2;
            if (Q_UNLIKELY(tables.reserved[length])) {
                const uchar value = tables.unescaped[*pos++];
                if (length != BlockMark || !value)
                    return false;
                length = value;
            }
            // The checksum is decoded with the data, as one more byte that
            // brings the sum to 0 modulo 256, then dropped.
            __m128i sums = _mm_setzero_si128();
            uchar sum = length;
            if (!decodeData(length + 2, sums, sum))
                return false;
            --out;
            // The end char, then the terminator or the next block.
            if (uchar(sum + horizontalSum(sums)) != 0 || readableEnd - pos < 2 || *pos++ != BlockMark)
                return false;
            if (*pos == FrameTerminator)
                return true;
        }
    }

    // Whether the 16 bytes at pos may be loaded.
    bool chunkReadable() const
    {
        return quintptr(pos) <= lastChunk;
    }

    // Decodes \a count data bytes: 16 raw bytes at a time while they are all
    // data, then the rest. Plain bytes go into \a sums as they are, decoded
    // escapes into \a sum.
    ZEDO_SSSE3 bool decodeData(int count, __m128i &sums, uchar &sum)
    {
        while (count >= ChunkSize && chunkReadable()) {
            const __m128i chunk = loadChunk(pos);
            const quint32 reserved = reservedBytes(chunk);
            if (!reserved) {
                storeChunk(out, chunk);
                sums = _mm_add_epi8(sums, chunk);
                out += ChunkSize;
                pos += ChunkSize;
                count -= ChunkSize;
            } else if (isSingleEscape(reserved)) {
                const int at = int(qCountTrailingZeroBits(reserved));
                const uchar code = pos[at + 1];
                const uchar value = tables.unescaped[code];
                if (pos[at] != BlockMark || !value)
                    return false;
                const __m128i indices = _mm_load_si128(reinterpret_cast<const __m128i *>(tables.skipOne[at]));
                storeChunk(out, _mm_shuffle_epi8(chunk, indices));
                out[at] = value;
                out += ChunkSize - 1;
                pos += ChunkSize;
                count -= ChunkSize - 1;
                // The escape char and code count as the value they stand for.
                sums = _mm_add_epi8(sums, chunk);
                sum = uchar(sum + value - code - BlockMark);
            } else if (reserved == 1u << (ChunkSize - 1)) {
                // Likely an escape char, which goes with the next chunk, with
                // its code.
                storeChunk(out, chunk);
                sums = _mm_add_epi8(sums, _mm_and_si128(chunk, leadingBytes(ChunkSize - 1)));
                out += ChunkSize - 1;
                pos += ChunkSize - 1;
                count -= ChunkSize - 1;
            } else if (!decodeEscapes(unescape(chunk), count, sums, sum)) {
                return false;
            }
        }
        // Most often the rest is plain and in the next chunk, which may
        // reach past the readable end when the frame is the last there.
        if (count < ChunkSize && (chunkReadable() || (lastChunk && count <= readableEnd - pos))) {
            const __m128i chunk = chunkReadable() ? loadChunk(pos) : loadEndChunk();
            const __m128i data = leadingBytes(count);
            if (!_mm_movemask_epi8(_mm_and_si128(isReserved(chunk), data))) {
                storeChunk(out, chunk);
                sums = _mm_add_epi8(sums, _mm_and_si128(chunk, data));
                out += count;
                pos += count;
                return true;
            }
        }
        return decodeDataEnd(count, sums, sum);
    }

    // Whether the chunk's only reserved byte, \a reserved, has the next byte
    // of the chunk after it, as an escape char does its code.
    static bool isSingleEscape(quint32 reserved)
    {
        return !(reserved & (reserved - 1)) && reserved < (1u << (ChunkSize - 1));
    }

    // A chunk with its escape codes replaced by the values they stand for.
    struct Unescaped
    {
        __m128i bytes;
        quint32 escapes; // the escape chars, to be left out
        quint32 valid; // the bytes that are as they should be
    };

    // Unescapes a chunk that starts where a char does, not a code.
    ZEDO_SSSE3 static Unescaped unescape(__m128i chunk)
    {
        const __m128i isMark = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(char(BlockMark)));
        const quint32 marks = quint32(_mm_movemask_epi8(isMark));
        quint32 escapes = marks;
        __m128i isCode;
        if (Q_LIKELY(!(marks & (marks << 1)))) {
            // No two 0x11 in a row: each is an escape char.
            isCode = _mm_slli_si128(isMark, 1);
        } else {
            escapes = escapeChars(marks) & 0xFFFF;
            isCode = expandedMask(escapes << 1);
        }
        const quint32 codes = (escapes << 1) & 0xFFFF;

        // What to add to a code, by its low nibble, for the value it stands
        // for. It is chosen so that a byte that is not a code never becomes
        // a reserved value: a byte is valid when it is a reserved value once
        // decoded just where it is an escape char or code.
        const __m128i codeDeltas = _mm_setr_epi8(2, 0, 0, -1, 0x03 - 0x04, 0x0D - 0x05, 0x10 - 0x06, 0,
                                                 0, 0, 0, 0, 0, 1, 0, 0);
        const __m128i decoded = _mm_add_epi8(chunk, _mm_and_si128(_mm_shuffle_epi8(codeDeltas, chunk), isCode));
        return { decoded, escapes, ~(reservedBytes(decoded) ^ (escapes | codes)) & 0xFFFF };
    }

    // Decodes a chunk of data with escapes in it, all at once. An escape char
    // in the last byte goes with the next chunk, with its code.
    ZEDO_SSSE3 bool decodeEscapes(const Unescaped &chunk, int &count, __m128i &sums, uchar &sum)
    {
        if (chunk.valid != 0xFFFF)
            return false;
        appendKept(chunk.bytes, ~chunk.escapes & 0xFFFF);
        const int escapeCount = popCount(chunk.escapes);
        count -= ChunkSize - escapeCount;
        pos += ChunkSize - (chunk.escapes >> (ChunkSize - 1));
        // The escape chars, the one left to the next chunk too, are summed
        // as themselves.
        sums = _mm_add_epi8(sums, chunk.bytes);
        sum = uchar(sum - escapeCount * BlockMark);
        return true;
    }

    // Decodes the last \a count data bytes, which the chunk holds, escapes
    // and all.
    ZEDO_SSSE3 bool decodeEscapesEnd(const Unescaped &chunk, int count, __m128i &sums, uchar &sum)
    {
        const quint32 keep = ~chunk.escapes & 0xFFFF;
        const int used = bytesHolding(keep, count);
        const quint32 usedBytes = (1u << used) - 1;
        if ((chunk.valid & usedBytes) != usedBytes)
            return false;
        appendKept(chunk.bytes, keep & usedBytes);
        pos += used;
        sums = _mm_add_epi8(sums, _mm_and_si128(chunk.bytes, leadingBytes(used)));
        sum = uchar(sum - popCount(chunk.escapes & usedBytes) * BlockMark);
        return true;
    }

    // How many bytes from the start of a chunk hold the first \a count, 1 to
    // 16, that \a keep has.
    ZEDO_SSSE3 static int bytesHolding(quint32 keep, int count)
    {
        const quint32 low = keep & 0xFF;
        const int keptLow = popCount(low);
        if (count <= keptLow)
            return tables.nthKept[low][count - 1] + 1;
        return tables.nthKept[keep >> 8][count - 1 - keptLow] + 9;
    }

    // Appends the bytes of \a chunk that \a keep selects. Writes 16 bytes.
    ZEDO_SSSE3 void appendKept(__m128i chunk, quint32 keep)
    {
        const quint32 keepLow = keep & 0xFF;
        const quint32 keepHigh = keep >> 8;
        const __m128i lowIndices = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&tables.gatherLow[keepLow]));
        const __m128i highIndices = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&tables.gatherHigh[keepHigh]));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(chunk, lowIndices));
        out += popCount(keepLow);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(chunk, highIndices));
        out += popCount(keepHigh);
    }

    // Decodes the last \a count data bytes, fewer than 16 or near the
    // readable end: the plain bytes up to an escape, then the escape.
    ZEDO_SSSE3 bool decodeDataEnd(int count, __m128i &sums, uchar &sum)
    {
        while (count) {
            __m128i chunk;
            // Where a run of plain bytes stops: at reserved values, at the
            // end of the data, and past the readable end, which the frame
            // must not reach.
            quint32 stops;
            if (chunkReadable()) {
                const Unescaped unescaped = unescape(loadChunk(pos));
                if (count < ChunkSize - popCount(unescaped.escapes))
                    return decodeEscapesEnd(unescaped, count, sums, sum);
                if (!decodeEscapes(unescaped, count, sums, sum))
                    return false;
                continue;
            } else {
                if (pos >= readableEnd)
                    return false;
                chunk = loadLastChunk();
                stops = reservedBytes(chunk) | (~0u << (readableEnd - pos));
            }
            if (count < ChunkSize)
                stops |= 1u << count;

            const int plain = int(qCountTrailingZeroBits(stops));
            storeChunk(out, chunk);
            sums = _mm_add_epi8(sums, _mm_and_si128(chunk, leadingBytes(plain)));
            out += plain;
            pos += plain;
            count -= plain;
            if (!count)
                break;
            // The run ends at an escape char, or the frame is wrong.
            if (readableEnd - pos < 2 || pos[0] != BlockMark)
                return false;
            const uchar value = tables.unescaped[pos[1]];
            if (!value)
                return false;
            *out++ = value;
            sum = uchar(sum + value);
            pos += 2;
            --count;
        }
        return true;
    }

    // The bytes from pos up to the readable end, fewer than 16, with zeros
    // after them. Built in registers where 16 bytes may be read: a copy
    // through memory would stall the loads on the stores.
    ZEDO_SSSE3 __m128i loadLastChunk() const
    {
        if (lastChunk)
            return loadEndChunk();
        return loadCopied(pos, readableEnd - pos);
    }

    // The same where fewer than 16 bytes may be read at all. Apart, as it
    // needs a buffer in memory that the rest does without.
    ZEDO_SSSE3 __attribute__((noinline, cold)) static __m128i loadCopied(const uchar *at, qptrdiff count)
    {
        alignas(16) uchar copy[ChunkSize] = {};
        for (qptrdiff i = 0; i < count; ++i)
            copy[i] = at[i];
        return _mm_load_si128(reinterpret_cast<const __m128i *>(copy));
    }

    // The same from the last 16 bytes that may be read, which the frame
    // reaches into.
    ZEDO_SSSE3 __m128i loadEndChunk() const
    {
        const qptrdiff left = readableEnd - pos;
        return _mm_shuffle_epi8(loadChunk(readableEnd - ChunkSize), loadChunk(tables.shiftDown + ChunkSize - left));
    }

    const uchar *pos;
    const uchar *const readableEnd;
    // Where the last chunk that may be loaded starts, 0 for none. An address
    // rather than a pointer: it may be before the frame.
    const quintptr lastChunk;
    uchar *out;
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
    return FrameDecoder::decode(frame, readableEnd, out, size, terminator);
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
