/*
 * Serves PNG tiles over HTTP/1.1 from a QTcpServer on localhost at a port the system picks. Each
 * connection's bytes gather in a buffer of their own; readRequests cuts out every complete request
 * head, answerFor checks its request line and path, and tileAnswer checks the level and range,
 * takes the tile from a QCache, rendering and hashing it on a miss, and compares it with the
 * client's conditional headers. send writes the status line, validators and body, and closes the
 * connection after any error or a client's "Connection: close". Answers are counted by status for
 * answerCount.
 */
#include "DemoTileServer.h"

#include "StreetMapRenderer.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTcpSocket>

namespace {

// A request head longer than this is refused and the connection closed.
constexpr int MaxRequestHeadBytes = 16 * 1024;
// Rendered tiles kept in memory.
constexpr int CachedTileCount = 2048;

// Bodies are never read, so whatever follows this blank line is taken as the next request head.
const QByteArray HeadEnd = QByteArrayLiteral("\r\n\r\n");

QByteArray httpDate(const QDateTime &time)
{
    // The C locale keeps day and month names in English whatever the system locale.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

QDateTime parseHttpDate(const QByteArray &text)
{
    QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()),
                                              QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    // The text names GMT as a literal rather than a zone, so the parsed time is declared UTC; a
    // text in another format stays invalid.
    time.setTimeSpec(Qt::UTC);
    return time;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return QByteArrayLiteral("OK");
    case 304: return QByteArrayLiteral("Not Modified");
    case 400: return QByteArrayLiteral("Bad Request");
    case 404: return QByteArrayLiteral("Not Found");
    case 405: return QByteArrayLiteral("Method Not Allowed");
    case 431: return QByteArrayLiteral("Request Header Fields Too Large");
    // Any other status gets a generic phrase.
    default: return QByteArrayLiteral("Error");
    }
}

QHash<QByteArray, QByteArray> headerFields(const QList<QByteArray> &lines)
{
    QHash<QByteArray, QByteArray> fields;
    // Starts at 1 to skip the request line; names are lower-cased for lookup, lines without a
    // colon or starting with one are skipped, and a repeated name keeps its last value.
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            fields.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    return fields;
}

} // namespace

DemoTileServer::DemoTileServer(const StreetMapRenderer &renderer, int zoomMin, int zoomMax,
                               const QDateTime &lastModified, QObject *parent)
    : QObject(parent)
    , m_renderer(renderer)
    , m_zoomMin(zoomMin)
    , m_zoomMax(zoomMax)
    // HTTP dates have whole seconds; comparisons with If-Modified-Since need the same.
    , m_lastModified(QDateTime::fromSecsSinceEpoch(lastModified.toSecsSinceEpoch(), Qt::UTC))
    , m_tiles(CachedTileCount)
{
    connect(&m_server, &QTcpServer::newConnection, this, &DemoTileServer::acceptConnections);
}

bool DemoTileServer::listen()
{
    // Port 0 lets the system choose; port() reports the one it took.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 DemoTileServer::port() const
{
    return m_server.serverPort();
}

QString DemoTileServer::urlTemplate() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port()) + QStringLiteral("%1/%2/%3.png");
}

void DemoTileServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // A closed socket deletes itself, and its destruction drops its buffer.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
    }
}

void DemoTileServer::readRequests(QTcpSocket *socket)
{
    // A connection being closed after a refused request gets no more answers.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        // Drained and dropped, so the bytes do not pile up unread.
        socket->readAll();
        return;
    }
    // A new socket gets an empty buffer here.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    int end;
    while ((end = buffer.indexOf(HeadEnd)) >= 0) {
        const QByteArray head = buffer.left(end);
        buffer.remove(0, end + HeadEnd.size());
        const Answer answer = answerFor(head);
        // The connection stays open unless the client asked to close, found by a substring search
        // of the lower-cased head, or the status is 400 or above.
        const bool keepAlive = !head.toLower().contains("connection: close") && answer.status < 400;
        send(socket, answer, keepAlive);
        ++m_answerCounts[answer.status];
        // The rest of the buffer is left; the socket is disconnecting, so later reads are
        // discarded by the state check above.
        if (!keepAlive)
            return;
    }
    // Checked only after all complete heads are removed, so only an unfinished head over the limit
    // gets 431 and a closed connection.
    if (buffer.size() > MaxRequestHeadBytes) {
        buffer.clear();
        Answer tooLarge;
        tooLarge.status = 431;
        send(socket, tooLarge, false);
    }
}

DemoTileServer::Answer DemoTileServer::answerFor(const QByteArray &head) const
{
    const QList<QByteArray> lines = head.split('\n');
    // trimmed drops the trailing "\r"; single spaces must give exactly three parts, e.g. "GET
    // /12/2048/1361.png HTTP/1.1".
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    Answer answer;
    if (requestLine.size() != 3) {
        answer.status = 400;
        return answer;
    }
    const QByteArray method = requestLine.at(0);
    if (method != "GET" && method != "HEAD") {
        answer.status = 405;
        return answer;
    }
    // At most two and nine digits keep the numbers within int; a query string or other path gives
    // 404.
    static const QRegularExpression tilePath(QStringLiteral("^/(\\d{1,2})/(\\d{1,9})/(\\d{1,9})\\.png$"));
    const QRegularExpressionMatch match = tilePath.match(QString::fromLatin1(requestLine.at(1)));
    if (!match.hasMatch()) {
        answer.status = 404;
        return answer;
    }
    answer = tileAnswer(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), headerFields(lines));
    answer.headOnly = method == "HEAD";
    return answer;
}

DemoTileServer::Answer DemoTileServer::tileAnswer(int z, int x, int y, const QHash<QByteArray, QByteArray> &headers) const
{
    Answer answer;
    // The level is checked first, so the shift only runs for levels in range; e.g. at level 3, x
    // and y may be 0 to 7.
    if (z < m_zoomMin || z > m_zoomMax || x >= (1 << z) || y >= (1 << z)) {
        answer.status = 404;
        return answer;
    }
    const Tile *found = tile(z, x, y);
    answer.etag = found->etag;
    // A 304 carries the ETag but no body.
    if (isUnchanged(*found, headers))
        answer.status = 304;
    else
        answer.body = found->png;
    return answer;
}

bool DemoTileServer::isUnchanged(const Tile &tile, const QHash<QByteArray, QByteArray> &headers) const
{
    // If-None-Match wins over If-Modified-Since when a client sends both.
    if (headers.contains("if-none-match")) {
        const QByteArray wanted = headers.value("if-none-match");
        // "*" matches any tile; otherwise the tag need only appear somewhere in the header, so a
        // list of tags works.
        return wanted == "*" || wanted.contains(tile.etag);
    }
    if (headers.contains("if-modified-since")) {
        const QDateTime since = parseHttpDate(headers.value("if-modified-since"));
        // Unchanged when the tiles last changed no later than the client's date; whole seconds let
        // an equal time match.
        return since.isValid() && m_lastModified <= since;
    }
    return false;
}

const DemoTileServer::Tile *DemoTileServer::tile(int z, int x, int y) const
{
    // y fills the low 29 bits, x the next 29 and z the top; e.g. z 1, x 1, y 0 gives (1 << 58) |
    // (1 << 29).
    const quint64 key = (quint64(z) << 58) | (quint64(x) << 29) | quint64(y);
    if (const Tile *cached = m_tiles.object(key))
        return cached;
    auto rendered = new Tile;
    // A miss renders the tile; the cache is mutable, so this const method can still store it.
    rendered->png = m_renderer.tilePng(z, x, y);
    // The tag is the first 20 hex digits of the PNG's MD5 in quotes, so the same image always gets
    // the same tag.
    rendered->etag = '"' + QCryptographicHash::hash(rendered->png, QCryptographicHash::Md5).toHex().left(20) + '"';
    m_tiles.insert(key, rendered);
    return rendered;
}

void DemoTileServer::send(QTcpSocket *socket, const Answer &answer, bool keepAlive)
{
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    // Only tile answers carry an ETag, so errors get no validators.
    if (!answer.etag.isEmpty()) {
        reply += "ETag: " + answer.etag + "\r\n";
        reply += "Last-Modified: " + httpDate(m_lastModified) + "\r\n";
        reply += "Cache-Control: no-cache\r\n";
    }
    if (answer.status == 200)
        reply += "Content-Type: image/png\r\n";
    if (answer.status != 304)
        reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    reply += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!answer.headOnly)
        reply += answer.body;
    socket->write(reply);
    if (!keepAlive)
        socket->disconnectFromHost();
}
