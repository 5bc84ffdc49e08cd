// Soak: the simulated server with 2000 controllers, each changing phase every
// second, reports to one connection with 2000 controller proxies for a fixed
// period. Reports the events handled per second (those sent within the
// measuring window, over its length), the latency from the event's time stamp
// to its notification, and the growth of the process's memory between the end
// of the warm-up and the end of the run.

#include <TavrixLink/Connection.h>
#include <TavrixLink/LightObject.h>
#include <TavrixLink/Notification.h>

#include <SimulatorServer.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Controllers = 2000;
constexpr int PhaseMsec = 1000;
constexpr int WarmUpMsec = 5000;
constexpr int MeasureMsec = 25000;
constexpr int GraceMsec = 2000;
constexpr uint PhaseEventMask = 1u << 4;

// Resident memory of the process, in KiB.
double residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

void runEventLoopFor(int msec)
{
    QEventLoop loop;
    QTimer::singleShot(msec, &loop, &QEventLoop::quit);
    loop.exec();
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    std::nth_element(values.begin(), values.begin() + long(index), values.end());
    return values[index];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // The server runs in its own thread, as a real one would run elsewhere.
    QThread serverThread;
    QObject serverContext; // runs the calls below in the server's thread
    serverContext.moveToThread(&serverThread);
    serverThread.start();
    TavrixSim::SimulatorConfig config;
    config.port = 0;
    config.phaseDurationMsec = PhaseMsec;
    for (quint32 id = 1; id <= Controllers; ++id)
        config.controllerIds.append(id);
    config.controllerIds.removeFirst(); // the default list holds 1 already
    TavrixSim::SimulatorServer *server = nullptr;
    quint16 port = 0;
    QMetaObject::invokeMethod(
        &serverContext,
        [&] {
            server = new TavrixSim::SimulatorServer(config);
            server->start();
            port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);

    Tavrix::Connection connection;
    connection.setRemoteHost(QStringLiteral("127.0.0.1"));
    connection.setRemotePort(port);

    // The events counted are those the server sent within the measuring
    // window, by their own time stamps; the run waits a little past the window
    // for those still on their way.
    QDateTime windowStart;
    QDateTime windowEnd;
    long handled = 0;
    std::vector<double> latenciesMs;
    latenciesMs.reserve(size_t(Controllers) * MeasureMsec / PhaseMsec * 2);
    std::vector<std::unique_ptr<LightObject>> lights;
    for (uint id = 1; id <= Controllers; ++id) {
        lights.emplace_back(new LightObject(id, &connection));
        LightObject *light = lights.back().get();
        light->setEventMask(PhaseEventMask); // goes out when the controller is on line
        QObject::connect(light, &LightObject::notification, [&](Notification *n) {
            const QDateTime sent = n->timeStamp();
            if (sent < windowStart || sent >= windowEnd)
                return;
            ++handled;
            latenciesMs.push_back(double(sent.msecsTo(QDateTime::currentDateTime())));
        });
    }

    connection.start();
    runEventLoopFor(WarmUpMsec);
    const double memoryBefore = residentKiB();
    windowStart = QDateTime::currentDateTime();
    windowEnd = windowStart.addMSecs(MeasureMsec);
    runEventLoopFor(MeasureMsec + GraceMsec);
    const double seconds = MeasureMsec / 1000.0;
    const double memoryAfter = residentKiB();

    lights.clear();
    connection.stop();
    QMetaObject::invokeMethod(&serverContext, [&] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();

    const double rate = handled / seconds;
    std::printf("%ld events in %.1f s from %d controllers to %d proxies\n", handled, seconds, Controllers, Controllers);
    std::printf("latency median %.1f ms, resident memory %.0f KiB -> %.0f KiB\n", percentile(latenciesMs, 0.5),
                memoryBefore, memoryAfter);
    std::printf("goal soak_events_per_s: %.0f (target >= 2000)\n", rate);
    std::printf("goal soak_latency_p99_ms: %.1f (target <= 100)\n", percentile(latenciesMs, 0.99));
    std::printf("goal soak_memory_growth_pct: %.1f (target <= 5)\n",
                memoryBefore > 0 ? (memoryAfter - memoryBefore) / memoryBefore * 100 : 0.0);
    return 0;
}
