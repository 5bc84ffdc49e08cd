/*
 * Decodes one event body once, at construction. decode() reads the event code and the time stamp,
 * takes the parameter types for that code from the protocol's dictionary, and decodes the
 * parameter block with them. After that the getters only return the stored results. toString()
 * looks up the same dictionary again for the event's description and parameter names.
 */
#include "Notification.h"

#include "Diagnostics_p.h"
#include "Dictionaries_p.h"
#include "MessageBody_p.h"
#include "Protocols_p.h"

class NotificationPrivate
{
public:
    void decode();

    // Stays 0 when the two-argument constructor is used.
    int senderId = 0;
    int id = 0;
    int protocolId = 0;
    QList<QVariant> data;
    QByteArray rawData;
    Tavrix::MessageBody::TimeStamp timeStamp;
};

void NotificationPrivate::decode()
{
    using namespace Tavrix::MessageBody;
    quint32 code = 0;
    // A body too short to hold the code leaves id at 0, so the dictionary lookups below use the
    // entry for code 0.
    id = readField(rawData, EventCodeOffset, code) ? int(code) : 0;
    timeStamp = Tavrix::MessageBody::TimeStamp(rawData);

    QList<QVariant::Type> types;
    int minimum = 0;
    if (protocolId == Tavrix::ProtocolId::JsonRpc) {
        // A JSON-RPC event carries the whole rest of its body as one text.
        types = {QVariant::ByteArray};
        minimum = 1;
    } else if (const Tavrix::DictionarySet *set = Tavrix::dictionarySet(protocolId)) {
        types = set->events.paramTypes.value(uint(id));
        minimum = set->events.paramMin.value(uint(id));
    }

    data = parameters(rawData, EventParametersOffset, types);
    // Only a shortage is reported; the parameters that were decoded are kept either way.
    if (data.size() < minimum) {
        Tavrix::diagnostic("..\\TavrixLink\\Notification", 73, "):Event: type", id, "Missing parameters (count =",
                           data.size(), ")");
    }
}

Notification::Notification(QByteArray raw, int protocolId)
    : Notification(std::move(raw), protocolId, 0)
{
}

Notification::Notification(QByteArray raw, int protocolId, int senderId)
    : d(new NotificationPrivate)
{
    d->senderId = senderId;
    d->protocolId = protocolId;
    d->rawData = std::move(raw);
    d->decode();
}

Notification::~Notification() = default;

int Notification::senderId() const
{
    return d->senderId;
}

int Notification::id() const
{
    return d->id;
}

int Notification::protocolId() const
{
    return d->protocolId;
}

QByteArray Notification::rawData() const
{
    return d->rawData;
}

QDateTime Notification::timeStamp() const
{
    return d->timeStamp.toDateTime();
}

QVariant Notification::data() const
{
    return QVariant(d->data);
}

QString Notification::toString() const
{
    const Tavrix::DictionarySet *set = Tavrix::dictionarySet(d->protocolId);
    const uint code = uint(d->id);
    // An unknown code, or a protocol without a dictionary, gives an empty description, for example
    // "5()".
    QString text = tr("%1(%2)").arg(code).arg(set ? set->events.description.value(code) : QString());
    if (!d->data.isEmpty()) {
        const QStringList names = set ? set->events.paramNames.value(code) : QStringList();
        text += QLatin1Char(':') + Tavrix::MessageBody::describeParameters(d->data, names, tr("parametr %1"));
    }
    return text;
}
