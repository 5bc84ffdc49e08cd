/*
 * Turns the reply carried by a completed Response into a JSON-RPC answer. beforeFinished() runs at
 * completion and refills the private answer, result and error from scratch, in one of two ways: it
 * builds an access-denied error from the reply status, or it parses the JSON text in the first
 * reply parameter. The getters only read what it stored.
 */
#include "JsonRpcResponse.h"

#include <common/RepeatedJsonKeys.h>

#include <QJsonDocument>

namespace {

constexpr int NoRightsStatus = 17;
constexpr int AccessDeniedCode = -32000;

// JSON numbers arrive as doubles; ids and error codes are handed out as int.
// A member that is not a number is dropped.
void normaliseToInt(QVariantMap &map, const QString &key)
{
    // take() removes the member first, so an absent or non-numeric id ends up absent rather than
    // kept as a double; an id of 7.0 comes back as the int 7.
    const QVariant value = map.take(key);
    bool isNumber = false;
    const int number = value.toInt(&isNumber);
    if (isNumber)
        map.insert(key, number);
}

} // namespace

class JsonRpcResponsePrivate
{
public:
    QVariantMap answer;
    QVariant result;
    QVariant error;
    QString requestMethod;
};

JsonRpcResponse::JsonRpcResponse(Request *request, const QString &method)
    : Response(request)
    , d(new JsonRpcResponsePrivate)
{
    d->requestMethod = method;
}

JsonRpcResponse::~JsonRpcResponse() = default;

QVariantMap JsonRpcResponse::answer() const
{
    return d->answer;
}

QVariant JsonRpcResponse::result() const
{
    return d->result;
}

QVariant JsonRpcResponse::error() const
{
    return d->error;
}

bool JsonRpcResponse::isError() const
{
    return d->error.isValid();
}

QString JsonRpcResponse::requestMethod() const
{
    return d->requestMethod;
}

void JsonRpcResponse::beforeFinished()
{
    // These are cleared first so that an answer from an earlier completion never survives one of
    // the early returns below.
    d->answer.clear();
    d->result.clear();
    d->error.clear();

    if (Response::error() == NoRightsStatus) {
        const QVariantMap error{{QStringLiteral("code"), AccessDeniedCode},
                                {QStringLiteral("message"), tr("Access denied")}};
        d->error = error;
        // The built answer has no id member, since none came from the server.
        d->answer = {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("error"), error}};
        return;
    }

    const QVariantList parameters = data().toList();
    if (parameters.isEmpty())
        return;
    // Only the first reply parameter is read; anything after it is ignored.
    const QByteArray json = parameters.constFirst().toByteArray();
    if (json.isEmpty())
        return;

    // Repeated keys are refused before parsing: Qt's parser would leak the
    // values they replace.
    if (RepeatedJsonKeys::hasRepeatedKeys(json)) {
        qWarning("In response JSON parse error: %s", "repeated key");
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qWarning("In response JSON parse error: %s", parseError.errorString().toLocal8Bit().constData());
        return;
    }

    d->answer = document.toVariant().toMap();
    normaliseToInt(d->answer, QStringLiteral("id"));
    d->result = d->answer.value(QStringLiteral("result"));
    d->error = d->answer.value(QStringLiteral("error"));
    // An error member that is not an object, or whose code is not numeric, is kept exactly as
    // parsed. Only a numeric code is rewritten, in both error() and answer().
    if (d->error.isValid()) {
        QVariantMap error = d->error.toMap();
        const QVariant code = error.value(QStringLiteral("code"));
        bool isNumber = false;
        const int number = code.toInt(&isNumber);
        if (isNumber) {
            error.insert(QStringLiteral("code"), number);
            d->error = error;
            d->answer.insert(QStringLiteral("error"), error);
        }
    }
}
