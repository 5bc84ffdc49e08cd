#ifndef TAVRIXCLI_CLIENTOPTIONS_H
#define TAVRIXCLI_CLIENTOPTIONS_H

#include <QString>
#include <QVariant>

namespace TavrixCli {

// The exit statuses that scripts rely on.
enum ExitCode {
    ExitSuccess = 0,
    ExitServerError = 1, // the server answered with an error or a failure status
    ExitConnectionFailure = 2, // connection, login or time-out
    ExitUsage = 64,
};

// The command to send: already checked against the dictionary, with its
// parameters in the form the library sends.
struct CommandOrder
{
    int protocol = 0;
    uint code = 0;
    QString keyword; // how the output names the command
    QVariant parameters;
};

// What one run of the client does, as the command line asked for it.
struct ClientOptions
{
    QString host;
    quint16 port = 0;
    QString userName;
    QString password; // from --password-file or the environment; asked for otherwise
    bool hasPassword = false;
    bool hasDevice = false;
    uint device = 0;
    int protocol = 0;
    int timeoutMsec = 0;
    bool watch = false;
    int watchMsec = 0; // 0: until interrupted
    bool listDevices = false;
    bool listAllowed = false;
    bool hasCommand = false;
    CommandOrder command;
    QString describe; // a keyword, a code or "all": print the dictionary instead of connecting
    bool json = false;
    bool verbose = false;
};

} // namespace TavrixCli

#endif
