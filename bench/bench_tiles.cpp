// Filling and repainting a full-HD map view, each next to the bare work the
// same tiles need, measured in the same run:
// - fill: an empty cache, a tile server on loopback, until every tile around
//   the viewport is drawn; bare: the same tiles fetched with a plain
//   QNetworkAccessManager and each decoded into a QImage that is kept.
// - repaint: one repaint of the view with every tile in its picture cache;
//   bare: the same pixmaps drawn at the same places with QPainter::drawPixmap.

#include "../tests/geopane/TileHttpServer.h"

#include <geopane/GeoPane.h>
#include <geopane/TileMath_p.h>
#include <geopane/TileView_p.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int FillRuns = 15;
constexpr int RepaintRuns = 200;
constexpr int Level = 10;
const QSize FullHd(1920, 1080);
const QPointF Moscow(37.6173, 55.7558);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until `done` holds; every condition here changes
// only through an event, so the loop sleeps in between.
template <typename Condition> void spinUntil(Condition done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The tile server runs in a thread of its own, so that serving costs the
// measured thread nothing, and answers with tiles encoded before the run.
class ServerThread
{
public:
    explicit ServerThread(const QHash<QByteArray, QByteArray> &bodies)
    {
        anchor.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &anchor,
            [this, bodies] {
                server = new TileHttpServer;
                server->setHandler([bodies](const ReceivedRequest &request) {
                    TileAnswer reply;
                    reply.body = bodies.value(request.path);
                    reply.status = reply.body.isEmpty() ? 404 : 200;
                    return reply;
                });
                server->listen();
                port = server->port();
            },
            Qt::BlockingQueuedConnection);
    }

    ~ServerThread()
    {
        QMetaObject::invokeMethod(
            &anchor, [this] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    QString urlTemplate() const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(port) + QStringLiteral("%1/%2/%3.png");
    }

private:
    struct Anchor : QObject
    {
    };
    QThread thread;
    Anchor anchor;
    TileHttpServer *server = nullptr;
    quint16 port = 0;
};

QHash<QByteArray, QByteArray> encodeTiles(const QPoint &centre, int radius)
{
    QHash<QByteArray, QByteArray> bodies;
    for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
        for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
            bodies.insert(QStringLiteral("/%1/%2/%3.png").arg(Level).arg(x).arg(y).toLatin1(),
                TileHttpServer::tilePng(Level, x, y));
    }
    return bodies;
}

TileViewPrivate *privateOf(TileView &view)
{
    return view.findChild<TileViewPrivate *>();
}

std::unique_ptr<TileView> shownView()
{
    auto view = std::make_unique<TileView>();
    view->setOpacity(1.0);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->resize(FullHd);
    view->show();
    spinUntil([&] { return privateOf(*view)->firstPaintDone; });
    view->centerOn(Moscow);
    view->setZoom(view->zoomF() + 1e-9);
    view->centerOn(Moscow);
    return view;
}

// Milliseconds from choosing the server until every tile around the
// viewport is drawn.
double fillOnce(const QString &urlTemplate, QRect *tiles)
{
    QTemporaryDir cache;
    std::unique_ptr<TileView> view = shownView();
    TileViewPrivate *d = privateOf(*view);
    QElapsedTimer timer;
    timer.start();
    view->addTileServer(QStringLiteral("loopback"), cache.path(), urlTemplate);
    spinUntil([&] { return d->allVisibleTilesLoaded(); });
    view->viewport()->repaint();
    const double elapsed = timer.nsecsElapsed() / 1e6;
    *tiles = d->visibleTiles;
    return elapsed;
}

// Milliseconds to fetch the same tiles with a plain network manager and
// decode each into a QImage.
double bareFetchOnce(const QString &urlTemplate, const QRect &tiles)
{
    QNetworkAccessManager network;
    int remaining = tiles.width() * tiles.height();
    int decoded = 0;
    // The images are kept, as a view keeps its tiles: memory that is
    // touched for the first time costs as much here as in the view.
    std::vector<QImage> images;
    images.reserve(size_t(remaining));
    QObject::connect(&network, &QNetworkAccessManager::finished, [&](QNetworkReply *reply) {
        images.emplace_back();
        decoded += images.back().loadFromData(reply->readAll()) ? 1 : 0;
        reply->deleteLater();
        --remaining;
    });
    QElapsedTimer timer;
    timer.start();
    for (int x = tiles.left(); x <= tiles.right(); ++x) {
        for (int y = tiles.top(); y <= tiles.bottom(); ++y)
            network.get(QNetworkRequest(QUrl(urlTemplate.arg(Level).arg(x).arg(y))));
    }
    spinUntil([&] { return remaining == 0; });
    const double elapsed = timer.nsecsElapsed() / 1e6;
    if (decoded != tiles.width() * tiles.height())
        std::printf("warning: %d of %d tiles decoded\n", decoded, tiles.width() * tiles.height());
    return elapsed;
}

struct RepaintTimes
{
    double view;
    double bare;
};

// One repaint of a view whose tiles are all in its picture cache, next to
// drawing the same pixmaps at the same device rectangles.
RepaintTimes repaintTimes(const QString &urlTemplate)
{
    QTemporaryDir cache;
    std::unique_ptr<TileView> view = shownView();
    TileViewPrivate *d = privateOf(*view);
    view->addTileServer(QStringLiteral("loopback"), cache.path(), urlTemplate);
    spinUntil([&] { return d->allVisibleTilesLoaded(); });

    std::vector<std::pair<QRect, QPixmap>> placed;
    const QTransform toDevice = view->viewportTransform();
    for (auto it = d->tileCache.constBegin(); it != d->tileCache.constEnd(); ++it) {
        const QPoint tile = it.key();
        const QRectF scene(QPointF(TileMath::tileXToLon(tile.x(), Level), TileMath::tileYToLat(tile.y(), Level)),
            QPointF(TileMath::tileXToLon(tile.x() + 1, Level), TileMath::tileYToLat(tile.y() + 1, Level)));
        const QRect device = toDevice.mapRect(scene).toAlignedRect();
        if (device.intersects(view->viewport()->rect()))
            placed.emplace_back(device, it.value());
    }

    std::vector<double> viewTimes;
    std::vector<double> bareTimes;
    QPixmap canvas(view->viewport()->size());
    for (int run = 0; run < RepaintRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        view->viewport()->repaint();
        viewTimes.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        QPainter painter(&canvas);
        for (const auto &[rect, pixmap] : placed)
            painter.drawPixmap(rect, pixmap);
        painter.end();
        bareTimes.push_back(timer.nsecsElapsed() / 1e6);
    }
    return { median(viewTimes), median(bareTimes) };
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QPoint centre(TileMath::lonToTileX(Moscow.x(), Level), TileMath::latToTileY(Moscow.y(), Level));
    ServerThread server(encodeTiles(centre, 8));

    std::vector<double> fills;
    std::vector<double> bares;
    std::vector<double> ratios;
    QRect tiles;
    // One warm-up round each, then alternate so that both see the same
    // machine; the goal is the median of the rounds' ratios, which a busy
    // machine disturbs less than the ratio of medians.
    fillOnce(server.urlTemplate(), &tiles);
    bareFetchOnce(server.urlTemplate(), tiles);
    for (int run = 0; run < FillRuns; ++run) {
        fills.push_back(fillOnce(server.urlTemplate(), &tiles));
        bares.push_back(bareFetchOnce(server.urlTemplate(), tiles));
        ratios.push_back(fills.back() / bares.back());
    }
    const double fill = median(fills);
    const double bare = median(bares);
    const RepaintTimes repaint = repaintTimes(server.urlTemplate());

    std::printf("%-44s %10s\n", "measurement (median)", "ms");
    std::printf("%-44s %10.2f\n",
        QStringLiteral("fill %1x%2 view, %3 tiles")
            .arg(FullHd.width())
            .arg(FullHd.height())
            .arg(tiles.width() * tiles.height())
            .toUtf8()
            .constData(),
        fill);
    std::printf("%-44s %10.2f\n", "bare: QNetworkAccessManager + QImage decode", bare);
    std::printf("%-44s %10.3f\n", "repaint, all tiles cached", repaint.view);
    std::printf("%-44s %10.3f\n", "bare: QPainter::drawPixmap of the same", repaint.bare);
    std::printf("goal tiles_fill_vs_bare: %.2f (target <= 1.5)\n", median(ratios));
    std::printf("goal tiles_repaint_vs_drawpixmap: %.2f (target <= 2)\n", repaint.view / repaint.bare);
    return 0;
}
