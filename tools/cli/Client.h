/*
 * Declares the Client that carries out one run of the command-line tool: the caller builds it from
 * the parsed options, calls start, and waits for finished, whose value is the process's exit
 * status. Its private Stage moves forward from Connecting to Done and decides which connection
 * signals still count.
 */
#ifndef TAVRIXCLI_CLIENT_H
#define TAVRIXCLI_CLIENT_H

#include "ClientOptions.h"
#include "Printer.h"

#include <TavrixLink/Connection.h>

#include <QObject>
#include <QTimer>

class LightObject;
class Response;

namespace TavrixCli {

class CommandRunner;
class EventMonitor;

// One run of the client: connect, log in when asked, learn the server's
// lists, send the command, watch, and finish with the exit status.
class Client : public QObject
{
    Q_OBJECT

public:
    explicit Client(const ClientOptions &options, QObject *parent = nullptr);
    ~Client() override;

    void start();

Q_SIGNALS:
    // Emitted once, with the process's exit status.
    void finished(int exitCode);

private:
    enum class Stage { Connecting, LoggingIn, ReadingLists, Commanding, Watching, Done };

    void onStateChanged(Tavrix::Connection::State state);
    void onSocketError(QAbstractSocket::SocketError error);
    void onListReceived();
    void onCommandFinished(Response *response, bool replied);
    void logIn();
    bool takePassword(QString *password);
    void requestLists();
    void printLists();
    void runCommand();
    void startWatching();
    void reportDisconnection();
    QString disconnectionText() const;
    QString stageText() const;
    QString serverText() const;
    void fail(int exitCode, const QString &message);
    void finish(int exitCode);

    const ClientOptions m_options;
    const Printer m_printer;
    Tavrix::Connection m_connection;
    LightObject *m_light = nullptr;
    EventMonitor *m_monitor = nullptr;
    CommandRunner *m_runner = nullptr;
    QTimer m_timeout;
    QTimer m_watchTime;
    // Stages are compared with <, so their order in the enum is the order of a run.
    Stage m_stage = Stage::Connecting;
    int m_pendingLists = 0;
    bool m_loginTried = false;
    bool m_disconnectionPending = false;
    // Stays UnknownSocketError unless the connection reports an error before the disconnection is
    // described.
    QAbstractSocket::SocketError m_socketError = QAbstractSocket::UnknownSocketError;
    int m_exitCode = ExitSuccess;
};

} // namespace TavrixCli

#endif
