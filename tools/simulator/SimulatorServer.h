#ifndef TAVRIXSIM_SIMULATORSERVER_H
#define TAVRIXSIM_SIMULATORSERVER_H

#include "SimulatorConfig.h"
#include "SrpServer.h"

#include <QHash>

#include <QList>
#include <QObject>
#include <QTcpServer>

namespace TavrixSim {

class ClientSession;
class SimulatedController;

// A traffic-control server for tests, demos and the command line: it accepts
// operator workstations over TCP, keeps a set of simulated controllers and
// answers the workstations' control messages and controller commands. With
// users in its configuration every workstation logs in with SRP-6a first and
// signs its requests afterwards.
//
// Embedded in a program or a test:
//     SimulatorConfig config;
//     config.port = 0;                     // any free port
//     config.controllerIds = {1, 2, 3};
//     SimulatorServer server(config);
//     server.start();
//     connection.setRemotePort(server.serverPort());
class SimulatorServer : public QObject
{
    Q_OBJECT

public:
    explicit SimulatorServer(const SimulatorConfig &config, QObject *parent = nullptr);
    ~SimulatorServer() override;

    // Starts listening on the configured address and port; false when it cannot.
    bool start();
    // Stops listening and closes every client's connection.
    void stop();
    bool isListening() const;
    quint16 serverPort() const;
    QString errorString() const;

    const SimulatorConfig &config() const;
    // The user called \a name (UTF-8), or null.
    const SrpUser *user(const QByteArray &name) const;
    SimulatedController *controller(quint32 id) const;
    // Brings a controller \a id on line and tells every client; null when it is already there.
    SimulatedController *addController(quint32 id);
    // Takes the controller \a id off line and tells every client; false when there is none.
    bool removeController(quint32 id);
    const QList<SimulatedController *> &controllers() const;
    int sessionCount() const;

Q_SIGNALS:
    void sessionStarted();
    void sessionEnded();

private:
    void acceptSessions();
    void endSession(ClientSession *session);
    SimulatedController *createController(quint32 id);
    void broadcastEvent(quint32 controllerId, quint32 code, const QList<quint32> &parameters);

    static SimulatorConfig withoutPasswords(SimulatorConfig config);

    const SimulatorConfig m_config;
    QHash<QByteArray, SrpUser> m_users;
    QTcpServer m_listener;
    QList<SimulatedController *> m_controllers;
    QList<ClientSession *> m_sessions;
};

} // namespace TavrixSim

#endif
