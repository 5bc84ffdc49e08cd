#ifndef TAVRIXLINK_PROTOCOLS_P_H
#define TAVRIXLINK_PROTOCOLS_P_H

#include <QString>

namespace Tavrix {

// The identifier in the protocol field of every message.
namespace ProtocolId {
constexpr int Tavrix = 0x03051967; // the traffic light controllers
constexpr int Norvik = 0x29111992; // zone control
constexpr int MetaRpc = 0x29111993;
constexpr int Kelm = 0x29111994;
constexpr int JsonRpc = 0x29111995;
constexpr int Unknown = -2; // the identifier of any name not listed above
} // namespace ProtocolId

// Returns the identifier of the protocol called \a name (case-sensitive), or
// ProtocolId::Unknown.
int protocolIdFromName(const QString &name);

// Returns the name of the protocol \a id, or "Unknown".
QString protocolName(int id);

} // namespace Tavrix

#endif
