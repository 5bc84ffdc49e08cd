/*
 * Turns each protocol's constant rows into hash tables keyed by code and hands them out by
 * reference. buildSet runs the command, error and event builders over one ProtocolRows. Each of
 * the four sets lives in a function-local static, and setsBuiltAtLoad forces all four during load.
 * dictionarySet picks a set by protocol id, while the exported Command, Event and Error accessors
 * read only the Tavrix set. Nothing writes to a set after it is built.
 */
#include "Dictionaries.h"
#include "Dictionaries_p.h"
#include "DictionaryData_p.h"
#include "Protocols_p.h"

namespace Tavrix {

namespace {

// Row texts contain Cyrillic, so they are decoded as UTF-8.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Every list splits on "|" with empty parts kept, so an empty source string
// gives a list of one empty item.
QStringList nameList(const char *utf8)
{
    return text(utf8).split(QLatin1Char('|'));
}

// Maps each name to its QVariant type, so "uint|QTime" gives UInt then Time; a parameterless
// command still gets a one-item list.
QList<QVariant::Type> typeList(const char *typeNames)
{
    QList<QVariant::Type> types;
    for (const QByteArray &name : QByteArray(typeNames).split('|'))
        types.append(QVariant::nameToType(name.constData())); // "" gives QVariant::Invalid
    return types;
}

// Entries keep their whitespace, so " |x" gives " " and "x", and a blank slot still lines up with
// its parameter's position.
QList<QByteArray> propertyList(const char *names)
{
    return QByteArray(names).split('|');
}

// Each table is filled in its own pass; a repeated code overwrites the earlier row in every hash.
CommandDictionary buildCommands(const ProtocolRows &rows)
{
    CommandDictionary dict;
    for (const CommandRow &row : rows.commands)
        dict.names.insert(row.code, text(row.name));
    for (const CommandRow &row : rows.commands) {
        // The same test, inverted, fills notReply below, so each command lands in exactly one of
        // reply and notReply.
        if (row.reply)
            dict.reply.insert(row.code, text(row.reply));
    }
    for (const CommandRow &row : rows.commands)
        dict.description.insert(row.code, text(row.description));
    for (const CommandRow &row : rows.commands) {
        dict.paramInNames.insert(row.code, nameList(row.paramInNames));
        dict.paramInTypes.insert(row.code, typeList(row.paramInTypes));
        dict.paramInMin.insert(row.code, row.paramInMin);
    }
    // Output tables come from the separate reply rows, matched by code, so only codes that have a
    // ReplyRow get them.
    for (const ReplyRow &row : rows.replies) {
        dict.paramOutNames.insert(row.code, nameList(row.paramOutNames));
        dict.paramOutTypes.insert(row.code, typeList(row.paramOutTypes));
        dict.paramOutMin.insert(row.code, row.paramOutMin);
        dict.properties.insert(row.code, propertyList(row.properties));
    }
    for (const CommandRow &row : rows.commands) {
        if (!row.reply)
            dict.notReply.append(row.code);
    }
    // No builder writes flags, so Command::flags() and Event::flags() stay empty.
    return dict;
}

EventDictionary buildEvents(const ProtocolRows &rows)
{
    EventDictionary dict;
    for (const EventRow &row : rows.events)
        dict.names.insert(row.code, text(row.name));
    for (const EventRow &row : rows.events)
        dict.description.insert(row.code, text(row.description));
    for (const EventRow &row : rows.events) {
        dict.paramNames.insert(row.code, nameList(row.paramNames));
        dict.paramTypes.insert(row.code, typeList(row.paramTypes));
        dict.paramMin.insert(row.code, row.paramMin);
        dict.properties.insert(row.code, propertyList(row.properties));
    }
    return dict;
}

// An empty errors range gives two empty tables.
ErrorDictionary buildErrors(const ProtocolRows &rows)
{
    ErrorDictionary dict;
    for (const ErrorRow &row : rows.errors)
        dict.names.insert(row.code, text(row.name));
    for (const ErrorRow &row : rows.errors)
        dict.description.insert(row.code, text(row.description));
    return dict;
}

DictionarySet buildSet(const ProtocolRows &rows)
{
    return DictionarySet { buildCommands(rows), buildErrors(rows), buildEvents(rows) };
}

// Function-local statics: built once, thread-safe, and independent of the order
// in which the library's static objects are initialised.
const DictionarySet &tavrixSet()
{
    static const DictionarySet set = buildSet(tavrixRows);
    return set;
}

const DictionarySet &norvikSet()
{
    static const DictionarySet set = buildSet(norvikRows);
    return set;
}

const DictionarySet &metaRpcSet()
{
    static const DictionarySet set = buildSet(metaRpcRows);
    return set;
}

const DictionarySet &jsonRpcSet()
{
    static const DictionarySet set = buildSet(jsonRpcRows);
    return set;
}

// Every set is built while the library loads, before the first call into it.
const bool setsBuiltAtLoad = [] {
    tavrixSet();
    norvikSet();
    metaRpcSet();
    jsonRpcSet();
    return true;
}();

// Only the Tavrix set is reached here; other protocols go through dictionarySet().
const CommandDictionary &commands()
{
    return tavrixSet().commands;
}

const EventDictionary &events()
{
    return tavrixSet().events;
}

const ErrorDictionary &errors()
{
    return tavrixSet().errors;
}

} // namespace

// Linear scan, so each call costs one pass over the whole table.
uint codeOfKeyword(const QHash<uint, QString> &names, const QString &keyword)
{
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == keyword)
            return it.key();
    }
    return 0;
}

// Every case returns the address of a static set; any other id yields nullptr.
const DictionarySet *dictionarySet(int protocolId)
{
    switch (protocolId) {
    case ProtocolId::Tavrix:
        return &tavrixSet();
    case ProtocolId::Norvik:
        return &norvikSet();
    case ProtocolId::MetaRpc:
        return &metaRpcSet();
    case ProtocolId::JsonRpc:
        return &jsonRpcSet();
    default:
        return nullptr;
    }
}

// clang-format off
namespace Command {
const QHash<uint, QString> &names() { return commands().names; }
const QHash<uint, QString> &reply() { return commands().reply; }
const QHash<uint, QString> &description() { return commands().description; }
const QHash<uint, QStringList> &paramInNames() { return commands().paramInNames; }
const QHash<uint, QList<QVariant::Type>> &paramInTypes() { return commands().paramInTypes; }
const QHash<uint, int> &paramInMin() { return commands().paramInMin; }
const QHash<uint, QStringList> &paramOutNames() { return commands().paramOutNames; }
const QHash<uint, QList<QVariant::Type>> &paramOutTypes() { return commands().paramOutTypes; }
const QHash<uint, int> &paramOutMin() { return commands().paramOutMin; }
const QHash<uint, QList<QByteArray>> &properties() { return commands().properties; }
const QHash<uint, uint> &flags() { return commands().flags; }
const QList<uint> &notReply() { return commands().notReply; }
} // namespace Command

namespace Event {
const QHash<uint, QString> &names() { return events().names; }
const QHash<uint, QString> &description() { return events().description; }
const QHash<uint, QStringList> &paramNames() { return events().paramNames; }
const QHash<uint, QList<QVariant::Type>> &paramTypes() { return events().paramTypes; }
const QHash<uint, int> &paramMin() { return events().paramMin; }
const QHash<uint, QList<QByteArray>> &properties() { return events().properties; }
const QHash<uint, uint> &flags() { return events().flags; }
} // namespace Event

namespace Error {
const QHash<uint, QString> &names() { return errors().names; }
const QHash<uint, QString> &description() { return errors().description; }
} // namespace Error
// clang-format on

} // namespace Tavrix
