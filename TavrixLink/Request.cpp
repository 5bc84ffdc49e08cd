/*
 * Holds a request's fields behind a private pointer and renders them as text. toString() resolves
 * the command to its keyword through the command names in the protocol's dictionary, then appends
 * the parameters rendered one by one.
 */
#include "Request.h"

#include "Dictionaries_p.h"

class RequestPrivate
{
public:
    int uid;
    int reciverId;
    QVariant command;
    QVariant param;
    int protocolId;
};

namespace {

// Returns null when the protocol has no dictionary set; otherwise the pointer leads into that
// set's command names.
const QHash<uint, QString> *commandNames(int protocolId)
{
    const Tavrix::DictionarySet *set = Tavrix::dictionarySet(protocolId);
    return set ? &set->commands.names : nullptr;
}

QString renderParameter(const QVariant &value)
{
    switch (value.type()) {
    case QVariant::String:
        return QStringLiteral(" \"%1\"").arg(value.toString());
    case QVariant::ByteArray:
        return QStringLiteral(" [%1]").arg(QString::fromLatin1(value.toByteArray().toHex()));
    default:
        return QLatin1Char(' ') + value.toString();
    }
}

// A list or string list contributes each of its items; any other valid value is one item; an
// invalid value gives no text. For example, the list 5, "ab", bytes 0x0A renders as  5 "ab" [0a].
QString renderParameters(const QVariant &param)
{
    QVariantList items;
    if (param.type() == QVariant::List || param.type() == QVariant::StringList)
        items = param.toList();
    else if (param.isValid())
        items.append(param);
    QString text;
    for (const QVariant &item : qAsConst(items))
        text += renderParameter(item);
    return text;
}

} // namespace

Request::Request(int uid, int reciverId, QVariant command, QVariant param, int protocolId)
    : d(new RequestPrivate { uid, reciverId, std::move(command), std::move(param), protocolId })
{
}

Request::~Request() = default;

int Request::uid() const
{
    return d->uid;
}

int Request::reciverId() const
{
    return d->reciverId;
}

QVariant Request::command() const
{
    return d->command;
}

QVariant Request::param() const
{
    return d->param;
}

int Request::protocolId() const
{
    return d->protocolId;
}

QString Request::toString() const
{
    const QHash<uint, QString> *names = commandNames(d->protocolId);
    QString text;
    uint code = 0;
    switch (d->command.type()) {
    case QVariant::Int:
    case QVariant::UInt:
        code = d->command.toUInt();
        break;
    case QVariant::String:
        // The string is upper-cased before the keyword lookup and is also returned that way.
        text = d->command.toString().toUpper();
        // A known keyword is kept as it is; anything else may be a code in decimal.
        if (names && Tavrix::codeOfKeyword(*names, text) != 0)
            return text + renderParameters(d->param);
        // A string that is not a decimal number gives 0 here, and so "Unknown command".
        code = text.toUInt();
        break;
    default:
        return tr("Unknown command");
    }
    if (code == 0)
        return tr("Unknown command");
    // Without a dictionary the code is not checked and text stays as it was set: empty for a
    // numeric command, the upper-cased string otherwise.
    if (names) {
        if (!names->contains(code))
            return tr("Unknown command");
        text = names->value(code);
    }
    return text + renderParameters(d->param);
}
