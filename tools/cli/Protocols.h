#ifndef TAVRIXCLI_PROTOCOLS_H
#define TAVRIXCLI_PROTOCOLS_H

#include <QList>
#include <QString>

namespace TavrixCli {

// The protocols the server speaks, by the identifiers of their messages.
namespace Protocols {

constexpr int Tavrix = 0x03051967; // the traffic light controllers
constexpr int JsonRpc = 0x29111995;
// The event mask that lets every event of a controller through.
constexpr uint AllEvents = 0xFFFFFFFF;

struct Entry
{
    const char *name;
    int id;
};

const QList<Entry> &all();
// The name of \a id, or its number in hexadecimal when it has none.
QString name(int id);
// Reads a protocol name (any case) or identifier (decimal or 0x hex).
bool fromText(const QString &text, int *id);

} // namespace Protocols

// Kinds of the messages the server sends; any other id answers a request with an error code.
namespace MessageId {
constexpr uint Event = 0;
constexpr uint Reply = 1;
constexpr uint DeviceAdded = 3;
constexpr uint DeviceRemoved = 4;
} // namespace MessageId
} // namespace TavrixCli

#endif
