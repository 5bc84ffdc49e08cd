#ifndef GEOPANE_TESTS_TILEHTTPSERVER_H
#define GEOPANE_TESTS_TILEHTTPSERVER_H

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

/*! One request as the server received it; header names in lower case. */
struct ReceivedRequest
{
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;
};

/*! What the server sends back for one request. */
struct TileAnswer
{
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    bool closeWithoutAnswer = false;
    bool endlessBody = false; //!< no length, data until the client goes (at most MaxEndlessBytes)
    int bodyBytesBeforeClose = -1; //!< 0 or more: the head and only this many body bytes, then the server closes
};

/*!
    A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port for the tile
    tests. By default it answers /z/x/y.png with a numbered tile picture in a
    colour of its own (see tileColour()); a handler can answer otherwise.
*/
class TileHttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<TileAnswer(const ReceivedRequest &)>;
    /*! An endless body stops here, so that a client that never gives up cannot exhaust memory. */
    static constexpr qint64 MaxEndlessBytes = 256 * 1024 * 1024;

    explicit TileHttpServer(QObject *parent = nullptr);

    bool listen();
    quint16 port() const;
    /*! Returns the url template of the server's tiles: .../%1/%2/%3.png. */
    QString urlTemplate() const;
    void setHandler(Handler handler);
    /*! Answers with numbered tiles, the one at \a path changed by \a change. */
    void alterAnswer(const QByteArray &path, std::function<void(TileAnswer &)> change);

    QList<ReceivedRequest> requests() const;
    int requestCount(const QByteArray &path) const;
    int answeredCount() const;

    /*! The colour of tile (x, y); its red channel is always 0. */
    static QColor tileColour(int x, int y);
    /*! A PNG of tile (z, x, y): tileColour() with the tile's numbers in black. */
    static QByteArray tilePng(int z, int x, int y);
    /*! The default answer: a tile picture for /z/x/y.png, 404 otherwise. */
    static TileAnswer numberedTile(const ReceivedRequest &request);
    /*! Returns the path of tile (z, x, y): /z/x/y.png. */
    static QByteArray tilePath(int z, int x, int y);
    /*! Parses /z/x/y.ext into z, x, y; false if the path is not of that form. */
    static bool parseTilePath(const QByteArray &path, int *z, int *x, int *y);

Q_SIGNALS:
    void requestReceived(const QByteArray &path);
    void answered(const QByteArray &path);

private:
    void acceptConnections();
    void readRequests(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const ReceivedRequest &request);
    void send(QTcpSocket *socket, const QByteArray &path, const TileAnswer &reply);
    void streamEndlessly(QTcpSocket *socket);

    QTcpServer server;
    Handler handler;
    QHash<QTcpSocket *, QByteArray> buffers;
    QList<ReceivedRequest> received;
    int answers = 0;
    qint64 endlessBytesSent = 0;

public:
    /*! Returns how much an endless body sent before the client went. */
    qint64 endlessBytes() const { return endlessBytesSent; }
};

#endif
