#ifndef WORKSTATION_DEMOTILESERVER_H
#define WORKSTATION_DEMOTILESERVER_H

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;
class StreetMapRenderer;

// A small HTTP/1.1 tile server on 127.0.0.1 for the demo city. It renders
// each tile on first demand, keeps it, and answers with ETag and
// Last-Modified, so that a map view's cache revalidates its tiles (304 Not
// Modified) instead of downloading them again.
class DemoTileServer : public QObject
{
    Q_OBJECT

public:
    // Serves the tiles of \a renderer at the levels \a zoomMin to \a zoomMax;
    // \a lastModified is the time the tiles last changed.
    DemoTileServer(const StreetMapRenderer &renderer, int zoomMin, int zoomMax, const QDateTime &lastModified,
                   QObject *parent = nullptr);

    // Listens on 127.0.0.1 at a port the system picks; false when it cannot.
    bool listen();
    quint16 port() const;
    // The url of the tiles, with %1 for the level, %2 for the column and %3 for the row.
    QString urlTemplate() const;
    // How many requests were answered with the HTTP \a status so far.
    int answerCount(int status) const { return m_answerCounts.value(status); }

private:
    struct Tile
    {
        QByteArray png;
        QByteArray etag;
    };
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray etag;
        bool headOnly = false;
    };

    void acceptConnections();
    void readRequests(QTcpSocket *socket);
    Answer answerFor(const QByteArray &head) const;
    Answer tileAnswer(int z, int x, int y, const QHash<QByteArray, QByteArray> &headers) const;
    bool isUnchanged(const Tile &tile, const QHash<QByteArray, QByteArray> &headers) const;
    const Tile *tile(int z, int x, int y) const;
    void send(QTcpSocket *socket, const Answer &answer, bool keepAlive);

    const StreetMapRenderer &m_renderer;
    const int m_zoomMin;
    const int m_zoomMax;
    const QDateTime m_lastModified;
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<int, int> m_answerCounts;
    mutable QCache<quint64, Tile> m_tiles;
};

#endif
