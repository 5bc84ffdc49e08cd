#ifndef TAVRIXLINK_MESSAGEBODY_P_H
#define TAVRIXLINK_MESSAGEBODY_P_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QVariant>

namespace Tavrix {

// Reply bodies start with a time stamp, a status code and the reply command
// code; event bodies with a time stamp and the event code. The parameter block
// follows. Bodies from the wire may be shorter than their header: every field
// is read only where the body holds it.
namespace MessageBody {

constexpr int TimeStampOffset = 0;
constexpr int ReplyStatusOffset = 8;
constexpr int ReplyCommandOffset = 12;
constexpr int ReplyParametersOffset = 16;
constexpr int EventCodeOffset = 8;
constexpr int EventParametersOffset = 12;

// Reads the 32-bit little-endian field at \a offset; false when the body ends first.
bool readField(const QByteArray &body, int offset, quint32 &value);

// The time stamp at the start of a body, kept as the day number it arrives as:
// turning it into a local QDateTime costs a time-zone lookup, which only
// readers that ask for it should pay.
class TimeStamp
{
public:
    TimeStamp() = default;
    // Reads the stamp at the start of \a body; none when the body is too short.
    explicit TimeStamp(const QByteArray &body);
    // The stamp in local time, or a null QDateTime without one.
    QDateTime toDateTime() const;

private:
    double dayNumber = 0;
    bool present = false;
};

// Decodes the parameter block that starts at \a offset with \a types.
QList<QVariant> parameters(const QByteArray &body, int offset, const QList<QVariant::Type> &types);

// Renders parameters as " name:value" each: the name from \a names where it
// has one, otherwise \a unnamedPattern (already translated) with the position;
// byte arrays as lower-case hexadecimal.
QString describeParameters(const QList<QVariant> &values, const QStringList &names, const QString &unnamedPattern);

} // namespace MessageBody

} // namespace Tavrix

#endif
