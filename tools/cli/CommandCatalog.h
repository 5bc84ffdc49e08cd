#ifndef TAVRIXCLI_COMMANDCATALOG_H
#define TAVRIXCLI_COMMANDCATALOG_H

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace TavrixCli {

// The controller protocol's command dictionary as the client needs it: finding
// a command by keyword or code, and describing it to the user.
class CommandCatalog
{
public:
    // Finds the command named by \a text, a keyword in any case or a code
    // (decimal or 0x hex). Returns false when the dictionary lacks it.
    static bool resolve(const QString &text, uint *code);
    static QString keyword(uint code);
    static int requiredParameters(uint code);
    // Every command code, in ascending order.
    static QList<uint> codes();

    // "SET_PHASE 0x1001 description", for the list of all commands.
    static QString summary(uint code);
    // The full entry: request parameters, their minimum, and the reply.
    static QStringList describe(uint code);
    static QJsonObject describeJson(uint code);
};

} // namespace TavrixCli

#endif
