/*
 * Builds the output Records for replies, events, device lists and changes, allowed commands and
 * connection state. Each builder fills JSON objects with a type field and a matching human text
 * line, and Printer later picks one of the two forms. Device ids and codes are stored as doubles,
 * which hold any 32-bit value exactly.
 */
#include "Record.h"

#include "Protocols.h"

#include <TavrixLink/Dictionaries.h>
#include <TavrixLink/JsonRpcResponse.h>
#include <TavrixLink/Notification.h>
#include <TavrixLink/Response.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

namespace TavrixCli {

namespace {

// Reply body: time stamp, status, then the code of the command answered.
constexpr int ReplyCommandOffset = 12;

QString isoTime(const QDateTime &time)
{
    // An invalid time gives an empty string, which still appears as the time field of an event.
    if (!time.isValid())
        return QString();
    // The moment stays the same; the time is put at an explicit offset from UTC so that its ISO
    // text is written with that offset.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QJsonValue jsonValue(const QVariant &value)
{
    switch (value.type()) {
    case QVariant::ByteArray:
        // Bytes become lowercase hex text, so 0x01 0xAB reads "01ab".
        return QString::fromLatin1(value.toByteArray().toHex());
    case QVariant::Date:
        return value.toDate().toString(Qt::ISODate);
    case QVariant::Time:
        return value.toTime().toString(Qt::ISODateWithMs);
    default:
        // Other types take Qt's own JSON conversion.
        return QJsonValue::fromVariant(value);
    }
}

// Parameters without a name in the dictionary are named as the library's texts name them.
QJsonArray parameterArray(const QVariant &data, const QStringList &names)
{
    QJsonArray array;
    const QVariantList values = data.toList();
    for (int i = 0; i < values.size(); ++i) {
        // value() gives an empty name past the end of names, so with two names the third value is
        // called "parametr 2".
        const QString name = names.value(i);
        array.append(QJsonObject {
            { QStringLiteral("name"), name.isEmpty() ? QStringLiteral("parametr %1").arg(i) : name },
            { QStringLiteral("value"), jsonValue(values.at(i)) },
        });
    }
    return array;
}

QStringList replyParameterNames(const Response &response, int protocol)
{
    const QByteArray raw = response.rawData();
    // Only a controller reply long enough to hold a four-byte code after the offset, 16 bytes
    // here, gets its parameters named; anything shorter gets generic names.
    if (protocol != Protocols::Tavrix || raw.size() < ReplyCommandOffset + 4)
        return {};
    // The code of the answered command, read little-endian, picks the names of the reply's
    // parameters.
    const uint code = qFromLittleEndian<quint32>(raw.constData() + ReplyCommandOffset);
    return Tavrix::Command::paramOutNames().value(code);
}

// A status that the protocol's dictionary does not name is shown by its number as well.
QString statusText(const Response &response)
{
    const QString text = response.errorString(true);
    // When the status text differs from the text for -1, the status counts as named and is shown
    // as text alone.
    if (response.errorString() != response.errorString(-1))
        return text;
    // Otherwise the number follows the text, as in "<text> 7".
    return QStringLiteral("%1 %2").arg(text).arg(response.error());
}

QString replyText(const Response &response, const CommandOrder &command, const QJsonObject &answer)
{
    const QString head = command.keyword + QLatin1Char(' ') + statusText(response);
    if (!answer.isEmpty())
        return head + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    // The response's own text is appended directly, with no space in between.
    return head + response.toString();
}

QJsonObject jsonRpcAnswer(const Response &response)
{
    const auto *jsonRpc = qobject_cast<const JsonRpcResponse *>(&response);
    // Only a JSON-RPC response has an answer; any other gives an empty object, which leaves the
    // answer out of the record.
    return jsonRpc ? QJsonObject::fromVariantMap(jsonRpc->answer()) : QJsonObject();
}

} // namespace

Record Record::reply(const Response &response, const CommandOrder &command, uint device, bool replied)
{
    const QJsonObject answer = jsonRpcAnswer(response);
    // The type is "error" when the server sent an error code instead of a reply.
    QJsonObject object {
        { QStringLiteral("type"), replied ? QStringLiteral("reply") : QStringLiteral("error") },
        { QStringLiteral("protocol"), Protocols::name(command.protocol) },
        { QStringLiteral("device"), double(device) },
        { QStringLiteral("code"), double(command.code) },
        { QStringLiteral("keyword"), command.keyword },
        { QStringLiteral("status"), response.error() },
        { QStringLiteral("statusText"), statusText(response) },
        { QStringLiteral("params"), parameterArray(response.data(), replyParameterNames(response, command.protocol)) },
    };
    // An error message carries no time stamp.
    if (response.timeStamp().isValid())
        object.insert(QStringLiteral("time"), isoTime(response.timeStamp()));
    if (!answer.isEmpty())
        object.insert(QStringLiteral("answer"), answer);
    return { replyText(response, command, answer), { object } };
}

Record Record::event(const Notification &notification, uint device)
{
    // Only controller events are looked up in the dictionaries; events of other protocols keep an
    // empty keyword and generic parameter names.
    const bool known = notification.protocolId() == Protocols::Tavrix;
    const uint code = uint(notification.id());
    const QString time = isoTime(notification.timeStamp());
    const QJsonObject object {
        { QStringLiteral("type"), QStringLiteral("event") },
        { QStringLiteral("protocol"), Protocols::name(notification.protocolId()) },
        { QStringLiteral("device"), double(device) },
        { QStringLiteral("code"), double(code) },
        { QStringLiteral("keyword"), known ? Tavrix::Event::names().value(code) : QString() },
        { QStringLiteral("time"), time },
        { QStringLiteral("params"),
            parameterArray(notification.data(), known ? Tavrix::Event::paramNames().value(code) : QStringList()) },
    };
    // The text line reads time, device, then the notification's own text.
    return { QStringLiteral("%1 %2 %3").arg(time).arg(device).arg(notification.toString()), { object } };
}

Record Record::devices(int protocol, const QList<uint> &devices)
{
    Record record;
    QStringList ids;
    for (uint device : devices) {
        ids << QString::number(device);
        // There is one JSON object per device, so an empty list gives none: JSON output prints
        // nothing, while the text still names the protocol.
        record.objects << QJsonObject {
            { QStringLiteral("type"), QStringLiteral("device") },
            { QStringLiteral("protocol"), Protocols::name(protocol) },
            { QStringLiteral("device"), double(device) },
            { QStringLiteral("online"), true },
        };
    }
    record.text = QStringLiteral("%1: %2").arg(Protocols::name(protocol), ids.join(QLatin1Char(' ')));
    return record;
}

Record Record::deviceChange(int protocol, uint device, bool online)
{
    // The change is stamped with the current local time at the moment the record is built.
    const QString time = isoTime(QDateTime::currentDateTime());
    const QJsonObject object {
        { QStringLiteral("type"), QStringLiteral("device") },
        { QStringLiteral("protocol"), Protocols::name(protocol) },
        { QStringLiteral("device"), double(device) },
        { QStringLiteral("online"), online },
        { QStringLiteral("time"), time },
    };
    const QString change = online ? QStringLiteral("on line") : QStringLiteral("off line");
    return { QStringLiteral("%1 %2 %3 device %4").arg(time).arg(device).arg(Protocols::name(protocol), change),
        { object } };
}

Record Record::allowed(int protocol, const QStringList &commands)
{
    const QJsonObject object {
        { QStringLiteral("type"), QStringLiteral("allowed") },
        { QStringLiteral("protocol"), Protocols::name(protocol) },
        { QStringLiteral("commands"), QJsonArray::fromStringList(commands) },
    };
    // An empty list is shown as "(every command)" in text and as an empty array in JSON.
    const QString list = commands.isEmpty() ? QStringLiteral("(every command)") : commands.join(QLatin1String(", "));
    return { QStringLiteral("%1: %2").arg(Protocols::name(protocol), list), { object } };
}

Record Record::state(int state, const QString &stateText)
{
    // Stamped with the current time, like a device change.
    const QJsonObject object {
        { QStringLiteral("type"), QStringLiteral("state") },
        { QStringLiteral("status"), state },
        { QStringLiteral("statusText"), stateText },
        { QStringLiteral("time"), isoTime(QDateTime::currentDateTime()) },
    };
    return { QStringLiteral("state: %1").arg(stateText), { object } };
}

} // namespace TavrixCli
