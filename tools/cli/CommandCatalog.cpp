/*
 * Answers questions about the controller protocol's command dictionary from the tables of
 * Tavrix::Command: codes by keyword or number, minimum parameter counts, and text or JSON
 * descriptions. The helpers in the anonymous namespace turn a command's parallel lists of
 * parameter names and types into indented lines or JSON arrays, with a single invalid type meaning
 * no parameters.
 */
#include "CommandCatalog.h"

#include <TavrixLink/Dictionaries.h>

#include <QJsonArray>

#include <algorithm>

namespace TavrixCli {

namespace {

QString codeText(uint code)
{
    // Pads to at least four upper-case hex digits without cutting longer codes: 5 gives "0x0005",
    // 0x1a2b3 gives "0x1A2B3".
    return QLatin1String("0x") + QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// A type list from the dictionary holds one invalid type when the command has no parameters.
QList<QVariant::Type> parameterTypes(const QList<QVariant::Type> &types)
{
    if (types.size() == 1 && types.first() == QVariant::Invalid)
        return {};
    return types;
}

QString parameterName(const QStringList &names, int index)
{
    const QString name = names.value(index);
    // A missing or empty name falls back to the 1-based position: index 1 gives "parameter 2".
    return name.isEmpty() ? QStringLiteral("parameter %1").arg(index + 1) : name;
}

QStringList parameterLines(const QStringList &names, const QList<QVariant::Type> &types)
{
    QStringList lines;
    for (int i = 0; i < types.size(); ++i) {
        lines << QStringLiteral("    %1. %2: %3")
                     .arg(i + 1)
                     .arg(parameterName(names, i), QLatin1String(QVariant::typeToName(types.at(i))));
    }
    return lines;
}

QJsonArray parameterArray(const QStringList &names, const QList<QVariant::Type> &types)
{
    QJsonArray array;
    for (int i = 0; i < types.size(); ++i) {
        array.append(QJsonObject { { QStringLiteral("name"), names.value(i) },
            { QStringLiteral("type"), QLatin1String(QVariant::typeToName(types.at(i))) } });
    }
    return array;
}

} // namespace

bool CommandCatalog::resolve(const QString &text, uint *code)
{
    bool isNumber = false;
    // Base 0 follows C rules: "0x1100" is hex, "010" octal (8), "4352" decimal.
    const uint number = text.toUInt(&isNumber, 0);
    if (isNumber) {
        *code = number;
        // The code is stored even when the dictionary lacks it, so a false result can still leave
        // a code behind.
        return Tavrix::Command::names().contains(number);
    }
    // Only the user's text is upper-cased; dictionary names are compared exactly as stored, and
    // the first match wins.
    const QString wanted = text.toUpper();
    const auto &names = Tavrix::Command::names();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == wanted) {
            *code = it.key();
            return true;
        }
    }
    return false;
}

QString CommandCatalog::keyword(uint code)
{
    return Tavrix::Command::names().value(code);
}

int CommandCatalog::requiredParameters(uint code)
{
    // A code missing from the table yields 0 required parameters.
    return Tavrix::Command::paramInMin().value(code);
}

QList<uint> CommandCatalog::codes()
{
    QList<uint> codes = Tavrix::Command::names().keys();
    // Sorted here so the listing order does not depend on the table's iteration order.
    std::sort(codes.begin(), codes.end());
    return codes;
}

QString CommandCatalog::summary(uint code)
{
    return QStringLiteral("%1 %2 %3").arg(keyword(code), codeText(code), Tavrix::Command::description().value(code));
}

QStringList CommandCatalog::describe(uint code)
{
    QStringList lines { summary(code) };
    const auto inTypes = parameterTypes(Tavrix::Command::paramInTypes().value(code));
    if (inTypes.isEmpty()) {
        lines << QStringLiteral("  parameters: none");
    } else {
        lines << QStringLiteral("  parameters (%1 required):").arg(requiredParameters(code));
        lines << parameterLines(Tavrix::Command::paramInNames().value(code), inTypes);
    }
    const QString reply = Tavrix::Command::reply().value(code);
    if (reply.isEmpty()) {
        lines << QStringLiteral("  reply: status only");
        return lines;
    }
    // The reply heading names the reply keyword and its minimum, followed by one line per reply
    // parameter.
    lines << QStringLiteral("  reply %1 (%2 required):").arg(reply).arg(Tavrix::Command::paramOutMin().value(code));
    lines << parameterLines(
        Tavrix::Command::paramOutNames().value(code), parameterTypes(Tavrix::Command::paramOutTypes().value(code)));
    return lines;
}

QJsonObject CommandCatalog::describeJson(uint code)
{
    // The code goes in as a double, the number type of JSON, which holds any uint exactly.
    QJsonObject object {
        { QStringLiteral("type"), QStringLiteral("command") },
        { QStringLiteral("keyword"), keyword(code) },
        { QStringLiteral("code"), double(code) },
        { QStringLiteral("description"), Tavrix::Command::description().value(code) },
        { QStringLiteral("params"),
            parameterArray(Tavrix::Command::paramInNames().value(code),
                parameterTypes(Tavrix::Command::paramInTypes().value(code))) },
        { QStringLiteral("paramMin"), requiredParameters(code) },
    };
    const QString reply = Tavrix::Command::reply().value(code);
    // The reply object appears only when the dictionary names a reply; otherwise the reply is a
    // status only.
    if (!reply.isEmpty()) {
        object.insert(QStringLiteral("reply"),
            QJsonObject {
                { QStringLiteral("keyword"), reply },
                { QStringLiteral("params"),
                    parameterArray(Tavrix::Command::paramOutNames().value(code),
                        parameterTypes(Tavrix::Command::paramOutTypes().value(code))) },
                { QStringLiteral("paramMin"), Tavrix::Command::paramOutMin().value(code) },
            });
    }
    return object;
}

} // namespace TavrixCli
