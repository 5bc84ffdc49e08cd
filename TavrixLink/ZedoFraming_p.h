#ifndef TAVRIXLINK_ZEDOFRAMING_P_H
#define TAVRIXLINK_ZEDOFRAMING_P_H

#include <QtGlobal>

// The bytes of the ZEDO framing and their escaping, shared by the codec and
// its fast decoder.
namespace ZedoFraming {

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
inline constexpr EscapeTable escapeTable;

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
constexpr uchar unescaped(uchar code)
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

} // namespace ZedoFraming

#endif
