#ifndef TAVRIXLINK_DICTIONARIES_H
#define TAVRIXLINK_DICTIONARIES_H

// The dictionaries of the traffic light controller protocol: for every command,
// event and error code its keyword, its Russian description and the names and
// value types of its parameters. Every table is keyed by the code, is built once
// when the library is loaded and never changes afterwards. Look codes up with
// value(): a code missing from a table reads as an empty value.

#include <TavrixLink/tavrixlink_export.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Tavrix {

namespace Command {
TAVRIXLINK_EXPORT const QHash<uint, QString> &names(); // keyword, every command
TAVRIXLINK_EXPORT const QHash<uint, QString> &reply(); // reply keyword, answered commands only
TAVRIXLINK_EXPORT const QHash<uint, QString> &description();
TAVRIXLINK_EXPORT const QHash<uint, QStringList> &paramInNames();
TAVRIXLINK_EXPORT const QHash<uint, QList<QVariant::Type>> &paramInTypes();
TAVRIXLINK_EXPORT const QHash<uint, int> &paramInMin(); // mandatory leading request parameters
TAVRIXLINK_EXPORT const QHash<uint, QStringList> &paramOutNames();
TAVRIXLINK_EXPORT const QHash<uint, QList<QVariant::Type>> &paramOutTypes();
TAVRIXLINK_EXPORT const QHash<uint, int> &paramOutMin(); // reply parameters that must be present
// Per reply parameter position, the proxy property it updates.
TAVRIXLINK_EXPORT const QHash<uint, QList<QByteArray>> &properties();
TAVRIXLINK_EXPORT const QHash<uint, uint> &flags(); // always empty
// The commands that the controller does not answer with a reply record.
TAVRIXLINK_EXPORT const QList<uint> &notReply();
} // namespace Command

namespace Event {
TAVRIXLINK_EXPORT const QHash<uint, QString> &names(); // short Russian name
TAVRIXLINK_EXPORT const QHash<uint, QString> &description();
TAVRIXLINK_EXPORT const QHash<uint, QStringList> &paramNames();
TAVRIXLINK_EXPORT const QHash<uint, QList<QVariant::Type>> &paramTypes();
TAVRIXLINK_EXPORT const QHash<uint, int> &paramMin();
TAVRIXLINK_EXPORT const QHash<uint, QList<QByteArray>> &properties();
TAVRIXLINK_EXPORT const QHash<uint, uint> &flags(); // always empty
} // namespace Event

namespace Error {
TAVRIXLINK_EXPORT const QHash<uint, QString> &names(); // keyword, e.g. "INVALID_COMMAND" or ">O.K."
TAVRIXLINK_EXPORT const QHash<uint, QString> &description();
} // namespace Error

} // namespace Tavrix

#endif
