/*
 * Maps protocol names to identifiers and back through one table of five entries. Both functions
 * search the table in order, so each listed name and id convert into each other.
 */
#include "Protocols_p.h"

#include <array>

namespace Tavrix {

namespace {
struct ProtocolEntry
{
    const char *name;
    int id;
};

constexpr std::array<ProtocolEntry, 5> knownProtocols{{
    {"Tavrix", ProtocolId::Tavrix},
    {"Norvik", ProtocolId::Norvik},
    {"MetaRpc", ProtocolId::MetaRpc},
    {"Kelm", ProtocolId::Kelm},
    {"JsonRpc", ProtocolId::JsonRpc},
}};
} // namespace

int protocolIdFromName(const QString &name)
{
    // Any name outside the table, including "Unknown" itself, gives ProtocolId::Unknown.
    for (const ProtocolEntry &entry : knownProtocols) {
        if (name == QLatin1String(entry.name))
            return entry.id;
    }
    return ProtocolId::Unknown;
}

QString protocolName(int id)
{
    for (const ProtocolEntry &entry : knownProtocols) {
        if (id == entry.id)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("Unknown");
}

} // namespace Tavrix
