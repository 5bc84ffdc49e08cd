/*
 * Maps protocol identifiers to names and back through one fixed table, and falls back to numbers
 * for protocols the table does not list.
 */
#include "Protocols.h"

namespace TavrixCli {
namespace Protocols {

const QList<Entry> &all()
{
    // The library keeps its own name table private, so the client carries one.
    static const QList<Entry> entries {
        { "Tavrix", Tavrix },
        { "Norvik", 0x29111992 },
        { "MetaRpc", 0x29111993 },
        { "Kelm", 0x29111994 },
        { "JsonRpc", JsonRpc },
    };
    return entries;
}

QString name(int id)
{
    for (const Entry &entry : all()) {
        if (entry.id == id)
            return QLatin1String(entry.name);
    }
    // An unlisted id is shown as eight hex digits, so 16 reads "0x00000010".
    return QStringLiteral("0x%1").arg(uint(id), 8, 16, QLatin1Char('0'));
}

bool fromText(const QString &text, int *id)
{
    for (const Entry &entry : all()) {
        if (text.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            *id = entry.id;
            return true;
        }
    }
    bool ok = false;
    // Base 0 takes decimal or 0x hex, as in "16" or "0x10"; a number above the int range is kept
    // as the same bits in a negative id.
    const uint number = text.toUInt(&ok, 0);
    if (ok)
        *id = int(number);
    return ok;
}

} // namespace Protocols
} // namespace TavrixCli
