// Receive-path throughput of the server connection: a local server streams
// replies and events as fast as it can, and the connection decodes them and
// emits each through its message signal. The reference is a bare QTcpSocket
// reader draining the same byte stream in the same process.

#include "GoalReporter.h"
#include "StreamServer.h"

#include <TavrixLink/Connection.h>
#include <TavrixLink/MessageLayout_p.h>
#include <TavrixLink/Protocols_p.h>
#include <TavrixLink/Zedo.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace {

using Tavrix::MessageLayout::appendUInt32;

constexpr int MessagesPerStream = 100000;
constexpr int StreamTimeoutMsec = 30000;

// A reply or event of \a size bytes (40 to 120): header, body header, parameters.
QByteArray makeMessage(int index, int size)
{
    QByteArray message;
    appendUInt32(message, index % 3 == 0 ? 0 : 1); // events and replies
    appendUInt32(message, quint32(index));
    appendUInt32(message, quint32(Tavrix::ProtocolId::Tavrix));
    appendUInt32(message, quint32(index % 64 + 1));
    const double timeStamp = 46000.5 + index * 1e-6;
    message.append(reinterpret_cast<const char *>(&timeStamp), sizeof timeStamp);
    while (message.size() < size)
        appendUInt32(message, quint32(index * 7 + message.size())); // any byte values, reserved ones included
    return message;
}

// The stream as the server sends it: every message framed, back to back.
const QByteArray &stream()
{
    static const QByteArray bytes = [] {
        static const int sizes[] = { 104, 44, 40, 80, 120, 60 };
        ZedoCodec codec;
        QByteArray out;
        for (int i = 0; i < MessagesPerStream; ++i)
            out += codec.encode(makeMessage(i, sizes[i % 6]));
        return out;
    }();
    return bytes;
}

StreamServer *server = nullptr;

// Runs the event loop until \a done is called or the stream takes too long.
template <typename Setup> double secondsUntilDone(Setup setup)
{
    QEventLoop loop;
    QTimer::singleShot(StreamTimeoutMsec, &loop, [&loop] { loop.exit(1); });
    QElapsedTimer timer;
    timer.start();
    setup([&loop] { loop.quit(); });
    if (loop.exec() != 0)
        std::fprintf(stderr, "bench_receive: the stream did not arrive in time\n");
    return double(timer.nsecsElapsed()) / 1e9;
}

void socketDrain(benchmark::State &state)
{
    const qint64 expected = stream().size();
    for (auto _ : state) {
        QTcpSocket socket;
        qint64 received = 0;
        state.SetIterationTime(secondsUntilDone([&](auto done) {
            QObject::connect(&socket, &QTcpSocket::readyRead, [&socket, &received, expected, done] {
                received += socket.readAll().size();
                if (received >= expected)
                    done();
            });
            socket.connectToHost(QHostAddress::LocalHost, server->port());
        }));
    }
    state.counters["msg/s"]
        = benchmark::Counter(double(state.iterations()) * MessagesPerStream, benchmark::Counter::kIsRate);
}

void connectionReceive(benchmark::State &state)
{
    for (auto _ : state) {
        Tavrix::Connection connection;
        int received = 0;
        state.SetIterationTime(secondsUntilDone([&](auto done) {
            QObject::connect(&connection, qOverload<const Tavrix::Command::Message &>(&Tavrix::Connection::message),
                [&received, done](const Tavrix::Command::Message &) {
                    if (++received == MessagesPerStream)
                        done();
                });
            connection.setRemoteHost(QStringLiteral("127.0.0.1"));
            connection.setRemotePort(server->port());
            connection.start();
        }));
    }
    state.counters["msg/s"]
        = benchmark::Counter(double(state.iterations()) * MessagesPerStream, benchmark::Counter::kIsRate);
}

BENCHMARK(socketDrain)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(connectionReceive)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    stream(); // built before anything is timed
    StreamServer streamServer(stream());
    server = &streamServer;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double socketRate = reporter.counter("socketDrain/min_time:2.000/manual_time", "msg/s");
    const double connectionRate = reporter.counter("connectionReceive/min_time:2.000/manual_time", "msg/s");
    std::printf("goal receive_rate: %.0f msg/s (target >= 200000)\n", connectionRate);
    std::printf("goal receive_vs_socket: %.2f (target >= 0.5)\n", socketRate > 0 ? connectionRate / socketRate : 0.0);
    return 0;
}
