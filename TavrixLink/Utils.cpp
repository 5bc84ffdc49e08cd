/*
 * Converts parameters between their wire forms and QVariant values in three ways. getParams
 * decodes a binary block by a list of types. The two getParam overloads read values from text
 * through a moving character pointer. Dates and times are stored as a double that counts days from
 * 30 December 1899, with the time of day as the fraction. The text readers share helpers that
 * advance the same pointer, so after each call it stands past the value read and the next call
 * continues from there. Problems in a binary block are reported through Tavrix::diagnostic and
 * return the values decoded so far.
 */
#include "Utils.h"

#include "Diagnostics_p.h"

#include <QTextCodec>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

constexpr char DiagnosticSource[] = "..\\TavrixLink\\Utils";

// Day zero of the double form: 1899-12-30 is 0.0 and 1900-01-01 is 2.0.
const QDate epochDate(1899, 12, 30);
const QTime midnight(0, 0, 0, 0);
constexpr double MillisecondsPerDay = 8.64e7;

// Day counts beyond this lie far outside QDate's range; the bound keeps the
// conversion to an integer defined.
constexpr double MaxDayCount = 1e11;

// The codec is looked up once and reused for every later string parameter.
QTextCodec *cp1251Codec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("CP1251");
    return codec;
}

// Reinterprets eight little-endian bytes as the bit pattern of a double; memcpy keeps the copy
// well defined.
double readDouble(const uchar *pos)
{
    const quint64 bits = qFromLittleEndian<quint64>(pos);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// --- Parameter text ----------------------------------------------------------

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a decimal or "0x" hexadecimal number at a digit. 32-bit unsigned
// arithmetic that wraps, as the controllers' own parsers do.
bool readNumber(const char *&pos, quint32 &value)
{
    value = 0;
    // If "0x" is not followed by a hex digit, reading fails and the pointer steps past the
    // offending character so the next call does not stop on it again; at the terminator the
    // pointer stays.
    if (pos[0] == '0' && (pos[1] == 'x' || pos[1] == 'X')) {
        pos += 2;
        if (hexDigitValue(*pos) < 0) {
            if (*pos)
                ++pos;
            return false;
        }
        for (int digit; (digit = hexDigitValue(*pos)) >= 0; ++pos)
            value = value * 16 + quint32(digit);
        return true;
    }
    // Example of the wrap: "4294967297" gives 1.
    for (; isDigit(*pos); ++pos)
        value = value * 10 + quint32(*pos - '0');
    return true;
}

enum class Signedness { Unsigned, Signed, FromText };

QVariant readNumberValue(const char *&pos, const char *textStart, Signedness signedness)
{
    const char *const firstDigit = pos;
    quint32 value = 0;
    if (!readNumber(pos, value))
        return QVariant();
    // A "*" right after the number marks an unset value; the result is a null but valid UInt,
    // which callers can tell apart from a failure.
    if (*pos == '*')
        return QVariant(QVariant::UInt); // a placeholder: null, but valid
    // Only the character just before the digits counts as the sign, so "x-5" is negative, and a
    // number at the very start of the text is never negative.
    const bool negative = firstDigit != textStart && firstDigit[-1] == '-';
    switch (signedness) {
    case Signedness::Unsigned:
        return QVariant(uint(value));
    case Signedness::Signed:
        // For "-5" this gives int -5; the Unsigned case gives 5 for the same text.
        return QVariant(static_cast<int>(negative ? 0u - value : value));
    case Signedness::FromText:
        break;
    }
    // Without a requested type, a minus gives an int and no minus gives a uint, so "3000000000"
    // stays uint 3000000000.
    return negative ? QVariant(static_cast<int>(0u - value)) : QVariant(uint(value));
}

// Reads hexadecimal digit pairs after "[" up to "]", where the position stays.
QVariant readByteString(const char *&pos)
{
    QByteArray bytes;
    // An odd number of digits or a missing "]" reaches a non-hex character or the terminator and
    // gives an invalid value; "[0aFF]" gives the two bytes 0x0A and 0xFF.
    while (*pos != ']') {
        const int high = hexDigitValue(pos[0]);
        if (high < 0)
            return QVariant();
        const int low = hexDigitValue(pos[1]);
        if (low < 0)
            return QVariant();
        bytes.append(char(high << 4 | low));
        pos += 2;
    }
    return QVariant(bytes);
}

// Reads the text between the quotation mark at the position and the next one.
QVariant readTextString(const char *&pos)
{
    const char *const start = pos + 1;
    const char *const close = std::strchr(start, '"');
    // Without a closing quotation mark the pointer moves to the terminator, so no later call reads
    // the rest as a value.
    if (!close) {
        pos = start + std::strlen(start);
        return QVariant();
    }
    pos = close + 1;
    // Text strings are decoded with the local 8-bit codec; binary strings use CP1251.
    return QVariant(QString::fromLocal8Bit(start, int(close - start)));
}

template<typename Predicate>
bool skipUntil(const char *&pos, Predicate stop)
{
    while (*pos && !stop(*pos))
        ++pos;
    // True when a stopping character was found; false at the terminator, where the pointer then
    // stands.
    return *pos != 0;
}

// Reads three numbers, as day, month, year or hours, minutes, seconds.
bool readTriple(const char *&pos, quint32 values[3])
{
    for (int i = 0; i < 3; ++i) {
        const QVariant value = Zira::getParam(pos, QVariant::UInt);
        // A "*" placeholder counts as missing, the same as a failed number.
        if (!value.isValid() || value.isNull())
            return false;
        values[i] = value.toUInt();
    }
    return true;
}

} // namespace

namespace Zira {

// Example: 1900-01-01 gives 2.0.
double dateToDouble(const QDate &date)
{
    return double(epochDate.daysTo(date));
}

double timeToDouble(const QTime &time)
{
    // Example: 18:00 gives 0.75.
    return midnight.msecsTo(time) / MillisecondsPerDay;
}

double dateTimeToDouble(const QDateTime &dateTime)
{
    return dateToDouble(dateTime.date()) + timeToDouble(dateTime.time());
}

QDate doubleToDate(double value)
{
    const double days = std::trunc(value);
    // The check also rejects infinities and NaN before the conversion to qint64.
    if (!std::isfinite(days) || std::fabs(days) > MaxDayCount)
        return QDate();
    return epochDate.addDays(qint64(days));
}

QTime doubleToTime(double value)
{
    if (!std::isfinite(value))
        return QTime();
    // Only the fractional part is used, so 1.75 and 0.75 both give 18:00: 0.75 times 86,400,000 is
    // 64,800,000 ms, and the added 0.5 rounds to the nearest millisecond.
    const double fraction = value - std::trunc(value);
    const qint64 milliseconds = qint64(fraction * MillisecondsPerDay + 0.5);
    return midnight.addMSecs(int(milliseconds));
}

QDateTime doubleToDateTime(double value)
{
    // A value out of range gives an invalid date or time, and so an invalid QDateTime.
    return QDateTime(doubleToDate(value), doubleToTime(value), Qt::LocalTime);
}

// Returns one value per type, in order, until the block ends or a type fails; null data or a size
// of zero or less gives an empty list.
QList<QVariant> getParams(const uchar *data, int size, const QList<QVariant::Type> &types)
{
    QList<QVariant> values;
    if (!data || size <= 0)
        return values;

    const uchar *pos = data;
    const uchar *const end = data + size;
    auto doesNotFit = [&values] {
        Tavrix::diagnostic(DiagnosticSource, 321, "):", "Invalid parameter length");
        return values;
    };

    for (const QVariant::Type type : types) {
        // A block that ends early yields fewer values than types, and no diagnostic is reported.
        if (pos >= end)
            break;
        const qsizetype left = end - pos;
        switch (type) {
        case QVariant::Int:
        case QVariant::UInt:
            // Too few bytes stop decoding after a diagnostic; the values decoded before are
            // returned.
            if (left < 4)
                return doesNotFit();
            if (type == QVariant::Int)
                values.append(qFromLittleEndian<qint32>(pos));
            else
                values.append(qFromLittleEndian<quint32>(pos));
            pos += 4;
            break;
        case QVariant::String: {
            // A string is CP1251 text ended by a zero byte, which is consumed; a missing zero is a
            // length error.
            const auto *zero = static_cast<const uchar *>(std::memchr(pos, 0, size_t(left)));
            if (!zero)
                return doesNotFit();
            const auto *text = reinterpret_cast<const char *>(pos);
            values.append(cp1251Codec()->toUnicode(text, int(zero - pos)));
            pos = zero + 1;
            break;
        }
        // A byte array takes all remaining bytes, so any type after it finds the block used up.
        case QVariant::ByteArray:
            values.append(QByteArray(reinterpret_cast<const char *>(pos), int(left)));
            pos = end;
            break;
        case QVariant::Date:
        case QVariant::Time:
            // Dates and times are 8-byte little-endian doubles in the day-count form described
            // above.
            if (left < 8)
                return doesNotFit();
            if (type == QVariant::Date)
                values.append(doubleToDate(readDouble(pos)));
            else
                values.append(doubleToTime(readDouble(pos)));
            pos += 8;
            break;
        // An unsupported type ends decoding after a diagnostic; no later type is tried.
        default:
            Tavrix::diagnostic(DiagnosticSource, 316, "):Unknown parametr type:", QVariant::typeToName(type));
            return values;
        }
    }
    return values;
}

QVariant getParam(const char *&text)
{
    if (!text)
        return QVariant();
    const char *const start = text;
    // The first digit, "[" or quotation mark decides the kind of value: "ab 12" gives uint 12, and
    // x"hi" gives the string "hi".
    if (!skipUntil(text, [](char c) { return isDigit(c) || c == '[' || c == '"'; }))
        return QVariant();
    if (isDigit(*text))
        return readNumberValue(text, start, Signedness::FromText);
    if (*text == '[') {
        ++text;
        return readByteString(text);
    }
    return readTextString(text);
}

QVariant getParam(const char *&text, QVariant::Type type)
{
    if (!text)
        return QVariant();
    const char *const start = text;
    switch (type) {
    case QVariant::Int:
    case QVariant::UInt:
        // Leading non-digits, including a minus sign, are skipped; readNumberValue then looks back
        // for the minus.
        if (!skipUntil(text, isDigit))
            return QVariant();
        return readNumberValue(text, start, type == QVariant::Int ? Signedness::Signed : Signedness::Unsigned);
    case QVariant::String:
        if (!skipUntil(text, [](char c) { return c == '"'; }))
            return QVariant();
        return readTextString(text);
    case QVariant::ByteArray:
        if (!skipUntil(text, [](char c) { return c == '['; }))
            return QVariant();
        ++text;
        return readByteString(text);
    case QVariant::Date: {
        quint32 dayMonthYear[3];
        if (!readTriple(text, dayMonthYear))
            return QVariant();
        // The three numbers may be separated by any non-digit characters; a year below 2000 gets
        // 2000 added, so "5.3.24" gives 2024-03-05.
        const quint32 year = dayMonthYear[2] < 2000 ? dayMonthYear[2] + 2000 : dayMonthYear[2];
        return QVariant(QDate(int(year), int(dayMonthYear[1]), int(dayMonthYear[0])));
    }
    case QVariant::Time: {
        quint32 hms[3];
        if (!readTriple(text, hms))
            return QVariant();
        // Parts out of range give an invalid QTime, which is still stored in a valid QVariant.
        return QVariant(QTime(int(hms[0]), int(hms[1]), int(hms[2]), 0));
    }
    default:
        return QVariant();
    }
}

} // namespace Zira
