#ifndef TAVRIXCLI_RECORD_H
#define TAVRIXCLI_RECORD_H

#include "ClientOptions.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class Notification;
class Response;

namespace TavrixCli {

// One piece of output in both of its forms: a text line, and the JSON
// objects that stand for it with --json (one line each).
struct Record
{
    QString text;
    QList<QJsonObject> objects;

    // A reply to \a command from \a device, or the error the server sent instead (\a replied false).
    static Record reply(const Response &response, const CommandOrder &command, uint device, bool replied);
    static Record event(const Notification &notification, uint device);
    // The devices of \a protocol that the server reports.
    static Record devices(int protocol, const QList<uint> &devices);
    // A device going on line or off line while watching.
    static Record deviceChange(int protocol, uint device, bool online);
    // The commands the server allows in \a protocol; empty means every command.
    static Record allowed(int protocol, const QStringList &commands);
    static Record state(int state, const QString &stateText);
};

} // namespace TavrixCli

#endif
