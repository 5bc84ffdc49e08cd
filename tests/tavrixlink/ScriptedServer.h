#ifndef TESTS_SCRIPTEDSERVER_H
#define TESTS_SCRIPTEDSERVER_H

#include <TavrixLink/Zedo.h>

#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

// A server that says exactly what the test tells it to, on 127.0.0.1 and a
// free port, and keeps everything its one client sends.
class ScriptedServer : public QObject
{
public:
    ScriptedServer()
    {
        listener.listen(QHostAddress::LocalHost, 0);
        connect(&listener, &QTcpServer::newConnection, this, [this] {
            client = listener.nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, this, [this] {
                const QByteArray chunk = client->readAll();
                bytes += chunk;
                messages += codec.decode(chunk);
            });
        });
    }

    quint16 port() const { return listener.serverPort(); }

    bool waitForClient()
    {
        if (!client && !QSignalSpy(&listener, &QTcpServer::newConnection).wait(5000))
            return false;
        return client != nullptr;
    }

    // Waits until the client has sent \a count messages in all.
    bool waitForMessages(int count, int timeout = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (messages.size() < count && timer.elapsed() < timeout)
            QTest::qWait(5);
        return messages.size() >= count;
    }

    // Writes raw stream bytes, framed or not.
    void sendBytes(const QByteArray &raw)
    {
        client->write(raw);
        client->flush();
    }

    void sendMessage(const QByteArray &message) { sendBytes(ZedoCodec().encode(message)); }

    void closeClient() { client->disconnectFromHost(); }

    bool clientDisconnected() const { return !client || client->state() == QAbstractSocket::UnconnectedState; }

    static QByteArray uint32(quint32 value)
    {
        const quint32 wire = qToLittleEndian(value);
        return QByteArray(reinterpret_cast<const char *>(&wire), 4);
    }

    static QByteArray message(
        quint32 id, quint32 number, quint32 protocol, quint32 remoteId, const QByteArray &data = QByteArray())
    {
        return uint32(id) + uint32(number) + uint32(protocol) + uint32(remoteId) + data;
    }

    QTcpServer listener;
    QPointer<QTcpSocket> client;
    ZedoCodec codec;
    QByteArray bytes; // everything received, as on the wire
    QList<QByteArray> messages; // the same, unframed
};

#endif
