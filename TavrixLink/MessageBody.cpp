/*
 * Reads the fixed little-endian header fields and the parameter block of message bodies without
 * reading past a body's end, and formats decoded parameters as text.
 */
#include "MessageBody_p.h"

#include "Utils.h"

#include <QtEndian>

#include <cstring>

namespace Tavrix {
namespace MessageBody {

bool readField(const QByteArray &body, int offset, quint32 &value)
{
    // For example, a 15-byte body fails at offset 12, which needs bytes up to 16.
    if (body.size() < offset + 4)
        return false;
    value = qFromLittleEndian<quint32>(body.constData() + offset);
    return true;
}

TimeStamp::TimeStamp(const QByteArray &body)
{
    if (body.size() < TimeStampOffset + 8)
        return;
    // The eight bytes are read as a little-endian integer and copied bit for bit into the double.
    const quint64 bits = qFromLittleEndian<quint64>(body.constData() + TimeStampOffset);
    std::memcpy(&dayNumber, &bits, sizeof dayNumber);
    present = true;
}

QDateTime TimeStamp::toDateTime() const
{
    return present ? Zira::doubleToDateTime(dayNumber) : QDateTime();
}

QList<QVariant> parameters(const QByteArray &body, int offset, const QList<QVariant::Type> &types)
{
    if (body.size() <= offset)
        return {};
    return Zira::getParams(reinterpret_cast<const uchar *>(body.constData()) + offset, body.size() - offset, types);
}

QString describeParameters(const QList<QVariant> &values, const QStringList &names, const QString &unnamedPattern)
{
    QString text;
    for (int i = 0; i < values.size(); ++i) {
        // value() yields an empty name past the end of names, so a pattern such as "p%1" gives "
        // p2:..." for the third value.
        const QString name = names.value(i);
        const QVariant &value = values.at(i);
        text += QStringLiteral(" %1:%2")
                    .arg(name.isEmpty() ? unnamedPattern.arg(i) : name,
                         value.type() == QVariant::ByteArray ? QString::fromLatin1(value.toByteArray().toHex())
                                                              : value.toString());
    }
    return text;
}

} // namespace MessageBody
} // namespace Tavrix
