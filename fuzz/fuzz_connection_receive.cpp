// Drives a connection's receive path with arbitrary decoded messages, from any
// point of the login, with a controller proxy listening as a host's would.
//
// Input: one byte choosing where the conversation starts, then messages, each
// preceded by its length (16 bits, little-endian); a length running past the
// input takes what is left. The connection has no socket: what it answers is
// dropped, and its state stays UnconnectedState while its login phase moves.

#include <TavrixLink/Connection.h>
#include <TavrixLink/ConnectionPrivate_p.h>
#include <TavrixLink/MessageLayout_p.h>
#include <TavrixLink/Protocols_p.h>

#include "../examples/workstation/TrafficLight.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace Tavrix::MessageLayout;

constexpr int TavrixProtocol = Tavrix::ProtocolId::Tavrix;
constexpr uint ProxyId = 7;

// Where the conversation starts before the input's messages.
enum Start { NothingHeard, LoginRequested, LoginInProgress, OpenWithoutLogin, StartCount };

void silence(QtMsgType, const QMessageLogContext &, const QString &) { }

void feed(Tavrix::Connection &connection, const QByteArray &message)
{
    Tavrix::Connection::Private::get(&connection)->receiveForTesting(message);
}

void prepare(Tavrix::Connection &connection, Start start)
{
    // The first state update announces UnconnectedState, and arriving there
    // starts the login over: a refusal spends it before the real start.
    feed(connection, controlMessage(AuthenticationStatusId, 0));
    switch (start) {
    case NothingHeard:
        break;
    case LoginRequested:
    case LoginInProgress: {
        feed(connection, controlMessage(AuthenticationStatusId, 1));
        const QString user = QStringLiteral("operator");
        const QString password = QStringLiteral("secret");
        connection.authenticate(&user, &password); // stored only: there is no socket
        if (start == LoginInProgress)
            feed(connection, controlMessage(LoginId, 0)); // unexpected: makes the next one a challenge
        break;
    }
    case OpenWithoutLogin:
        feed(connection, header(DeviceAddedId, NoNumber, quint32(TavrixProtocol), ProxyId));
        break;
    case StartCount:
        break;
    }
}

// Reads what the host can read, and checks the bounds of what the engine keeps.
void inspect(Tavrix::Connection &connection)
{
    connection.state();
    connection.contains(TavrixProtocol, int(ProxyId));
    connection.getAllowedCommands(QStringLiteral("Tavrix"));
    connection.commandAvailable(TavrixProtocol, QStringLiteral("SET_PHASE"));

    using Engine = Tavrix::Connection::Private;
    const Engine *engine = Engine::get(&connection);
    if (engine->deviceLists.size() > Engine::MaxProtocols || engine->allowedCommands.size() > Engine::MaxProtocols)
        std::abort();
    for (const QSet<int> &devices : engine->deviceLists) {
        if (devices.isEmpty() || devices.size() > Engine::MaxDevicesPerProtocol)
            std::abort(); // an emptied list must have gone
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // For the proxy's deleteLater() of its responses.
    static QCoreApplication application(*argc, *argv);
    qInstallMessageHandler(silence);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    {
        Tavrix::Connection connection;
        TrafficLight light(ProxyId, &connection);
        int mapped = 0;
        QObject::connect(&connection, qOverload<const QMap<QString, QVariant> &>(&Tavrix::Connection::message),
            [&mapped](const QMap<QString, QVariant> &map) { mapped += map.size(); });
        prepare(connection, Start(data[0] % StartCount));

        size_t pos = 1;
        while (pos + 2 <= size) {
            const size_t length = qMin<size_t>(qFromLittleEndian<quint16>(data + pos), size - pos - 2);
            pos += 2;
            // A copy of exactly the message's size, so that reads past it are caught.
            feed(connection, QByteArray(reinterpret_cast<const char *>(data + pos), int(length)));
            pos += length;
        }
        inspect(connection);
        if (light.isConnected() && !light.sendCommand(0x1001, QByteArray(4, '\0')))
            std::abort(); // an on-line proxy always accepts a well-formed command
    }
    // The responses the proxy dropped are deleted now, not at exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
