#ifndef TAVRIXCLI_PARAMETERTEXT_H
#define TAVRIXCLI_PARAMETERTEXT_H

#include <QString>
#include <QVariantList>

namespace TavrixCli {

// Command parameters typed on the command line.
namespace ParameterText {

// Reads \a text the way LightObject::sendCommand reads a text parameter:
// numbers, 0x hex, [hex bytes] and "strings". The connection sends only
// integers and bytes, so a string goes out as the controller's own text form:
// CP1251 with a terminating zero.
QVariantList read(const QString &text);

} // namespace ParameterText
} // namespace TavrixCli

#endif
