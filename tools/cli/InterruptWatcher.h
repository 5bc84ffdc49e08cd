#ifndef TAVRIXCLI_INTERRUPTWATCHER_H
#define TAVRIXCLI_INTERRUPTWATCHER_H

#include <QObject>

class QSocketNotifier;

namespace TavrixCli {

// Turns SIGINT and SIGTERM into a signal of the event loop, so that an
// interrupted watch ends like one that ran out of time. While it lives, the
// two signals no longer kill the process; afterwards they do again.
class InterruptWatcher : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;

Q_SIGNALS:
    void interrupted();

private:
    static void onSignal(int signal);
    void onPipeReadable();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace TavrixCli

#endif
