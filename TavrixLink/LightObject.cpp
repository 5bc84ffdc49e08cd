/*
 * Keeps one controller proxy in step with the server connection. sendCommand() numbers each
 * request, stores its Response in the pending table under that number and emits request().
 * message() filters incoming messages by device and protocol and routes events, line changes,
 * replies and errors. Replies and errors complete pending responses by transaction number, and
 * reply and event parameters are copied into existing Qt properties named by the dictionaries.
 */
#include "LightObject.h"

#include "Diagnostics_p.h"
#include "Dictionaries.h"
#include "Dictionaries_p.h"
#include "MessageBody_p.h"
#include "MessageLayout_p.h"
#include "Notification.h"
#include "Protocols_p.h"
#include "Request.h"
#include "Response.h"
#include "Utils.h"

#include <QHash>
#include <QPointer>

namespace {

constexpr char DiagnosticSource[] = "..\\TavrixLink\\LightObject";

using namespace Tavrix::MessageLayout;

// Statuses of a successful reply: "OK" and the controller's own ">O.K.".
constexpr quint32 OkStatus = 0;
constexpr quint32 DeviceOkStatus = 0x1200;

// Reads a parameter text into the list of its values.
QVariantList parametersFromText(const QString &text)
{
    const QByteArray local = text.toLocal8Bit();
    const char *pos = local.constData();
    QVariantList values;
    for (QVariant value = Zira::getParam(pos); value.isValid(); value = Zira::getParam(pos))
        values.append(value);
    return values;
}

} // namespace

class LightObjectPrivate
{
public:
    LightObjectPrivate(LightObject *q, uint id)
        : q(q)
        , id(id)
    {
    }

    void dropPendingResponses();
    // The one-call operations pass the command as an int code.
    void send(ControllerCommand command, QVariant param = QVariant()) { q->sendCommand(int(command), std::move(param)); }
    void sendFourBytes(ControllerCommand command, quint32 value)
    {
        QByteArray bytes;
        appendUInt32(bytes, value);
        send(command, bytes);
    }
    bool processEvent(const Tavrix::Command::Message &m);
    bool processReplyOrError(const Tavrix::Command::Message &m);
    bool updateProperties(const QList<QVariant> &values, const QList<QByteArray> &names);
    bool updatePropertiesFromReply(const QByteArray &body);

    LightObject *const q;
    // Holds the responses awaiting a reply, keyed by the request number that sendCommand() handed
    // out; the proxy deletes them later.
    QHash<int, Response *> pending;
    const uint id;
    uint eventMask = 0;
    int requestCounter = 0;
    bool connected = false;
};

void LightObjectPrivate::dropPendingResponses()
{
    for (Response *response : qAsConst(pending))
        response->deleteLater();
    pending.clear();
}

bool LightObjectPrivate::processEvent(const Tavrix::Command::Message &m)
{
    // An event shows the controller is on line. Going on line here also drops the pending
    // responses and resends the event mask.
    if (!connected)
        q->setConnected(true);
    if (!m.data.canConvert<QByteArray>())
        return false;
    Notification notification(m.data.toByteArray(), int(uint(m.protocol)), int(uint(m.remoteId)));
    q->beforeNotification(&notification);
    emit q->notification(&notification);
    const QList<QByteArray> names = Tavrix::Event::properties().value(uint(notification.id()));
    if (updateProperties(notification.data().toList(), names))
        emit q->stateChanged();
    return true;
}

bool LightObjectPrivate::processReplyOrError(const Tavrix::Command::Message &m)
{
    // Any kind other than a reply is an error code, and the response completes with that code.
    const uint kind = m.id;
    const int number = int(uint(m.number));
    const QByteArray body = m.data.toByteArray();

    // The proxy may be deleted by a receiver of its signals; stop touching it then.
    QPointer<LightObject> guard(q);
    if (Response *response = pending.value(number)) {
        if (kind == ReplyId)
            response->finish(body);
        else
            response->setError(int(kind));
        if (!guard)
            return true;
        q->beforeResponseFinished(response);
        emit q->responseFinished(response);
        if (!guard)
            return true;
        // The response is deleted later rather than now, so receivers of responseFinished() may
        // still use it until control returns to the event loop.
        pending.remove(number);
        response->deleteLater();
        if (pending.isEmpty())
            emit q->stateChanged();
    } else if (Tavrix::diagnosticsEnabled()) {
        qWarning("Object::Tavrix::Light: id:%d msg num:%d. Invalid response! in %s:%d", int(id), number,
                 DiagnosticSource, 237);
        qDebug() << body.toHex();
    }
    if (!guard)
        return true;
    // Properties are mirrored from every reply for this device, whether it matched a pending
    // response or not; error messages return false.
    return kind == ReplyId ? updatePropertiesFromReply(body) : false;
}

bool LightObjectPrivate::updateProperties(const QList<QVariant> &values, const QList<QByteArray> &names)
{
    bool changed = false;
    // Only as many pairs as the shorter list holds are used: three values against two names update
    // at most two properties.
    const int count = qMin(values.size(), names.size());
    for (int i = 0; i < count; ++i) {
        const QByteArray &name = names.at(i);
        if (name.trimmed().isEmpty())
            continue;
        const QVariant current = q->property(name.constData());
        // A property that does not exist yet reads as invalid and is never created, so only
        // declared or earlier-set properties are mirrored.
        if (current.isValid() && current != values.at(i)) {
            q->setProperty(name.constData(), values.at(i));
            changed = true;
        }
    }
    return changed;
}

bool LightObjectPrivate::updatePropertiesFromReply(const QByteArray &body)
{
    using namespace Tavrix::MessageBody;
    quint32 status = 0;
    quint32 code = 0;
    // A body too short for its header carries nothing to mirror.
    if (!readField(body, ReplyStatusOffset, status) || !readField(body, ReplyCommandOffset, code))
        return true;
    // A reply with any other status is consumed without mirroring.
    if (status != OkStatus && status != DeviceOkStatus)
        return true;

    const QList<QVariant> values = parameters(body, ReplyParametersOffset, Tavrix::Command::paramOutTypes().value(code));
    const int minimum = Tavrix::Command::paramOutMin().value(code);
    // For example, a minimum of 2 with one decoded value logs the body and returns false without
    // touching any property.
    if (values.size() < minimum) {
        Tavrix::diagnostic(DiagnosticSource, 100, "):", body, "Missing parameters (count =", values.size(), ")");
        return false;
    }
    if (updateProperties(values, Tavrix::Command::properties().value(code)))
        emit q->stateChanged();
    return true;
}

LightObject::LightObject(uint id, QObject *connection, QObject *parent)
    : QObject(parent)
    , d(new LightObjectPrivate(this, id))
{
    // Hosts pass these through queued connections and signal spies.
    qRegisterMetaType<Response *>();
    qRegisterMetaType<Notification *>();
    qRegisterMetaType<Tavrix::Command::Message>();
    if (connection) {
        // String-based connections bind to any object with matching signatures; a mismatch fails
        // only at run time and leaves the proxy unwired.
        connect(connection, SIGNAL(message(Tavrix::Command::Message)), this, SLOT(message(Tavrix::Command::Message)));
        connect(this, SIGNAL(request(const Request *)), connection, SLOT(request(const Request *)));
    }
}

LightObject::~LightObject()
{
    d->dropPendingResponses();
}

uint LightObject::id() const
{
    return d->id;
}

uint LightObject::eventMask() const
{
    return d->eventMask;
}

bool LightObject::isConnected() const
{
    return d->connected;
}

Response *LightObject::sendCommand(QVariant command, QVariant param)
{
    // Off line nothing is sent, so the one-call operations also do nothing then.
    if (!d->connected)
        return nullptr;

    bool isCode = false;
    command.toUInt(&isCode);
    // A number, including numeric text, is taken as a code without checking it. A keyword is
    // upper-cased, so "set_phase" is accepted; a keyword for which codeOfKeyword yields 0 is
    // refused.
    if (!isCode && Tavrix::codeOfKeyword(Tavrix::Command::names(), command.toString().toUpper()) == 0)
        return nullptr;

    switch (param.type()) {
    case QVariant::String:
        param = parametersFromText(param.toString());
        break;
    case QVariant::Invalid:
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::List:
    case QVariant::ByteArray:
        break;
    default:
        return nullptr;
    }

    // Numbers start at 1 and grow by one per request; nothing resets them.
    const int uid = ++d->requestCounter;
    auto *request = new Request(uid, int(d->id), command, param, Tavrix::ProtocolId::Tavrix);
    auto *response = new Response(request);
    request->setParent(response);
    // A response already stored under the same number is discarded unfinished.
    if (Response *replaced = d->pending.value(uid))
        replaced->deleteLater();
    d->pending.insert(uid, response);

    emit this->request(request);
    if (d->pending.size() == 1)
        emit stateChanged();
    return response;
}

void LightObject::setEventMask(uint mask)
{
    // The mask is stored even off line; setConnected(true) sends it once the controller comes on
    // line.
    if (mask == d->eventMask)
        return;
    d->eventMask = mask;
    d->sendFourBytes(SetEventCommand, mask);
}

void LightObject::setPhase(int phase)
{
    d->sendFourBytes(SetPhaseCommand, quint32(phase));
}

void LightObject::setProgram(int program)
{
    d->sendFourBytes(SetProgramCommand, quint32(program));
}

void LightObject::setLocal()
{
    d->send(SetLocalCommand);
}

void LightObject::setOS()
{
    d->send(SetOSCommand);
}

void LightObject::setYF()
{
    d->send(SetYellowFlashingCommand);
}

void LightObject::setConnected(bool on)
{
    if (on == d->connected)
        return;
    // Responses pending from the previous line session are dropped before the flag flips. Going
    // off line keeps them until the next connect or destruction.
    if (on)
        d->dropPendingResponses();
    d->connected = on;
    emit connected(on);
    emit stateChanged();
    // The mask goes out last, once connected is true, because sendCommand() refuses to send while
    // off line.
    if (on)
        d->sendFourBytes(SetEventCommand, d->eventMask);
}

bool LightObject::message(const Tavrix::Command::Message &m)
{
    // Messages for another device or another protocol are left untouched and return false.
    if (uint(m.remoteId) != d->id || int(uint(m.protocol)) != Tavrix::ProtocolId::Tavrix)
        return false;
    beforeMessageProcessing(m);

    switch (uint(m.id)) {
    case EventId:
        return d->processEvent(m);
    case DeviceAddedId:
        setConnected(true);
        return true;
    case DeviceRemovedId:
        setConnected(false);
        return true;
    default:
        return d->processReplyOrError(m);
    }
}

void LightObject::beforeResponseFinished(Response *) { }

void LightObject::beforeNotification(Notification *) { }

void LightObject::beforeMessageProcessing(const Tavrix::Command::Message &) { }
