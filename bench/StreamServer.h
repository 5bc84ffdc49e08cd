#ifndef BENCH_STREAMSERVER_H
#define BENCH_STREAMSERVER_H

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

// A server on 127.0.0.1 that writes one fixed byte stream to every client
// that connects, and drains whatever the client sends. It runs in a thread
// of its own, so that its writing does not count against the client's time.
class StreamServer
{
public:
    explicit StreamServer(QByteArray bytes)
        : listener(std::move(bytes))
    {
        listener.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &listener, [this] { return listener.listen(); }, Qt::BlockingQueuedConnection, &serverPort);
    }
    ~StreamServer()
    {
        // Back to this thread, so that the listener is destroyed where it lives.
        QMetaObject::invokeMethod(
            &listener, [this] { listener.moveToThread(QCoreApplication::instance()->thread()); },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    StreamServer(const StreamServer &) = delete;
    StreamServer &operator=(const StreamServer &) = delete;

    quint16 port() const { return serverPort; }

private:
    class Listener : public QObject
    {
    public:
        explicit Listener(QByteArray bytes)
            : bytes(std::move(bytes))
        {
        }
        quint16 listen()
        {
            server.listen(QHostAddress::LocalHost, 0);
            connect(&server, &QTcpServer::newConnection, this, [this] {
                QTcpSocket *client = server.nextPendingConnection();
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                connect(client, &QTcpSocket::readyRead, client, [client] { client->readAll(); });
                client->write(bytes);
            });
            return server.serverPort();
        }

    private:
        QTcpServer server { this }; // a child, so that it moves to the server thread too
        const QByteArray bytes;
    };

    QThread thread;
    Listener listener;
    quint16 serverPort = 0;
};

#endif
