/*
 * Tracks one response from waiting to completed. finish() decodes a reply body, setError() records
 * an error code from the server, and both mark the response finished and emit finished(). The
 * reply command read from the body selects which output parameter types and names of the request's
 * protocol dictionary apply, so decoding and toString() use the same entry. errorString() looks up
 * status codes in that dictionary's error tables.
 */
#include "Response.h"

#include "Dictionaries_p.h"
#include "MessageBody_p.h"
#include "Request.h"

namespace {
// Marks a reply with no command field; used as an unsigned dictionary key it becomes 0xFFFFFFFF.
constexpr int NoReplyCommand = -1;
}

class ResponsePrivate
{
public:
    explicit ResponsePrivate(Request *request)
        : request(request)
    {
    }

    // Null when there is no request or its protocol has no dictionary set; then no parameters are
    // decoded and no names or error keywords are found.
    const Tavrix::DictionarySet *dictionaries() const
    {
        return request ? Tavrix::dictionarySet(request->protocolId()) : nullptr;
    }

    bool finished = false;
    int error = 0;
    Request *request;
    QList<QVariant> data;
    QByteArray rawData;
    Tavrix::MessageBody::TimeStamp timeStamp;
    int replyCommand = NoReplyCommand;
};

Response::Response(Request *request)
    : d(new ResponsePrivate(request))
{
}

Response::~Response() = default;

void Response::finish(QByteArray raw)
{
    using namespace Tavrix::MessageBody;
    d->finished = true;
    d->rawData = std::move(raw);
    d->timeStamp = Tavrix::MessageBody::TimeStamp(d->rawData);

    quint32 field = 0;
    d->error = readField(d->rawData, ReplyStatusOffset, field) ? int(field) : 0;
    // The reply command must be read before decoding, because it decides the types of the
    // parameters that follow.
    d->replyCommand = readField(d->rawData, ReplyCommandOffset, field) ? int(field) : NoReplyCommand;

    const Tavrix::DictionarySet *set = d->dictionaries();
    const QList<QVariant::Type> types = set ? set->commands.paramOutTypes.value(uint(d->replyCommand)) : QList<QVariant::Type>();
    d->data = parameters(d->rawData, ReplyParametersOffset, types);

    // This order lets a subclass complete its own state in beforeFinished() before any listener of
    // finished() or responseFinished() reads it.
    beforeFinished();
    emit finished();
    emit responseFinished(this);
}

void Response::setError(int code)
{
    d->finished = true;
    d->error = code;
    beforeFinished();
    emit finished();
}

bool Response::isFinished() const
{
    return d->finished;
}

int Response::error() const
{
    return d->error;
}

Request *Response::request() const
{
    return d->request;
}

QVariant Response::data() const
{
    return d->data.isEmpty() ? QVariant() : QVariant(d->data);
}

QByteArray Response::rawData() const
{
    return d->rawData;
}

QDateTime Response::timeStamp() const
{
    return d->timeStamp.toDateTime();
}

QString Response::toString() const
{
    if (!d->finished)
        return tr("Wait response");
    const Tavrix::DictionarySet *set = d->dictionaries();
    const QStringList names = set ? set->commands.paramOutNames.value(uint(d->replyCommand)) : QStringList();
    return Tavrix::MessageBody::describeParameters(d->data, names, tr("parametr %1"));
}

QString Response::errorString(bool verb) const
{
    return errorString(d->error, verb);
}

QString Response::errorString(int code, bool verb) const
{
    // While the response is waiting, even an explicitly given code gives "No error".
    if (!d->finished)
        return tr("No error");
    const Tavrix::DictionarySet *set = d->dictionaries();
    const QString keyword = set ? set->errors.names.value(uint(code)) : QString();
    if (keyword.isEmpty())
        return tr("Unknown error");
    if (!verb)
        return keyword;
    const QString description = set->errors.description.value(uint(code));
    // An empty description leaves the keyword alone, with no parentheses.
    return description.isEmpty() ? keyword : tr("%1(%2)").arg(keyword, description);
}

void Response::beforeFinished() { }
