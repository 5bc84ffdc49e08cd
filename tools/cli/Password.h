#ifndef TAVRIXCLI_PASSWORD_H
#define TAVRIXCLI_PASSWORD_H

#include <QString>

namespace TavrixCli {

// Where the login password comes from. It is never echoed, printed or logged.
namespace Password {

// The first line of \a fileName, without its line end.
bool readFile(const QString &fileName, QString *password, QString *error);
// The variable TAVRIX_PASSWORD, when it is set.
bool fromEnvironment(QString *password);
// Asks on the terminal with echo off; false when standard input is no terminal.
bool askOnTerminal(const QString &userName, QString *password);

} // namespace Password
} // namespace TavrixCli

#endif
