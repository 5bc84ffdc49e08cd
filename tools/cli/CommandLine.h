#ifndef TAVRIXCLI_COMMANDLINE_H
#define TAVRIXCLI_COMMANDLINE_H

#include "ClientOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

namespace TavrixCli {

// The client's command line: its options, its man-page style help, and the
// checks that turn it into ClientOptions before anything connects.
class CommandLine
{
public:
    enum Outcome { RunClient, DescribeCommands, ShowHelp, UsageError };

    CommandLine();

    Outcome parse(const QStringList &arguments);
    const ClientOptions &options() const { return m_options; }
    // What was wrong with the command line, for UsageError.
    QString error() const { return m_error; }
    QString helpText() const;

private:
    bool readConnectionOptions();
    bool readLoginOptions();
    bool readActionOptions();
    bool readCommand();
    bool readCommandOfProtocol(const QString &text, const QString &parameters);
    bool usageError(const QString &message);
    bool readSeconds(const QCommandLineOption &option, double minimum, int *msec);

    QCommandLineParser m_parser;
    const QCommandLineOption m_host;
    const QCommandLineOption m_port;
    const QCommandLineOption m_user;
    const QCommandLineOption m_passwordFile;
    const QCommandLineOption m_device;
    const QCommandLineOption m_protocol;
    const QCommandLineOption m_timeout;
    const QCommandLineOption m_watch;
    const QCommandLineOption m_devices;
    const QCommandLineOption m_allowed;
    const QCommandLineOption m_describe;
    const QCommandLineOption m_json;
    const QCommandLineOption m_verbose;
    ClientOptions m_options;
    QString m_error;
};

} // namespace TavrixCli

#endif
