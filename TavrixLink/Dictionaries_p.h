#ifndef TAVRIXLINK_DICTIONARIES_P_H
#define TAVRIXLINK_DICTIONARIES_P_H

#include <TavrixLink/tavrixlink_export.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Tavrix {

// The command tables of one protocol. The paramOut... tables and properties
// have entries exactly for the commands listed in reply; the others are in
// notReply, in table order.
struct CommandDictionary
{
    QHash<uint, QString> names;
    QHash<uint, QString> reply;
    QHash<uint, QString> description;
    QHash<uint, QStringList> paramInNames;
    QHash<uint, QList<QVariant::Type>> paramInTypes;
    QHash<uint, int> paramInMin;
    QHash<uint, QStringList> paramOutNames;
    QHash<uint, QList<QVariant::Type>> paramOutTypes;
    QHash<uint, int> paramOutMin;
    QHash<uint, QList<QByteArray>> properties;
    QHash<uint, uint> flags;
    QList<uint> notReply;
};

struct EventDictionary
{
    QHash<uint, QString> names;
    QHash<uint, QString> description;
    QHash<uint, QStringList> paramNames;
    QHash<uint, QList<QVariant::Type>> paramTypes;
    QHash<uint, int> paramMin;
    QHash<uint, QList<QByteArray>> properties;
    QHash<uint, uint> flags;
};

struct ErrorDictionary
{
    QHash<uint, QString> names;
    QHash<uint, QString> description;
};

struct DictionarySet
{
    CommandDictionary commands;
    ErrorDictionary errors;
    EventDictionary events;
};

// Returns the dictionaries of the protocol \a protocolId (a ProtocolId value),
// or nullptr for a protocol without dictionaries ("Kelm", unknown ids). The
// sets live as long as the library. Exported for the tests only.
TAVRIXLINK_EXPORT const DictionarySet *dictionarySet(int protocolId);

// The code of the first entry of \a names (in the table's iteration order)
// whose keyword is \a keyword, compared exactly; 0 when there is none.
uint codeOfKeyword(const QHash<uint, QString> &names, const QString &keyword);

} // namespace Tavrix

#endif
