// Events per second through one connection to 1, 100 and 1000 controller
// proxies, each event addressed to one of them. Every proxy sees every message
// of its connection, so the cost grows with their number; the bare connection
// without proxies is the reference.

#include "StreamServer.h"

#include <TavrixLink/Connection.h>
#include <TavrixLink/LightObject.h>
#include <TavrixLink/MessageLayout_p.h>
#include <TavrixLink/Notification.h>
#include <TavrixLink/Protocols_p.h>
#include <TavrixLink/Zedo.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int EventCount = 100000;
using namespace Tavrix::MessageLayout;

constexpr quint32 PhaseEvent = 4;

QByteArray message(quint32 id, quint32 remoteId, const QByteArray &body = QByteArray())
{
    return header(id, NoNumber, quint32(Tavrix::ProtocolId::Tavrix), remoteId) + body;
}

QByteArray phaseEvent(int index)
{
    QByteArray body;
    const double timeStamp = 46000.5 + index * 1e-6;
    body.append(reinterpret_cast<const char *>(&timeStamp), sizeof timeStamp);
    appendUInt32(body, PhaseEvent);
    for (quint32 value : {quint32(index % 8 + 1), 30u, 0u, quint32(index)})
        appendUInt32(body, value);
    return body;
}

// The server's side: device-added messages for every controller, then the events.
QByteArray stream(int proxies)
{
    ZedoCodec codec;
    QByteArray out;
    const int devices = qMax(proxies, 1);
    for (int id = 1; id <= devices; ++id)
        out += codec.encode(message(DeviceAddedId, quint32(id)));
    for (int i = 0; i < EventCount; ++i)
        out += codec.encode(message(EventId, quint32(i % devices + 1), phaseEvent(i)));
    return out;
}

// Returns the events per second handled with \a proxies proxies (0: the bare
// connection, counting its message signals).
double eventsPerSecond(int proxies)
{
    StreamServer server(stream(proxies));

    Tavrix::Connection connection;
    connection.setRemoteHost(QStringLiteral("127.0.0.1"));
    connection.setRemotePort(server.port());

    int handled = 0;
    const int expected = proxies ? EventCount : EventCount + 1;
    std::vector<std::unique_ptr<LightObject>> lights;
    for (int id = 1; id <= proxies; ++id)
        lights.emplace_back(new LightObject(uint(id), &connection));

    QEventLoop loop;
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    auto count = [&] {
        if (++handled == expected)
            loop.quit();
    };
    for (const auto &light : lights)
        QObject::connect(light.get(), &LightObject::notification, &loop, count);
    if (!proxies) {
        QObject::connect(&connection, qOverload<const Tavrix::Command::Message &>(&Tavrix::Connection::message), &loop,
                         count);
    }

    QElapsedTimer timer;
    timer.start();
    connection.start();
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;

    lights.clear();
    connection.stop();
    return handled >= expected ? EventCount / seconds : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double bare = eventsPerSecond(0);
    std::printf("bare connection (no proxies): %.0f events/s (reference)\n", bare);
    for (int proxies : {1, 100, 1000}) {
        const double rate = eventsPerSecond(proxies);
        std::printf("%d proxies: %.0f events/s (%.2f of the bare connection)\n", proxies, rate,
                    bare > 0 ? rate / bare : 0.0);
    }
    return 0;
}
