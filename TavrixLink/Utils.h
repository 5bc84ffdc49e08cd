#ifndef TAVRIXLINK_UTILS_H
#define TAVRIXLINK_UTILS_H

#include <TavrixLink/tavrixlink_export.h>

#include <QDateTime>
#include <QList>
#include <QVariant>

/*!
    \namespace Zira
    Conversions between protocol bytes, command texts and Qt values.

    Day-number time: the protocol carries a time point as a double whose
    integral part counts days since 1899-12-30 and whose fraction is the part
    of the day elapsed since midnight.
*/
namespace Zira {

/*! Returns the days from 1899-12-30 to \a date, negative before it. */
TAVRIXLINK_EXPORT double dateToDouble(const QDate &date);
/*! Returns the fraction of the day from midnight to \a time. */
TAVRIXLINK_EXPORT double timeToDouble(const QTime &time);
/*! Returns the day-number time of the date and time as they stand in \a dateTime (no time-zone conversion). */
TAVRIXLINK_EXPORT double dateTimeToDouble(const QDateTime &dateTime);

/*!
    Returns 1899-12-30 plus the integral part of \a value (truncated toward
    zero). A value that is not finite or lies beyond the range of QDate gives
    an invalid date.
*/
TAVRIXLINK_EXPORT QDate doubleToDate(double value);
/*!
    Returns midnight plus the fraction of \a value, rounded to the millisecond;
    a fraction that rounds to a whole day wraps to midnight. A negative
    fraction counts back from midnight. A value that is not finite gives an
    invalid time.
*/
TAVRIXLINK_EXPORT QTime doubleToTime(double value);
/*! Returns doubleToDate() and doubleToTime() of \a value as a local time. */
TAVRIXLINK_EXPORT QDateTime doubleToDateTime(double value);

/*!
    Decodes the binary parameter block of \a size bytes at \a data with the
    value types \a types, in order:

    \list
    \li QVariant::Int, QVariant::UInt: 4 bytes, little-endian.
    \li QVariant::String: CP1251 text up to and including a zero byte.
    \li QVariant::ByteArray: every byte left in the block (ends decoding).
    \li QVariant::Date, QVariant::Time: an 8-byte day-number time.
    \endlist

    Decoding stops at the end of the block, at a value that does not fit in
    the bytes left (it is left out) and at a type of any other kind; the result
    holds the values decoded until then. Nothing past the block is read.
*/
TAVRIXLINK_EXPORT QList<QVariant> getParams(const uchar *data, int size, const QList<QVariant::Type> &types);

/*!
    Reads the next value of a zero-terminated parameter text at \a text and
    advances \a text past it; the value's type follows from its form:

    \list
    \li 4097 or 0x1001: a QVariant::UInt; -5: a QVariant::Int;
    \li a number followed by "*": a null QVariant::UInt (\a text stays on the "*");
    \li [0A1B]: a QVariant::ByteArray;
    \li "text": a QVariant::String (from the local 8-bit encoding, no escapes).
    \endlist

    Characters that start no value are skipped. Returns an invalid QVariant
    when no value is left or the value is malformed. Never reads past the
    terminating zero.
*/
TAVRIXLINK_EXPORT QVariant getParam(const char *&text);

/*!
    Reads the next value of a zero-terminated parameter text at \a text as the
    given \a type and advances \a text past it. Int and UInt read a number
    (only Int honours a leading "-"), String a quoted text, ByteArray a [..]
    byte string. Date reads day, month and year (a year below 2000 has 2000
    added) and Time hours, minutes and seconds, each as three numbers with any
    separators. Other types give an invalid QVariant and leave \a text alone.
*/
TAVRIXLINK_EXPORT QVariant getParam(const char *&text, QVariant::Type type);

} // namespace Zira

#endif
