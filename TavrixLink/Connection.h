#ifndef TAVRIXLINK_CONNECTION_H
#define TAVRIXLINK_CONNECTION_H

#include <TavrixLink/BaseObject.h>
#include <TavrixLink/Message.h>
#include <TavrixLink/tavrixlink_export.h>

#include <QAbstractSocket>
#include <QMap>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSettings;
class Request;

namespace Tavrix {

/*!
    \class Tavrix::Connection
    The host's handle on the traffic-control server: one TCP connection, its
    login, the messages that flow over it and the lists the server keeps the
    client informed of (devices and allowed commands, per protocol).

    Set the server with remoteHost and remotePort (or pass a QSettings object
    holding "ServerName" and "ServerPort"), call start() and follow
    stateChanged(). When the server asks for a login the state becomes
    AuthRequiredState and the host calls authenticate(); otherwise the
    connection becomes ready with the server's first message. Requests go out
    through request(); everything the server sends comes back through message().

    A connection that hears nothing from the server pings it three times at
    15 s intervals and closes after 60 s of silence.

    Everything runs on the thread that owns the connection; all signals are
    emitted directly.
*/
class TAVRIXLINK_EXPORT Connection : public BaseObject
{
    Q_OBJECT
    Q_PROPERTY(Tavrix::Connection::State state READ state)
    Q_PROPERTY(QString remoteHost READ remoteHost WRITE setRemoteHost)
    Q_PROPERTY(quint16 remotePort READ remotePort WRITE setRemotePort)
    Q_PROPERTY(QString userName READ userName)

public:
    /*! The state of a connection, computed from its socket and its login. */
    enum State {
        UnknownState = -1000,
        UnconnectedState = -100,
        AuthErrorState = -2, //!< the server refused the login
        AuthRequiredState = -1, //!< the server asks for a login: call authenticate()
        ConnectingState = 0,
        ConnectedState = 1, //!< connected, nothing heard from the server yet
        IdentificationState = 2, //!< never entered; only stateString() knows it
        AuthenticationState = 3,
        ReadyState = 4,
        UserDefinedState = 100
    };
    Q_ENUM(State)

    class Private; // the engine, internal to the library

    /*!
        Creates a connection with the Qt \a parent. With \a settings, the
        server is read from its keys "ServerName" (default: this host's name)
        and "ServerPort" (default 9998) in the settings' current group;
        without, the host is empty and the port 0.
    */
    explicit Connection(QObject *parent = nullptr, QSettings *settings = nullptr);
    /*! Closes the socket without emitting anything. */
    ~Connection() override;

    /*! Returns 0: a connection has no id. */
    int id() const override;
    /*! Does nothing: a connection has no id. */
    void setId(int id) override;
    /*! Returns "Tavrix connection interface. host:port". */
    QString description() const override;
    // Hiding the base's setDescription is deliberate: through a Connection,
    // the description cannot be set.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_CLANG("-Woverloaded-virtual")
    QT_WARNING_DISABLE_GCC("-Woverloaded-virtual")
    /*! Does nothing: a connection's description is always computed. */
    void setDescription(const QString &description);
    QT_WARNING_POP

    /*! Returns the connection's state. */
    State state() const;

    /*! Returns the server's host name or address. */
    QString remoteHost() const;
    /*! Sets the server's host; a different host stops the connection first. Returns true. */
    bool setRemoteHost(const QString &host);
    /*! Returns the server's TCP port. */
    quint16 remotePort() const;
    /*! Sets the server's TCP port; a different port stops the connection first. Returns true. */
    bool setRemotePort(quint16 port);
    /*! Returns the user name given to authenticate(). */
    const QString &userName() const;

    /*!
        Connects to the server and returns true; the outcome comes through
        stateChanged() and socketError(). A socket still closing is given up
        to 5 s to finish first.
    */
    Q_INVOKABLE bool start();
    /*!
        Stops the inactivity timer and closes the connection: a connection
        attempt is aborted, an open connection is closed gracefully. Returns
        false when the socket was not connected.
    */
    Q_INVOKABLE bool stop();

    /*!
        Sends a request built from \a protocol, the device \a remoteId, \a command (a code or a
        keyword of the controller protocol) and \a param, numbered by the
        connection's own counter. Returns the number used, or -1 when nothing
        was sent (not connected, unknown keyword, unsupported parameter type).
    */
    int request(int protocol, int remoteId, QVariant command, QVariant param) const;

    /*! Returns whether the server reported the device \a device_id of \a protocol. */
    Q_INVOKABLE bool contains(int protocol, int device_id) const;

    /*!
        Returns whether \a cmd (any case) is allowed in \a protocol. Every
        command is allowed while the protocol's list is empty.
    */
    Q_INVOKABLE bool commandAvailable(QVariant protocol, const QString &cmd) const;
    /*!
        Returns the allowed commands of \a protocol (a name such as "Tavrix",
        or the identifier) as last reported by the server; empty when none were.
    */
    Q_INVOKABLE QStringList getAllowedCommands(QVariant protocol) const;
    /*! Returns the text of \a state, e.g. "Ready". */
    Q_INVOKABLE QString stateString(State state) const;
    /*!
        Stores \a userName and \a password when given (a null pointer keeps
        the stored value) and, when connected, logs in with them.
    */
    Q_INVOKABLE void authenticate(const QString *userName = nullptr, const QString *password = nullptr);

public Q_SLOTS:
    /*!
        Sends \a r to the server. Returns true when it was written; false when
        the socket is not connected, the command keyword is unknown or a
        parameter is not a 32- or 64-bit integer, a byte array or a list of these.
    */
    bool request(const Request *r) const;
    /*! Asks the server for the allowed commands of \a protocol, when connected. */
    void refreshAllowedCommands(QVariant protocol);
    /*! Asks the server for its device lists. */
    void refreshDeviceList();

Q_SIGNALS:
    /*! Emitted for every ordinary message of the server (replies, events, device changes, errors). */
    void message(const Tavrix::Command::Message &message);
    /*! The same message as a map; see Tavrix::Command::Transaction::toMap(). */
    void message(const QMap<QString, QVariant> &message);
    /*! Emitted once for every change of the connection's state. */
    void stateChanged(Tavrix::Connection::State state);
    /*! Emitted when the server sent the allowed commands of \a protocol (its name). */
    void allowedCommandsChanged(QString protocol);
    /*! Passes on the socket's errors unchanged. */
    void socketError(QAbstractSocket::SocketError error);

protected:
    /*!
        Reimplemented to learn when the map form of message() may have gained
        a listener: the map is built only for a host that listens to it.
    */
    void connectNotify(const QMetaMethod &signal) override;
    /*! Reimplemented for the same reason as connectNotify(). */
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    Q_DISABLE_COPY(Connection)
    std::unique_ptr<Private> d;
};

} // namespace Tavrix

#endif
