#ifndef TAVRIXSIM_CLIENTSESSION_H
#define TAVRIXSIM_CLIENTSESSION_H

#include <TavrixLink/Zedo.h>

#include <QByteArray>
#include <QList>
#include <QObject>

#include <memory>

class QTcpSocket;

namespace TavrixSim {

class SimulatedController;
class SimulatorServer;
class SrpServer;

// The server's side of one workstation's connection: control messages,
// controller commands and the events of the controllers.
class ClientSession : public QObject
{
    Q_OBJECT

public:
    // Answer words of the controller and result codes of the server.
    enum Status : quint32 {
        ControllerOk = 0x1200, // ">O.K."
        BadParameter = 0x1207, // ">BAD_PARAM": missing
        WrongParameters = 0x1209, // ">NOT_EXEC 2": out of range
        NotPossible = 0x120B, // ">NOT_EXEC 4": a command the simulation does not carry out
    };
    enum ErrorCode : quint32 {
        InvalidCommand = 5,
        InvalidDeviceType = 6,
        InvalidDeviceId = 7,
        InvalidMessage = 9,
        NoRights = 17,
    };

    ClientSession(QTcpSocket *socket, SimulatorServer &server);
    ~ClientSession() override;

    // Greets the client: with users configured, asks it to log in.
    void begin();
    void close();
    // Sends a controller's event, when the client may receive events.
    void sendEvent(quint32 controllerId, quint32 code, const QList<quint32> &parameters);
    // Tells the client that a controller came on line (\a added) or went away.
    void sendDeviceChange(quint32 controllerId, bool added);

Q_SIGNALS:
    void ended();

private:
    struct Outcome
    {
        quint32 status;
        QList<quint32> parameters;
    };

    bool loginRequired() const;
    void onReadyRead();
    void handleMessage(QByteArray message);
    void handleLogin(const QByteArray &message);
    void startLogin(const QByteArray &userName);
    void finishLogin(const QByteArray &clientProof);
    void refuseLogin();
    bool takeSignature(QByteArray &message);
    void handleCommand(const QByteArray &message);
    quint32 refusal(quint32 code, quint32 protocol, quint32 remoteId) const;
    Outcome execute(SimulatedController &controller, quint32 code, const QByteArray &parameters) const;
    void sendDeviceList();
    void sendAllowedCommands(const QByteArray &message);
    void sendReply(const QByteArray &request, const Outcome &outcome);
    void sendError(const QByteArray &request, quint32 code);
    void send(const QByteArray &message);

    QTcpSocket *const m_socket;
    SimulatorServer &m_server;
    ZedoCodec m_codec;
    std::unique_ptr<SrpServer> m_login; // between the challenge and the client's proof
    bool m_authenticated = false;
    QByteArray m_sharedKey;
    quint32 m_signatureCounter = 0;
};

} // namespace TavrixSim

#endif
