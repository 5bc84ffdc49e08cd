#ifndef TESTS_MESSAGECAPTURE_H
#define TESTS_MESSAGECAPTURE_H

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Collects what goes through Qt's message logger while it lives, so that a test
// can check exactly which warnings an input produced, and that others stayed silent.
class MessageCapture
{
public:
    MessageCapture()
    {
        clear();
        previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture() { qInstallMessageHandler(previous); }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList messages() const
    {
        QMutexLocker locker(&mutex());
        return captured();
    }
    void clear()
    {
        QMutexLocker locker(&mutex());
        captured().clear();
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker locker(&mutex());
        captured().append(message);
    }
    static QStringList &captured()
    {
        static QStringList list;
        return list;
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }

    QtMessageHandler previous = nullptr;
};

#endif
