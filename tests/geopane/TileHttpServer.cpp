/*
 * A test HTTP server on localhost that serves generated tiles. Bytes are buffered per socket, and
 * request heads are split at each blank line. Every request is recorded and announced, then the
 * handler is asked for a TileAnswer, which is written at once or after its delay. The default
 * handler, numberedTile(), renders a PNG coloured by x and y and labelled z/x/y. alterAnswer()
 * changes the answer for one path. TileAnswer flags produce failures: closing without an answer, a
 * truncated body, an endless body. The answers counter and answered() let tests wait for replies.
 */
#include "TileHttpServer.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A request head larger than this is refused; the server reads nothing else.
constexpr int MaxRequestHead = 64 * 1024;

// Any other status gets a generic phrase; clients read only the number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 304:
        return "Not Modified";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Splitting on '\n' and trimming drops the '\r'. Header names are lowercased, and lines without a
// colon, or starting with one, are skipped.
ReceivedRequest parseHead(const QByteArray &head)
{
    ReceivedRequest request;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    return request;
}

} // namespace

TileHttpServer::TileHttpServer(QObject *parent)
    : QObject(parent)
    , handler(&TileHttpServer::numberedTile)
{
    connect(&server, &QTcpServer::newConnection, this, &TileHttpServer::acceptConnections);
}

bool TileHttpServer::listen()
{
    // Port 0 lets the system choose a free port, which port() then reports.
    return server.listen(QHostAddress::LocalHost, 0);
}

quint16 TileHttpServer::port() const
{
    return server.serverPort();
}

QString TileHttpServer::urlTemplate() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port()) + QStringLiteral("%1/%2/%3.png");
}

void TileHttpServer::setHandler(Handler newHandler)
{
    handler = std::move(newHandler);
}

// Replaces any handler set before. Only an exactly equal path, such as tilePath(3, 1, 2) =
// "/3/1/2.png", gets the changed answer; every other path gets numberedTile().
void TileHttpServer::alterAnswer(const QByteArray &path, std::function<void(TileAnswer &)> change)
{
    handler = [path, change](const ReceivedRequest &request) {
        TileAnswer reply = numberedTile(request);
        if (request.path == path)
            change(reply);
        return reply;
    };
}

QByteArray TileHttpServer::tilePath(int z, int x, int y)
{
    return QStringLiteral("/%1/%2/%3.png").arg(z).arg(x).arg(y).toLatin1();
}

QList<ReceivedRequest> TileHttpServer::requests() const
{
    return received;
}

int TileHttpServer::requestCount(const QByteArray &path) const
{
    int count = 0;
    for (const ReceivedRequest &request : received)
        count += request.path == path ? 1 : 0;
    return count;
}

int TileHttpServer::answeredCount() const
{
    return answers;
}

QColor TileHttpServer::tileColour(int x, int y)
{
    // Colours repeat every 8 tiles. x 9 gives column 1 and green 85, and x -1 becomes uint
    // 4294967295, column 7 and green 235.
    const uint column = uint(x) % 8u;
    const uint row = uint(y) % 8u;
    return QColor(0, int(60 + column * 25), int(60 + row * 25));
}

QByteArray TileHttpServer::tilePng(int z, int x, int y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(tileColour(x, y));
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        // The painter is scoped so that it ends on the image before the image is saved.
        painter.drawText(QRect(0, 0, 256, 40), Qt::AlignCenter, QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

bool TileHttpServer::parseTilePath(const QByteArray &path, int *z, int *x, int *y)
{
    // "/3/1/2.png" splits into "", "3", "1" and "2.png", hence four parts.
    const QList<QByteArray> parts = path.split('/');
    if (parts.size() != 4)
        return false;
    bool okZ = false;
    bool okX = false;
    bool okY = false;
    *z = parts.at(1).toInt(&okZ);
    *x = parts.at(2).toInt(&okX);
    *y = parts.at(3).left(parts.at(3).indexOf('.')).toInt(&okY);
    return okZ && okX && okY;
}

TileAnswer TileHttpServer::numberedTile(const ReceivedRequest &request)
{
    TileAnswer reply;
    int z = 0;
    int x = 0;
    int y = 0;
    if (!parseTilePath(request.path, &z, &x, &y)) {
        // An unparseable path gets 404 with an empty body.
        reply.status = 404;
        return reply;
    }
    reply.body = tilePng(z, x, y);
    return reply;
}

void TileHttpServer::acceptConnections()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        // Parented to the server, so open sockets go with it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void TileHttpServer::readRequests(QTcpSocket *socket)
{
    // Each complete head is taken out in order, and the rest waits for more bytes. Bytes after a
    // head are read as the start of the next head.
    QByteArray buffer = buffers.value(socket) + socket->readAll();
    QList<ReceivedRequest> complete;
    for (int end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
        complete.append(parseHead(buffer.left(end)));
        buffer.remove(0, end + 4);
    }
    if (buffer.size() > MaxRequestHead) {
        buffers.remove(socket);
        socket->abort();
        return;
    }
    buffers.insert(socket, buffer);
    // Answering may close the socket, so only a guarded pointer is used on.
    QPointer<QTcpSocket> guarded(socket);
    for (const ReceivedRequest &request : qAsConst(complete)) {
        if (guarded)
            answer(guarded, request);
    }
}

void TileHttpServer::answer(QTcpSocket *socket, const ReceivedRequest &request)
{
    received.append(request);
    emit requestReceived(request.path);
    const TileAnswer reply = handler(request);
    // A delay of zero or less answers at once.
    if (reply.delayMs <= 0) {
        send(socket, request.path, reply);
        return;
    }
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(reply.delayMs, this, [this, guarded, path = request.path, reply] {
        if (guarded) {
            send(guarded, path, reply);
            return;
        }
        // The client gave up; the answer is due all the same.
        ++answers;
        emit answered(path);
    });
}

void TileHttpServer::send(QTcpSocket *socket, const QByteArray &path, const TileAnswer &reply)
{
    // Every answer counts, including closes without a reply and truncated ones.
    ++answers;
    if (reply.closeWithoutAnswer) {
        socket->disconnectFromHost();
        emit answered(path);
        return;
    }
    if (reply.endlessBody) {
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        // Headers first, then further chunks each time bytes are written, until streamEndlessly()
        // stops.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { streamEndlessly(socket); });
        streamEndlessly(socket);
        emit answered(path);
        return;
    }
    QByteArray message = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    // A 304 carries neither Content-Length nor a body.
    if (reply.status != 304)
        message += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &header : reply.headers)
        message += header.first + ": " + header.second + "\r\n";
    message += "Connection: keep-alive\r\n\r\n";
    if (reply.status != 304)
        message += reply.body;
    if (reply.bodyBytesBeforeClose >= 0) {
        // Keeps only the first bodyBytesBeforeClose body bytes. With a 1000-byte body and 100, 900
        // bytes are chopped, so the client sees a Content-Length of 1000, gets 100 bytes, and then
        // the connection closes. A value above the body size chops nothing.
        message.chop(qMax(0, reply.body.size() - reply.bodyBytesBeforeClose));
        socket->write(message);
        socket->disconnectFromHost();
        emit answered(path);
        return;
    }
    socket->write(message);
    emit answered(path);
}

void TileHttpServer::streamEndlessly(QTcpSocket *socket)
{
    static const QByteArray chunk(1024 * 1024, 'z');
    // A new chunk is written only once the previous one is flushed, so at most one chunk waits in
    // the socket. Writing stops at MaxEndlessBytes.
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0
        || endlessBytesSent >= MaxEndlessBytes)
        return;
    endlessBytesSent += socket->write(chunk);
}
