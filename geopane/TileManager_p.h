#ifndef GEOPANE_TILEMANAGER_P_H
#define GEOPANE_TILEMANAGER_P_H

#include "TileMath_p.h"

#include <geopane/geopane_export.h>

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <atomic>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

/*!
    \internal
    Downloads map tiles into a per-server disk cache and revalidates them.

    The manager lives in a worker thread of its own, which it starts in its
    constructor and joins in its destructor; its slots are reached through
    queued connections. The view never decodes network data: it reads every
    picture back from the cache through loadTile(), which, like the other
    const accessors, may be called from the GUI thread.
*/
class GEOPANE_EXPORT TileManager : public QObject
{
    Q_OBJECT

public:
    /*! How tiles of the current server are addressed. */
    enum Mode {
        Plain = 0, //!< a url template filled with level, column and row
        MetadataPending = 1, //!< Bing Maps metadata requested
        LogoPending = 2, //!< Bing Maps logo requested
        BingReady = 3, //!< Bing Maps template known, quadkey addressing
        BingFailed = 4 //!< last metadata exchange failed, a retry is armed
    };
    Q_ENUM(Mode)

    /*! Error code of tileReady() for an empty answer to a tile without a cached picture. */
    static constexpr int EmptyAnswerError = 403;
    /*! Largest answer read from a server; a longer one is cut off as failed. */
    static constexpr qint64 MaxAnswerBytes = 16 * 1024 * 1024;
    /*! Delay before a failed Bing Maps metadata exchange is tried again. */
    static constexpr int DefaultRetryInterval = 10000;
    /*! Longest tile url built from a Bing Maps template; a longer one is refused. */
    static constexpr int MaxUrlLength = 64 * 1024;

    /*! What one Bing Maps metadata answer yields. */
    struct BingMetadata
    {
        QString errorText; //!< the first check that failed; empty if none did
        QString urlTemplate; //!< set once the template and its subdomains passed
        QStringList subdomains; //!< read only for a template with "{subdomain}"
        int zoomMin = 0;
        int zoomMax = 0;
        QString logoUrl;
    };

    /*! \internal Reads one metadata answer; apart from the manager for the fuzzer and tests. */
    static BingMetadata parseBingMetadata(const QByteArray &body);
    /*!
        \internal Returns the url of tile (\a z, \a x, \a y) from a Bing Maps
        \a url_template, or an empty string if it would exceed MaxUrlLength.
    */
    static QString bingTileUrl(const QString &url_template, const QStringList &subdomains, int z, int x, int y);

    TileManager();
    ~TileManager() override;

    /*!
        Returns the cached picture of column \a x, row \a y at level \a z, a
        "no image" picture where the server can have none, or a null picture
        when the tile is to be requested (or no server is set).
    */
    QPixmap loadTile(int x, int y, int z) const;
    /*! Returns the Bing Maps logo stored in the cache folder, or a null picture. */
    QPixmap logoPicture() const;

    /*! Returns the text of the last failed metadata exchange, or an empty string. */
    QString errorText() const;
    /*! Returns the tile url template in use. */
    QString urlTemplate() const;
    /*! Returns the addressing mode of the current server. */
    Mode mode() const;

    /*! Makes every slot and loadTile() do nothing from now on. */
    void setClosing();
    /*! Returns whether setClosing() was called. */
    bool isClosing() const;

    /*! Sets the delay before a failed metadata exchange is retried (shortened by tests). */
    void setRetryInterval(int milliseconds);
    /*! Returns the number of tile requests in flight (manager thread only). */
    int pendingRequestCount() const;

Q_SIGNALS:
    /*!
        The file of tile \a pt at level \a z was written (\a error 0), or its
        download failed with the QNetworkReply::NetworkError \a error, or
        EmptyAnswerError.
    */
    void tileReady(QPoint pt, int z, int error);
    /*! The Bing Maps logo was written to the cache folder. */
    void logoReady();
    /*! The server changed: every picture shown is stale. */
    void allTilesChanged();

public Q_SLOTS:
    /*! Requests tile \a pt at level \a z unconditionally. */
    void downloadTile(int z, QPoint pt);
    /*! Requests tile \a pt at level \a z, conditionally if a validator is stored. */
    void checkTile(int z, QPoint pt);
    /*! Cancels every tile request in flight. */
    void clearAll();
    /*! Cancels the tile request in flight for position \a pt. */
    void clearOne(QPoint pt);
    /*!
        Switches to a new server: \a url_template (for Bing Maps, \a bing, the
        metadata request), cached below \a base_dir with the file extension
        \a tile_ext ("png" if empty).
    */
    void tileServerChanged(QString url_template, bool bing, QString base_dir, QString tile_ext);

private Q_SLOTS:
    void tileServerReply(QNetworkReply *reply);
    void startBingExchange();

private:
    struct TileAddress
    {
        int x;
        int y;
        int z;
        bool operator==(const TileAddress &other) const { return x == other.x && y == other.y && z == other.z; }
    };

    // What the GUI thread reads; guarded by configMutex.
    struct Configuration
    {
        QDir cacheDir;
        bool noCacheDir = true;
        QString urlTemplate;
        QString ext = QStringLiteral("png");
        Mode mode = Plain;
        int zoomMin = 1;
        int zoomMax = 21;
        QString errorText;
    };

    Configuration configuration() const;
    void setMode(Mode mode);
    void setErrorText(const QString &text);

    QNetworkReply *get(const QNetworkRequest &request);
    void requestTile(int z, int x, int y, bool check);
    void enqueueWhileExchanging(const TileAddress &address, bool check);
    QString tileUrl(const Configuration &config, int z, int x, int y) const;
    QNetworkReply *takePendingReply(QNetworkReply *reply);
    void cancel(QNetworkReply *reply);
    void handleTileReply(QNetworkReply *reply);

    void sendMetadataRequest();
    void handleMetadataReply(QNetworkReply *reply);
    QString readMetadata(const QByteArray &body);
    void handleLogoReply(QNetworkReply *reply);
    void replayWaitingRequests();
    void failBingExchange(const QString &text);
    void cancelExchange();
    void createNetwork();
    void releaseNetwork();

    QThread thread;
    QNetworkAccessManager *network = nullptr;
    QTimer *retryTimer = nullptr;
    QHash<QPoint, QNetworkReply *> pendingReplies;
    QVector<TileAddress> waitingDownloads;
    QVector<TileAddress> waitingChecks;
    QNetworkReply *metadataReply = nullptr;
    QNetworkReply *logoReply = nullptr;
    QString metadataUrl;
    QStringList subdomains;
    std::atomic<bool> closing { false };
    mutable QMutex configMutex;
    Configuration config;
    QPixmap noImagePicture;
};

#endif
