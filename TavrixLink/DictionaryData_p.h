#ifndef TAVRIXLINK_DICTIONARYDATA_P_H
#define TAVRIXLINK_DICTIONARYDATA_P_H

#include <cstddef>

namespace Tavrix {

// The source rows of the protocol dictionaries, as the protocol documents give
// them. Texts are UTF-8. A list-valued field holds its items joined by "|"; an
// empty string stands for a one-element list holding one empty item.

// One command, request side. reply is nullptr for a command that the device does
// not answer with a reply record.
struct CommandRow
{
    unsigned code;
    const char *name;
    const char *reply;
    const char *description;
    const char *paramInNames;
    const char *paramInTypes; // Qt type names, as QVariant::nameToType reads them
    int paramInMin;
};

// The reply side of one answered command.
struct ReplyRow
{
    unsigned code;
    const char *paramOutNames;
    const char *paramOutTypes;
    int paramOutMin;
    const char *properties; // per reply parameter, the proxy property it updates
};

struct EventRow
{
    unsigned code;
    const char *name;
    const char *description;
    const char *paramNames;
    const char *paramTypes;
    int paramMin;
    const char *properties;
};

struct ErrorRow
{
    unsigned code;
    const char *name;
    const char *description;
};

template <typename Row> struct Rows
{
    const Row *first = nullptr;
    std::size_t count = 0;

    constexpr Rows() = default;
    template <std::size_t N>
    constexpr Rows(const Row (&rows)[N])
        : first(rows)
        , count(N)
    {
    }
    constexpr const Row *begin() const { return first; }
    constexpr const Row *end() const { return first + count; }
};

// All rows of one protocol, in the order of its documents.
struct ProtocolRows
{
    Rows<CommandRow> commands;
    Rows<ReplyRow> replies;
    Rows<ErrorRow> errors;
    Rows<EventRow> events;
};

extern const ProtocolRows tavrixRows;
extern const ProtocolRows norvikRows;
extern const ProtocolRows metaRpcRows;
extern const ProtocolRows jsonRpcRows;

} // namespace Tavrix

#endif
