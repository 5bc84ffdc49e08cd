/*
 * Owns the simulated controllers, the SRP users and the client sessions, and ties them together.
 * Controller events fan out to every session, and controllers added or removed later are announced
 * to every session. A session is created for each accepted connection and removed once its socket
 * disconnects. Sessions read the configuration and look up users and controllers through this
 * object.
 */
#include "SimulatorServer.h"

#include "ClientSession.h"
#include "SimulatedController.h"

#include <QTcpSocket>

namespace TavrixSim {

SimulatorServer::SimulatorServer(const SimulatorConfig &config, QObject *parent)
    : QObject(parent)
    , m_config(withoutPasswords(config))
{
    // Verifiers are derived from the passwords in the passed configuration; the copy kept in
    // m_config already has them blanked.
    const SrpServer group(config.groupId.toLatin1());
    for (const SimulatorUser &entry : config.users) {
        const SrpUser user = group.createUser(entry.name, entry.password);
        m_users.insert(user.name, user);
    }
    for (quint32 id : config.controllerIds)
        createController(id);
    connect(&m_listener, &QTcpServer::newConnection, this, &SimulatorServer::acceptSessions);
}

SimulatorServer::~SimulatorServer()
{
    m_listener.close();
    for (ClientSession *session : qAsConst(m_sessions)) {
        session->disconnect(this); // no ended() back into a server on its way out
        delete session;
    }
}

// The server keeps its users' salts and verifiers, not their passwords.
SimulatorConfig SimulatorServer::withoutPasswords(SimulatorConfig config)
{
    // Each password is overwritten with zeros before it is cleared.
    for (SimulatorUser &user : config.users)
        user.password.fill(QLatin1Char('\0'));
    for (SimulatorUser &user : config.users)
        user.password.clear();
    return config;
}

bool SimulatorServer::start()
{
    // Users need a group that OpenSSL knows.
    if (!m_config.users.isEmpty() && !SrpServer(m_config.groupId.toLatin1()).isValid())
        return false;
    // Returns true without listening again when already listening; with port 0 listen() picks a
    // free port, which serverPort() then reports.
    return m_listener.isListening() || m_listener.listen(m_config.address, m_config.port);
}

void SimulatorServer::stop()
{
    m_listener.close();
    // Iterates over a copy because a closing socket may emit disconnected() at once, and
    // endSession() then removes that session from m_sessions.
    const QList<ClientSession *> sessions = m_sessions;
    for (ClientSession *session : sessions)
        session->close();
}

bool SimulatorServer::isListening() const
{
    return m_listener.isListening();
}

quint16 SimulatorServer::serverPort() const
{
    return m_listener.serverPort();
}

QString SimulatorServer::errorString() const
{
    return m_listener.errorString();
}

const SimulatorConfig &SimulatorServer::config() const
{
    return m_config;
}

const SrpUser *SimulatorServer::user(const QByteArray &name) const
{
    const auto found = m_users.constFind(name);
    // Looks the name up as exact bytes and returns nullptr for an unknown user, which startLogin
    // answers with a refusal.
    return found == m_users.constEnd() ? nullptr : &found.value();
}

SimulatedController *SimulatorServer::controller(quint32 id) const
{
    // Linear search in insertion order; nullptr when no controller has the id.
    for (SimulatedController *controller : m_controllers) {
        if (controller->id() == id)
            return controller;
    }
    return nullptr;
}

SimulatedController *SimulatorServer::createController(quint32 id)
{
    auto *controller = new SimulatedController(id, m_config.phaseCount, m_config.phaseDurationMsec, this);
    connect(controller, &SimulatedController::event, this, &SimulatorServer::broadcastEvent);
    m_controllers.append(controller);
    return controller;
}

SimulatedController *SimulatorServer::addController(quint32 id)
{
    // A duplicate id adds nothing and announces nothing.
    if (controller(id))
        return nullptr;
    SimulatedController *added = createController(id);
    for (ClientSession *session : qAsConst(m_sessions))
        session->sendDeviceChange(id, true);
    return added;
}

bool SimulatorServer::removeController(quint32 id)
{
    SimulatedController *removed = controller(id);
    if (!removed)
        return false;
    m_controllers.removeOne(removed);
    // Deleting the controller also drops its event connection; the sessions are told afterwards,
    // using the id that is still at hand.
    delete removed;
    for (ClientSession *session : qAsConst(m_sessions))
        session->sendDeviceChange(id, false);
    return true;
}

const QList<SimulatedController *> &SimulatorServer::controllers() const
{
    return m_controllers;
}

int SimulatorServer::sessionCount() const
{
    return m_sessions.size();
}

void SimulatorServer::acceptSessions()
{
    // Drains every pending connection in one call. begin() runs last, after the session is
    // registered and sessionStarted() is emitted, so its login prompt comes from a session the
    // server already tracks.
    while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        auto *session = new ClientSession(socket, *this);
        session->setParent(this);
        connect(session, &ClientSession::ended, this, [this, session] { endSession(session); });
        m_sessions.append(session);
        emit sessionStarted();
        session->begin();
    }
}

void SimulatorServer::endSession(ClientSession *session)
{
    m_sessions.removeOne(session);
    // Deferred deletion, because ended() is emitted from within the session's own socket signal,
    // and deleting the session here would destroy that socket mid-emission.
    session->deleteLater();
    emit sessionEnded();
}

void SimulatorServer::broadcastEvent(quint32 controllerId, quint32 code, const QList<quint32> &parameters)
{
    // Each session decides for itself whether its client may receive the event yet.
    for (ClientSession *session : qAsConst(m_sessions))
        session->sendEvent(controllerId, code, parameters);
}

} // namespace TavrixSim
