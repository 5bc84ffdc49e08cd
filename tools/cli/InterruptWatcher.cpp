#include "InterruptWatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace TavrixCli {

namespace {

// A signal handler may do next to nothing: it writes a byte into this pipe,
// and the event loop reads it.
int wakeUpPipe[2] = { -1, -1 };
constexpr int WatchedSignals[] = { SIGINT, SIGTERM };

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : WatchedSignals)
        sigaction(signal, &action, nullptr);
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject *parent)
    : QObject(parent)
{
    if (::pipe(wakeUpPipe) != 0)
        return; // the signals keep their default: they end the process
    for (int fd : wakeUpPipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    m_notifier = new QSocketNotifier(wakeUpPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InterruptWatcher::onPipeReadable);
    setHandler(&InterruptWatcher::onSignal);
}

InterruptWatcher::~InterruptWatcher()
{
    if (!m_notifier)
        return;
    setHandler(SIG_DFL);
    delete m_notifier;
    for (int &fd : wakeUpPipe) {
        ::close(fd);
        fd = -1;
    }
}

void InterruptWatcher::onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeUpPipe[1], &byte, 1);
}

void InterruptWatcher::onPipeReadable()
{
    char byte;
    [[maybe_unused]] const ssize_t read = ::read(wakeUpPipe[0], &byte, 1);
    emit interrupted();
}

} // namespace TavrixCli
