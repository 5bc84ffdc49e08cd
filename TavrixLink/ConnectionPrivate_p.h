#ifndef TAVRIXLINK_CONNECTIONPRIVATE_P_H
#define TAVRIXLINK_CONNECTIONPRIVATE_P_H

#include <TavrixLink/Connection.h>
#include <TavrixLink/Zedo.h>

#include <QMap>
#include <QSet>
#include <QTcpSocket>

#include <atomic>

namespace Tavrix {

// The engine of a Connection and its TCP socket: the state machine, the
// inactivity timer, the login, the receive path and the writing of messages.
class Connection::Private : public QTcpSocket
{
    Q_OBJECT

public:
    // How far the login has come; the connection state is computed from it.
    enum LoginPhase {
        LoginRefused = 0,
        NothingHeard = 1,
        OpenWithoutLogin = 2,
        LoginRequired = 3,
        LoginInProgress = 4,
        Authenticated = 5, // every request is signed
    };

    static constexpr int DefaultInactivityInterval = 15000; // ms between pings
    static constexpr int InactivityTicksBeforeClose = 4; // three pings, then close
    // Far more controllers than a server drives; the bound keeps a faulty
    // server from growing a device list without end.
    static constexpr int MaxDevicesPerProtocol = 65536;
    // The same for the number of protocols with a device list or an allowed
    // list: a server speaks a handful, a faulty one could name billions.
    static constexpr int MaxProtocols = 256;
    // A server that sends pings but reads nothing would make the unsent pongs
    // grow without end: past this backlog its pings go unanswered.
    static constexpr qint64 MaxUnsentBytes = 1024 * 1024;
    // The socket is read in slices of this size into one reused buffer.
    static constexpr int ReadSliceSize = 64 * 1024;

    explicit Private(Connection *owner);
    ~Private() override;

    // For the tests: the engine of \a connection, and a shorter timer period
    // so that the pings and the close come within a test's patience.
    TAVRIXLINK_EXPORT static Private *get(Connection *connection);
    TAVRIXLINK_EXPORT void setInactivityInterval(int msec);
    // For the tests and the fuzzers: handles \a message as if the codec had
    // just decoded it from the socket, also on an engine without a socket
    // (whatever it answers is then dropped). The inactivity timer is left alone.
    TAVRIXLINK_EXPORT void receiveForTesting(const QByteArray &message);

    // A protocol given by its name, or by its identifier in any other type.
    static int resolveProtocol(const QVariant &protocol);

    Connection::State computeState() const;
    bool isConnected() const;
    void setLoginPhase(LoginPhase phase);

    // Whether a signal of the owner is being emitted, so that a listener may
    // be deleting the connection from inside the socket's own signal.
    bool isDispatching() const { return dispatchDepth > 0; }
    // Parts from a deleted owner: closes silently and deletes itself later.
    void orphan();

    bool start();
    bool stop();
    void closeConnection();

    bool sendRequest(const Request &request);
    void sendDeviceListRequest();
    void sendAllowedCommandsRequest(int protocol);
    void authenticate(const QString *newUserName, const QString *newPassword);
    // Called whenever a connection to a signal of the owner was made or
    // undone, which may be from another thread.
    void forgetMapListeners() { mapListened.store(Unknown, std::memory_order_relaxed); }

    QString remoteHost;
    quint16 remotePort = 0;
    ZedoCodec codec;
    QByteArray readBuffer;
    Command::Message lastRecord; // refilled for every message
    int requestCounter = 0;
    QString userName;
    QString password;
    Connection *const owner;
    int idleTicks = 0;
    int timerId = 0;
    int lastState = Connection::UnknownState;
    LoginPhase loginPhase = NothingHeard;
    quint32 signatureCounter = 0;
    QByteArray sharedKey;
    QByteArray expectedServerProof;
    QMap<int, QSet<int>> deviceLists; // looked up by id only, so a set: no quadratic cost

    QMap<int, QStringList> allowedCommands;
    int inactivityInterval = DefaultInactivityInterval;
    int dispatchDepth = 0;
    bool orphaned = false;
    // Whether the owner's map signal has a listener: asking Qt costs about as
    // much as the rest of a message's dispatch, so the answer is kept until a
    // connection to the owner changes.
    enum ListenerKnowledge { Unknown = -1, NotListened = 0, Listened = 1 };
    std::atomic<int> mapListened { Unknown };

protected:
    void timerEvent(QTimerEvent *event) override;

private Q_SLOTS:
    void stateChanged();
    void onReadyRead();

private:
    class DispatchScope;

    void actOnNewState(Connection::State state);
    void forgetServerLists();
    void resetCodec();
    void forgetLogin();
    void startInactivityTimer();
    void stopInactivityTimer();

    // The message's bytes belong to the codec and are valid during the call only.
    void handleMessage(const char *message, int size);
    void handleOrdinaryMessage(const char *message, int size);
    bool isMapListened();
    void handleAllowedCommands(int protocol, const QVariant &data);
    void handleDeviceChange(quint32 id, int protocol, int remoteId);
    void handleAuthenticationStatus(const QByteArray &message);
    void handleLoginMessage(const QByteArray &message);
    void handleChallenge(const QByteArray &message);
    void handleServerProof(const QByteArray &message);

    bool writeMessage(QByteArray message);
    bool writeSignedMessage(QByteArray message);
};

} // namespace Tavrix

#endif
