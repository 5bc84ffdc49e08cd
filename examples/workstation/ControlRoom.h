#ifndef WORKSTATION_CONTROLROOM_H
#define WORKSTATION_CONTROLROOM_H

#include <TavrixLink/Connection.h>

#include <QList>
#include <QObject>
#include <QString>

class Notification;
class Response;
class TrafficLight;

// The workstation's side of the traffic-control server: one connection, the
// login, and one TrafficLight proxy per controller the server reports. It
// tells the rest of the window what happens as log lines: replies in the
// words of Response::errorString(true), events as Notification::toString().
class ControlRoom : public QObject
{
    Q_OBJECT

public:
    // Controller events the workstation asks for: state changes and phase changes.
    static constexpr uint StateEventBit = 1u << 0x0003;
    static constexpr uint PhaseEventBit = 1u << 0x0004;
    static constexpr int PhaseEventCode = 0x0004;

    explicit ControlRoom(QObject *parent = nullptr);

    // Connects to the server at 127.0.0.1:\a port and logs in as \a user when asked to.
    void start(quint16 port, const QString &user, const QString &password);
    bool isLoggedIn() const { return m_loggedIn; }
    const QList<TrafficLight *> &lights() const { return m_lights; }
    TrafficLight *light(uint id) const;
    QString userName() const { return m_user; }

    // The keyword of the command that \a response answers, e.g. "SET_PHASE".
    static QString commandKeyword(const Response *response);

Q_SIGNALS:
    void lightAdded(TrafficLight *light);
    void loggedIn();
    void connectionStateChanged(const QString &text);
    void logLine(const QString &line);

private:
    void onStateChanged(Tavrix::Connection::State state);
    void onMessage(const Tavrix::Command::Message &message);
    void addLight(const Tavrix::Command::Message &deviceAdded);
    void logReply(const TrafficLight *light, const Response *response);
    void logEvent(const TrafficLight *light, const Notification *notification);
    void scheduleReconnect();

    Tavrix::Connection m_connection;
    QList<TrafficLight *> m_lights;
    QString m_user;
    QString m_password;
    bool m_loggedIn = false;
    bool m_loginTried = false;
};

#endif
