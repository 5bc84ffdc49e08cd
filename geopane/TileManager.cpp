#include "TileManager_p.h"

#include "TileMath_p.h"
#include "TilePictures_p.h"

#include <common/RepeatedJsonKeys.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSet>
#include <QUrl>
#include <QVariantMap>

#include <utility>

#ifdef Q_OS_UNIX
#include <cstdio>
#endif

namespace {

constexpr int LevelAttribute = QNetworkRequest::User + 1;
constexpr int ColumnAttribute = QNetworkRequest::User + 2;
constexpr int RowAttribute = QNetworkRequest::User + 3;
constexpr int NotModified = 304;

QString tilePath(int z, int x, int y, const QString &suffix)
{
    return QStringLiteral("%1/%2/%3.").arg(z).arg(x).arg(y) + suffix;
}

QString tileFolder(int z, int x)
{
    return QStringLiteral("%1/%2").arg(z).arg(x);
}

// Written to a temporary file beside the target and renamed over it, so that
// a reader (the GUI thread's loadTile) or a crash never sees half a file.
// There is no sync to disk: a tile that a power loss leaves broken does not
// decode and is downloaded again, and a sync per tile would slow filling a
// large view severalfold.
bool writeAtomically(const QString &path, const QByteArray &content)
{
#ifdef Q_OS_UNIX
    // One writer per process and thread at a time, so this name is its own.
    const QString temporary = path
        + QStringLiteral(".%1-%2.part")
              .arg(QCoreApplication::applicationPid())
              .arg(quintptr(QThread::currentThreadId()), 0, 16);
    QFile file(temporary);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size()
        && file.flush();
    file.close();
    if (written && ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    QFile::remove(temporary);
    return false;
#else
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    return file.commit();
#endif
}

// Read past QPixmap's own file cache: it tells versions apart by size and
// modification second only, so a tile rewritten within a second could come
// back stale. The reader's image also becomes the pixmap without a copy.
QPixmap readPicture(const QString &path)
{
    QImageReader reader(path);
    return QPixmap::fromImageReader(&reader);
}

QByteArray validatorHeader(TileManager::Mode mode)
{
    return mode == TileManager::BingReady ? QByteArrayLiteral("last-modified") : QByteArrayLiteral("etag");
}

bool isConditional(const QNetworkRequest &request)
{
    return request.hasRawHeader(QByteArrayLiteral("If-None-Match"))
        || request.hasRawHeader(QByteArrayLiteral("If-Modified-Since"));
}

bool isExchanging(TileManager::Mode mode)
{
    return mode == TileManager::MetadataPending || mode == TileManager::LogoPending;
}

// Replaces every \a placeholder in \a url by \a value, unless the result
// would be longer than TileManager::MaxUrlLength.
bool substitute(QString &url, const QString &placeholder, const QString &value)
{
    const qint64 length = url.size() + qint64(url.count(placeholder)) * (value.size() - placeholder.size());
    if (length > TileManager::MaxUrlLength)
        return false;
    url.replace(placeholder, value);
    return true;
}


// Reads the metadata answer in the order of its checks; returns the error
// text of the first one that fails.
QString readBingMetadata(const QByteArray &body, TileManager::BingMetadata *result)
{
    if (RepeatedJsonKeys::hasRepeatedKeys(body))
        return TileManager::tr("Repeated keys in bing info");
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return parseError.errorString();
    const QVariantMap metadata = document.toVariant().toMap();
    const QString code = metadata.value(QStringLiteral("authenticationResultCode")).toString();
    if (code.isEmpty())
        return TileManager::tr("No 'authenticationResultCode' in result");
    if (code != QLatin1String("ValidCredentials"))
        return code;
    const QVariantList resourceSets = metadata.value(QStringLiteral("resourceSets")).toList();
    if (resourceSets.isEmpty())
        return TileManager::tr("bing return empty resource set");
    const QVariantList resources = resourceSets.first().toMap().value(QStringLiteral("resources")).toList();
    if (resources.isEmpty())
        return TileManager::tr("bing not return any resouces");
    const QVariantMap resource = resources.first().toMap();
    const QString imageUrl = resource.value(QStringLiteral("imageUrl")).toString();
    if (imageUrl.isEmpty())
        return TileManager::tr("No image url in bing info");
    if (imageUrl.contains(QLatin1String("{subdomain}"))) {
        result->subdomains = resource.value(QStringLiteral("imageUrlSubdomains")).toStringList();
        if (result->subdomains.isEmpty())
            return TileManager::tr("No subdomains for image url in bing info");
    }
    result->urlTemplate = imageUrl;
    result->zoomMin = resource.value(QStringLiteral("zoomMin")).toInt();
    result->zoomMax = resource.value(QStringLiteral("zoomMax")).toInt();
    result->logoUrl = metadata.value(QStringLiteral("brandLogoUri")).toString();
    if (result->logoUrl.isEmpty())
        return TileManager::tr("No bing logo url");
    return QString();
}

} // namespace

TileManager::TileManager()
{
    qRegisterMetaType<QNetworkReply *>("QNetworkReply*");
    retryTimer = new QTimer(this);
    retryTimer->setSingleShot(true);
    retryTimer->setInterval(DefaultRetryInterval);
    connect(retryTimer, &QTimer::timeout, this, &TileManager::startBingExchange);
    // The network manager and its replies belong to the worker thread: made
    // there before its first event, so that whatever the network manager sets
    // up for itself lives there too, and torn down there as its last act.
    connect(&thread, &QThread::started, this, &TileManager::createNetwork, Qt::DirectConnection);
    connect(&thread, &QThread::finished, this, &TileManager::releaseNetwork, Qt::DirectConnection);
    moveToThread(&thread);
    thread.start(QThread::InheritPriority);
    noImagePicture = TilePictures::framedText(tr("No image for this zoom"), Qt::black);
}

TileManager::~TileManager()
{
    setClosing();
    thread.quit();
    // The worker only runs its event loop and never blocks, so it ends
    // promptly; it is joined rather than terminated, which could leave a
    // half-written file or a held lock behind.
    thread.wait();
}

void TileManager::createNetwork()
{
    network = new QNetworkAccessManager(this);
    connect(network, &QNetworkAccessManager::finished, this, &TileManager::tileServerReply);
}

void TileManager::releaseNetwork()
{
    retryTimer->stop();
    pendingReplies.clear();
    metadataReply = nullptr;
    logoReply = nullptr;
    delete network;
    network = nullptr;
}

void TileManager::setClosing()
{
    closing = true;
}

bool TileManager::isClosing() const
{
    return closing;
}

void TileManager::setRetryInterval(int milliseconds)
{
    QMetaObject::invokeMethod(retryTimer, [this, milliseconds] { retryTimer->setInterval(milliseconds); });
}

int TileManager::pendingRequestCount() const
{
    return pendingReplies.size();
}

TileManager::Configuration TileManager::configuration() const
{
    QMutexLocker locker(&configMutex);
    return config;
}

QString TileManager::errorText() const
{
    QMutexLocker locker(&configMutex);
    return config.errorText;
}

QString TileManager::urlTemplate() const
{
    QMutexLocker locker(&configMutex);
    return config.urlTemplate;
}

TileManager::Mode TileManager::mode() const
{
    QMutexLocker locker(&configMutex);
    return config.mode;
}

void TileManager::setMode(Mode mode)
{
    QMutexLocker locker(&configMutex);
    config.mode = mode;
}

void TileManager::setErrorText(const QString &text)
{
    QMutexLocker locker(&configMutex);
    config.errorText = text;
}

QPixmap TileManager::loadTile(int x, int y, int z) const
{
    if (closing)
        return QPixmap();
    const Configuration current = configuration();
    if (current.noCacheDir)
        return QPixmap();
    if (current.mode == BingReady && (z < current.zoomMin || z > current.zoomMax))
        return noImagePicture;
    if (!current.cacheDir.exists())
        return QPixmap();
    const QString path = current.cacheDir.absoluteFilePath(tilePath(z, x, y, current.ext));
    // One look before reading: a reader would try every image suffix on a
    // missing file. The tile's folder exists whenever its file does.
    if (QFileInfo::exists(path))
        return readPicture(path);
    current.cacheDir.mkpath(tileFolder(z, x));
    return current.urlTemplate.isEmpty() ? noImagePicture : QPixmap();
}

QPixmap TileManager::logoPicture() const
{
    if (closing)
        return QPixmap();
    const Configuration current = configuration();
    if (current.noCacheDir)
        return QPixmap();
    return readPicture(current.cacheDir.absoluteFilePath(QStringLiteral("logo")));
}

void TileManager::downloadTile(int z, QPoint pt)
{
    if (!closing)
        requestTile(z, pt.x(), pt.y(), false);
}

void TileManager::checkTile(int z, QPoint pt)
{
    if (!closing)
        requestTile(z, pt.x(), pt.y(), true);
}

void TileManager::requestTile(int z, int x, int y, bool check)
{
    if (closing)
        return;
    const Configuration current = configuration();
    if (isExchanging(current.mode)) {
        enqueueWhileExchanging({ x, y, z }, check);
        return;
    }
    if (current.mode == BingFailed || current.urlTemplate.isEmpty())
        return;
    const QPoint position(x, y);
    if (QNetworkReply *pending = pendingReplies.value(position)) {
        // A download is asked for when the cached picture is unusable; a
        // conditional check in flight would only confirm the broken file.
        if (check || !isConditional(pending->request()))
            return;
        pendingReplies.remove(position);
        cancel(pending);
    }

    QNetworkRequest request(QUrl(tileUrl(current, z, x, y), QUrl::TolerantMode));
    if (check) {
        QFile validator(current.cacheDir.absoluteFilePath(tilePath(z, x, y, QStringLiteral("etag"))));
        if (validator.open(QIODevice::ReadOnly)) {
            const QByteArray header = current.mode == BingReady ? QByteArrayLiteral("If-Modified-Since")
                                                                : QByteArrayLiteral("If-None-Match");
            request.setRawHeader(header, validator.readAll());
        }
    }
    request.setAttribute(QNetworkRequest::Attribute(LevelAttribute), z);
    request.setAttribute(QNetworkRequest::Attribute(ColumnAttribute), x);
    request.setAttribute(QNetworkRequest::Attribute(RowAttribute), y);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), QByteArrayLiteral("GeoPane1"));
    pendingReplies.insert(position, get(request));
}

// Answers are read whole into memory; a server that sends without end must
// not make the process grow without end. The cut-off answer fails as
// cancelled.
QNetworkReply *TileManager::get(const QNetworkRequest &request)
{
    QNetworkReply *reply = network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > MaxAnswerBytes || total > MaxAnswerBytes)
            reply->abort();
    });
    return reply;
}

void TileManager::enqueueWhileExchanging(const TileAddress &address, bool check)
{
    // Each position once: the view asks again for positions it scrolls back
    // to, and the lists must not grow with every scroll.
    QVector<TileAddress> &waiting = check ? waitingChecks : waitingDownloads;
    if (!waiting.contains(address))
        waiting.append(address);
}

QString TileManager::tileUrl(const Configuration &current, int z, int x, int y) const
{
    if (current.mode != BingReady) {
        return current.urlTemplate.arg(QString::number(z), QString::number(x), QString::number(y));
    }
    return bingTileUrl(current.urlTemplate, subdomains, z, x, y);
}

// The template and the subdomains come from the network: a thousand
// "{subdomain}" filled with a megabyte each must not build a gigabyte url.
// An empty url fails as a request like any other broken address.
QString TileManager::bingTileUrl(const QString &url_template, const QStringList &subdomains, int z, int x, int y)
{
    QString url = url_template;
    const bool built = (subdomains.isEmpty() || substitute(url, QStringLiteral("{subdomain}"), subdomains.first()))
        && substitute(url, QStringLiteral("{quadkey}"), TileMath::quadKey(x, y, z))
        && substitute(url, QStringLiteral("{culture}"), QStringLiteral("ru"));
    return built ? url : QString();
}

void TileManager::cancel(QNetworkReply *reply)
{
    // Callers forget the reply first: abort() may report it finished at once,
    // and a reply that nobody waits for any more is dropped unread.
    if (reply)
        reply->abort();
}

void TileManager::clearAll()
{
    if (closing)
        return;
    const QHash<QPoint, QNetworkReply *> cancelled = std::exchange(pendingReplies, {});
    for (QNetworkReply *reply : cancelled)
        cancel(reply);
}

void TileManager::clearOne(QPoint pt)
{
    if (closing)
        return;
    cancel(pendingReplies.take(pt));
}

void TileManager::tileServerChanged(QString url_template, bool bing, QString base_dir, QString tile_ext)
{
    if (closing)
        return;
    {
        QMutexLocker locker(&configMutex);
        config.ext = tile_ext.isEmpty() ? QStringLiteral("png") : tile_ext;
        config.errorText.clear();
        config.cacheDir.setPath(base_dir);
        config.noCacheDir = base_dir.isEmpty();
        config.urlTemplate = bing ? QString() : url_template;
        config.mode = Plain;
    }
    cancelExchange();
    metadataUrl = bing ? url_template : QString();
    if (!metadataUrl.isEmpty()) {
        setMode(MetadataPending);
        sendMetadataRequest();
    }
    clearAll();
    emit allTilesChanged();
}

QNetworkReply *TileManager::takePendingReply(QNetworkReply *reply)
{
    const QNetworkRequest request = reply->request();
    const QVariant z = request.attribute(QNetworkRequest::Attribute(LevelAttribute));
    const QVariant x = request.attribute(QNetworkRequest::Attribute(ColumnAttribute));
    const QVariant y = request.attribute(QNetworkRequest::Attribute(RowAttribute));
    if (z.userType() != QMetaType::Int || x.userType() != QMetaType::Int || y.userType() != QMetaType::Int)
        return nullptr;
    // Only the reply still waited for at its position counts; a cancelled
    // one has already been forgotten.
    const QPoint position(x.toInt(), y.toInt());
    if (pendingReplies.value(position) != reply)
        return nullptr;
    pendingReplies.remove(position);
    return reply;
}

void TileManager::tileServerReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (closing)
        return;
    if (reply == metadataReply) {
        metadataReply = nullptr;
        handleMetadataReply(reply);
    } else if (reply == logoReply) {
        logoReply = nullptr;
        handleLogoReply(reply);
    } else if (takePendingReply(reply) && mode() != BingFailed) {
        handleTileReply(reply);
    }
}

void TileManager::handleTileReply(QNetworkReply *reply)
{
    const QNetworkRequest request = reply->request();
    const int z = request.attribute(QNetworkRequest::Attribute(LevelAttribute)).toInt();
    const QPoint position(request.attribute(QNetworkRequest::Attribute(ColumnAttribute)).toInt(),
        request.attribute(QNetworkRequest::Attribute(RowAttribute)).toInt());
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == NotModified)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        emit tileReady(position, z, reply->error());
        return;
    }
    if (reply->bytesAvailable() > MaxAnswerBytes) {
        emit tileReady(position, z, QNetworkReply::OperationCanceledError);
        return;
    }
    const Configuration current = configuration();
    current.cacheDir.mkpath(tileFolder(z, position.x()));
    const QString path = current.cacheDir.absoluteFilePath(tilePath(z, position.x(), position.y(), current.ext));
    const QByteArray body = reply->readAll();
    if (body.isEmpty()) {
        // An empty answer keeps a good cached picture; without one it is a failure.
        if (QFileInfo(path).size() == 0)
            emit tileReady(position, z, EmptyAnswerError);
        return;
    }
    if (!writeAtomically(path, body))
        return;
    const QByteArray header = validatorHeader(current.mode);
    if (reply->hasRawHeader(header)) {
        writeAtomically(
            current.cacheDir.absoluteFilePath(tilePath(z, position.x(), position.y(), QStringLiteral("etag"))),
            reply->rawHeader(header));
    }
    emit tileReady(position, z, 0);
}

void TileManager::startBingExchange()
{
    if (closing || metadataUrl.isEmpty())
        return;
    cancelExchange();
    setMode(MetadataPending);
    sendMetadataRequest();
}

void TileManager::sendMetadataRequest()
{
    metadataReply = get(QNetworkRequest(QUrl(metadataUrl, QUrl::TolerantMode)));
}

void TileManager::cancelExchange()
{
    cancel(std::exchange(metadataReply, nullptr));
    cancel(std::exchange(logoReply, nullptr));
}

void TileManager::handleMetadataReply(QNetworkReply *reply)
{
    const QString failure = readMetadata(reply->readAll());
    if (!failure.isEmpty())
        failBingExchange(failure);
}

TileManager::BingMetadata TileManager::parseBingMetadata(const QByteArray &body)
{
    BingMetadata result;
    result.errorText = readBingMetadata(body, &result);
    return result;
}

// Takes the template of the metadata answer into the configuration, also when
// a later check fails, and asks for the logo; returns the error text of the
// first check that fails.
QString TileManager::readMetadata(const QByteArray &body)
{
    const BingMetadata metadata = parseBingMetadata(body);
    if (!metadata.urlTemplate.isEmpty()) {
        subdomains = metadata.subdomains;
        QMutexLocker locker(&configMutex);
        config.urlTemplate = metadata.urlTemplate;
        config.zoomMin = metadata.zoomMin;
        config.zoomMax = metadata.zoomMax;
    }
    if (!metadata.errorText.isEmpty())
        return metadata.errorText;
    setMode(LogoPending);
    logoReply = get(QNetworkRequest(QUrl(metadata.logoUrl, QUrl::TolerantMode)));
    return QString();
}

void TileManager::handleLogoReply(QNetworkReply *reply)
{
    if (writeAtomically(configuration().cacheDir.absoluteFilePath(QStringLiteral("logo")), reply->readAll()))
        emit logoReady();
    {
        QMutexLocker locker(&configMutex);
        config.mode = BingReady;
        // The exchange worked: an earlier failure no longer stands in for tiles.
        config.errorText.clear();
    }
    replayWaitingRequests();
}

void TileManager::replayWaitingRequests()
{
    for (const TileAddress &address : std::exchange(waitingDownloads, {}))
        requestTile(address.z, address.x, address.y, false);
    for (const TileAddress &address : std::exchange(waitingChecks, {}))
        requestTile(address.z, address.x, address.y, true);
}

void TileManager::failBingExchange(const QString &text)
{
    if (closing)
        return;
    if (mode() != BingFailed) {
        setMode(BingFailed);
        retryTimer->start();
    }
    setErrorText(text);
}
