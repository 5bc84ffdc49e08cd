/*
 * Does the work behind TileView: zoom and scale, which tiles lie around the viewport, the picture
 * for each, the server list and the on-map controls. Requests reach the TileManager member as
 * signals (checkTile, downloadTile, clearOneRequest, clearAllRequests, tileServerChanged), and its
 * answers come back as tileReady and logoReady. tileCache holds the picture drawn for each
 * position, with a shared placeholder until a download answers. setZoomF() fixes the level and the
 * tile size in degrees, and updateVisibleTiles() names the positions around the viewport.
 * drawBackground() paints the tiles at one row height, then hatches whatever lies outside the
 * enabled path.
 */
#include "TileView_p.h"

#include "LayersFrame_p.h"
#include "MapSetupDlg_p.h"
#include "TilePictures_p.h"
#include "TileServerSettings_p.h"
#include "TileView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Added before truncating to a level, so a level begins 1/12 below its integer: zoomF 4.92 gives
// level 5, while 4.9 gives level 4.
constexpr double LevelRoundingOffset = 1.0 / 12.0;
constexpr double ZoomOfFullSizeTiles = 1.0 / 6.0;
// The top of a level's range, where setZoomF() puts a zoom clamped at zoomMax; int(zoomMax + 5/6 +
// 1/12) is still zoomMax.
constexpr double ZoomOfLargestTiles = 5.0 / 6.0;
// The drawn tile width changes by 32 pixels for each sixth of a level: 192 / 6 = 32.
constexpr double TilePixelsPerZoomStep = 6.0 * 32.0;
// Latitude limit of the Web Mercator map, the edge of rows 0 and 2^z - 1.
constexpr double MercatorLatitudeLimit = 85.0511287798066;

// Null until first use. Every cache entry holding the placeholder shares this pixmap, so
// allVisibleTilesLoaded() can recognise it by its cacheKey().
QPixmap *sharedPlaceholder = nullptr;

void releasePlaceholder()
{
    delete sharedPlaceholder;
    sharedPlaceholder = nullptr;
}

// Rendered once per process; released with the application object, since a
// pixmap must not outlive it.
QPixmap placeholderPicture()
{
    if (!sharedPlaceholder) {
        sharedPlaceholder = new QPixmap(TilePictures::framedText(TileViewPrivate::tr("downloading ..."), Qt::black));
        qAddPostRoutine(releasePlaceholder);
    }
    return *sharedPlaceholder;
}

int clampedTileIndex(qint64 index)
{
    // Brings column and row numbers worked out in 64 bits back into the range of int.
    return int(qBound<qint64>(-TileViewPrivate::MaxTileIndex, index, TileViewPrivate::MaxTileIndex));
}

} // namespace

TileViewPrivate::TileViewPrivate(TileView *view)
    : QObject(view)
    , q(view)
{
    // Every request to the manager goes out as a signal; its replies arrive through tileReady and
    // logoReady, and allTilesChanged repaints the whole viewport.
    connect(this, &TileViewPrivate::downloadTile, &manager, &TileManager::downloadTile);
    connect(this, &TileViewPrivate::checkTile, &manager, &TileManager::checkTile);
    connect(this, &TileViewPrivate::clearAllRequests, &manager, &TileManager::clearAll);
    connect(this, &TileViewPrivate::clearOneRequest, &manager, &TileManager::clearOne);
    connect(this, &TileViewPrivate::tileServerChanged, &manager, &TileManager::tileServerChanged);
    connect(&manager, &TileManager::tileReady, this, &TileViewPrivate::tileReady);
    connect(&manager, &TileManager::logoReady, this, &TileViewPrivate::logoReady);
    connect(&manager, &TileManager::allTilesChanged, q->viewport(), qOverload<>(&QWidget::update));
    // Queued, so the buttons are created only once control returns to the event loop, after
    // TileView's constructor has finished.
    QMetaObject::invokeMethod(this, &TileViewPrivate::updateControls, Qt::QueuedConnection);
    // Watches for focus-in on the view, which closes the slider and the layer list.
    q->installEventFilter(this);
}

TileViewPrivate::~TileViewPrivate()
{
    // The manager's destructor joins its thread once it has ended its work.
    manager.setClosing();
    q->removeEventFilter(this);
}

void TileViewPrivate::setZoomF(double x)
{
    // This no-change check is the reason drawBackground() shifts zoomF before applying the same
    // zoom again. Against a zero zoomF, qFuzzyCompare matches only exactly 0.
    if (!std::isfinite(x) || qFuzzyCompare(zoomF, x))
        return;
    // Clamping before the int conversion keeps a huge finite zoom from overflowing.
    int level = int(qBound(double(-MaxTileIndex), x + LevelRoundingOffset, double(MaxTileIndex)));
    // Example: x = 10 + 1/6 gives level 10, and 1/6 * 192 + 0.5 = 32.5, truncated to 32, is added
    // to SmallestTilePixels.
    int tilePixels = int((x - level) * TilePixelsPerZoomStep + 0.5) + SmallestTilePixels;
    // Above zoomMax the zoom is pinned to the top of that level with the largest tiles; below
    // zoomMin it is pinned to the level itself with the smallest tiles.
    if (level > zoomMax) {
        level = zoomMax;
        tilePixels = LargestTilePixels;
        x = zoomMax + ZoomOfLargestTiles;
    } else if (level < zoomMin) {
        level = zoomMin;
        tilePixels = SmallestTilePixels;
        x = zoomMin;
    }

    const double width = TileMath::tileWidthDegrees(level);
    // The row under the top edge sets the height; beyond the Mercator map
    // rows have no height, so the nearest map row stands in for them.
    const double top = qBound(-MercatorLatitudeLimit, q->mapToScene(QPoint(0, 0)).y(), MercatorLatitudeLimit);
    // The upper bound is 2^level - 1, with 2^level saturated to int, so the row stays a real map
    // row.
    const int row = qBound(0, TileMath::latToTileY(top, level), TileMath::toTileIndex(std::ldexp(1.0, level)) - 1);
    // tileYToLat(row + 1) lies south of tileYToLat(row), so the height is negative. The vertical
    // scale therefore turns the y axis over and puts north at the top.
    const double height = TileMath::tileYToLat(row + 1, level) - TileMath::tileYToLat(row, level);

    // scaling makes scrollContentsBy() skip its tile update while scale() moves the view.
    scaling = true;
    const QTransform transform = q->transform();
    // scale() multiplies the current transform, so dividing by m11 and m22 gives an absolute
    // result: tilePixels device pixels per column width and per row height.
    q->scale(tilePixels / (transform.m11() * width), tilePixels / (transform.m22() * height));
    scaling = false;

    zoomF = x;
    tileWidthDeg = width;
    tileHeightDeg = height;
    q->viewport()->update();
    // A new level makes every cached picture stale, so the cache and the manager's requests are
    // dropped before zoom changes, and the new level's tiles are requested afterwards.
    if (level != zoom) {
        clearTileCache();
        zoom = level;
        emit q->zoomChanged(level);
        updateVisibleTiles();
    }
    // zoomChanged(double) goes out on every accepted change, after the int signal.
    emit q->zoomChanged(x);
}

void TileViewPrivate::fitInView(const QRectF &rect, int maxZoom, bool wholeLevel)
{
    const QPointF centre = rect.center();
    const QRectF viewport = q->viewport()->rect();
    // The size of rect in viewport pixels under the current transform.
    const QRectF mapped = q->viewportTransform().map(QPolygonF(rect)).boundingRect();
    // A rectangle without area gives no scale; it is only centred.
    if (mapped.width() > 0 && mapped.height() > 0 && std::isfinite(mapped.width()) && std::isfinite(mapped.height())) {
        const double scale = qMin(viewport.width() / mapped.width(), viewport.height() / mapped.height());
        // Each level doubles the scale, so log2 of the needed factor is added to the zoom.
        // Example: at zoomF 10 + 1/6, a rect twice the viewport's size gives scale 0.5 and a
        // target of 10 + 1/6 - 1 - 1/6 = 9.
        const double target = std::log(scale) / std::log(2.0) + zoomF - ZoomOfFullSizeTiles;
        if (!wholeLevel)
            q->setZoom(target);
        else if (std::isfinite(target))
            q->setZoom(qMin(int(qBound(double(-MaxTileIndex), target, double(MaxTileIndex))), maxZoom));
    }
    q->centerOn(centre);
}

// The columns and rows around the viewport, one tile of margin on each side.
// Rows are drawn at one height from the row under the top edge, so no more
// rows are named than can be drawn; this bounds the range near the poles,
// where Mercator rows become arbitrarily thin.
QRect TileViewPrivate::tileRangeAroundViewport() const
{
    const QRect pixels = q->viewport()->rect();
    const QPointF a = q->mapToScene(pixels.topLeft());
    const QPointF b = q->mapToScene(pixels.bottomRight());
    // At least one pixel, so the divisions below never divide by zero.
    const qint64 tilePixels = qMax<qint64>(1, qAbs(qRound64(tileWidthDeg * q->transform().m11())));
    const qint64 rowPixels = qMax<qint64>(1, qAbs(qRound64(tileHeightDeg * q->transform().m22())));
    const qint64 firstColumn = qint64(TileMath::lonToTileX(a.x(), zoom)) - 1;
    const qint64 firstRow = qint64(TileMath::latToTileY(a.y(), zoom)) - 1;
    // Capped at the number of whole tiles the viewport's width holds, plus three, so a huge
    // longitude span cannot name more columns than can be drawn.
    const qint64 lastColumn
        = qMin(qint64(TileMath::lonToTileX(b.x(), zoom)) + 1, firstColumn + pixels.width() / tilePixels + 3);
    const qint64 lastRow
        = qMin(qint64(TileMath::latToTileY(b.y(), zoom)) + 1, firstRow + pixels.height() / rowPixels + 3);
    return QRect(QPoint(clampedTileIndex(firstColumn), clampedTileIndex(firstRow)),
        QPoint(clampedTileIndex(lastColumn), clampedTileIndex(lastRow)));
}

void TileViewPrivate::updateVisibleTiles()
{
    // Nothing is requested while the view is hidden or before setZoomF() has given the tiles a
    // size.
    if (!q->isVisible() || tileWidthDeg == 0 || tileHeightDeg == 0)
        return;
    const QRect range = tileRangeAroundViewport();
    if (range == visibleTiles)
        return;
    for (int x = range.left(); x <= range.right(); ++x) {
        for (int y = range.top(); y <= range.bottom(); ++y) {
            // Only positions new to the range are checked. setCurrentTileServer() resets
            // visibleTiles to an empty QRect so that every position counts as new.
            if (!visibleTiles.contains(QPoint(x, y)))
                emit checkTile(zoom, QPoint(x, y));
        }
    }
    visibleTiles = range;
    // Runs after visibleTiles has been updated, so only entries that left the new range are
    // dropped, and their pending requests are cancelled.
    dropInvisibleTiles();
}

void TileViewPrivate::dropInvisibleTiles()
{
    for (auto it = tileCache.begin(); it != tileCache.end();) {
        if (visibleTiles.contains(it.key())) {
            ++it;
            continue;
        }
        emit clearOneRequest(it.key());
        it = tileCache.erase(it);
    }
}

void TileViewPrivate::clearTileCache()
{
    tileCache.clear();
    emit clearAllRequests();
}

QPixmap TileViewPrivate::tilePicture(QPoint pt)
{
    // Outside the range nothing is loaded or requested; a position with no entry returns a null
    // pixmap.
    if (!visibleTiles.contains(pt) || tileCache.contains(pt))
        return tileCache.value(pt);
    // The manager is asked for the picture first; a null result falls through to the error case
    // and then to the download case.
    const QPixmap picture = manager.loadTile(pt.x(), pt.y(), zoom);
    if (!picture.isNull()) {
        tileCache.insert(pt, picture);
        return picture;
    }
    const QString errorText = manager.errorText();
    // A non-empty error text from the manager stands in for the tile as a framed message and is
    // cached like any picture.
    if (!errorText.isEmpty()) {
        const QPixmap errorPicture = TilePictures::framedText(errorText, Qt::black);
        tileCache.insert(pt, errorPicture);
        return errorPicture;
    }
    const TileManager::Mode mode = manager.mode();
    // A download is requested only when the manager has a url template or is still waiting for
    // metadata or the logo. Otherwise a null pixmap comes back and nothing is cached.
    if (!manager.urlTemplate().isEmpty() || mode == TileManager::MetadataPending || mode == TileManager::LogoPending) {
        emit downloadTile(zoom, pt);
        // The placeholder stays in the cache until tileReady() replaces it, so tilePicture() does
        // not request the same position again meanwhile.
        tileCache.insert(pt, placeholderPicture());
        return placeholderPicture();
    }
    return tileCache.value(pt);
}

QPixmap TileViewPrivate::networkErrorPicture(int error, QPoint pt) const
{
    return TilePictures::framedText(tr("network error %1\n%2,%3").arg(error).arg(pt.x()).arg(pt.y()), Qt::red,
        QRect(2, 2, TilePictures::TileSize - 4, TilePictures::TileSize - 4), Qt::AlignCenter | Qt::TextWordWrap);
}

void TileViewPrivate::tileReady(QPoint pt, int z, int error)
{
    // Answers for a level already left are ignored, since clearTileCache() dropped their entries.
    if (z != zoom)
        return;
    QPixmap picture = error != 0 ? networkErrorPicture(error, pt) : manager.loadTile(pt.x(), pt.y(), z);
    // An answer that was written but does not decode (cut short, not a
    // picture) is a failure too: kept as a null entry it would leave the tile
    // blank for as long as it stays in view. It is fetched again when it
    // comes back into view.
    if (picture.isNull())
        picture = networkErrorPicture(QNetworkReply::UnknownContentError, pt);
    tileCache.insert(pt, picture);
    // Only the tile's own pixels change; repainting just them keeps filling
    // a large view from costing a full repaint per arriving tile.
    const QRectF scene(TileMath::tileXToLon(pt.x(), zoom), drawnNorthEdge(pt.y()), tileWidthDeg, tileHeightDeg);
    // One pixel of margin on each side covers the rounding of tile edges in drawTiles().
    q->viewport()->update(q->viewportTransform().mapRect(scene).toAlignedRect().adjusted(-1, -1, 1, 1));
}

// Rows are drawn at the height tileHeightDeg from the row under the
// viewport's top edge, whose north edge is drawn at its true latitude.
double TileViewPrivate::drawnNorthEdge(int row) const
{
    // The row under the viewport's top-left corner. Example: row topRow + 2 is drawn 2 *
    // tileHeightDeg south of topRow's north edge, since the height is negative.
    const int topRow = TileMath::latToTileY(q->mapToScene(QPoint(0, 0)).y(), zoom);
    return TileMath::tileYToLat(topRow, zoom) - (double(topRow) - row) * tileHeightDeg;
}

bool TileViewPrivate::allVisibleTilesLoaded() const
{
    // An empty range counts as not loaded.
    if (visibleTiles.isEmpty())
        return false;
    for (int x = visibleTiles.left(); x <= visibleTiles.right(); ++x) {
        for (int y = visibleTiles.top(); y <= visibleTiles.bottom(); ++y) {
            const QPixmap picture = tileCache.value(QPoint(x, y));
            // A null entry or the placeholder means a tile is still missing; error pictures count
            // as loaded.
            if (picture.isNull() || picture.cacheKey() == placeholderPicture().cacheKey())
                return false;
        }
    }
    return true;
}

void TileViewPrivate::drawBackground(QPainter *painter, const QRectF &rect)
{
    if (!firstPaintDone) {
        // Apply the zoom again now that the viewport has its size; the
        // repaint this asks for draws the map.
        const double sizedZoom = zoomF;
        // Shifting zoomF gets past setZoomF()'s no-change check, so the same zoom is applied in
        // full.
        zoomF += 0.1;
        firstPaintDone = true;
        q->setZoom(sizedZoom);
        return;
    }
    if (!rect.isValid())
        return;
    painter->save();
    QPainterPath hatch;
    // The hatch is the exposed rectangle minus the enabled path, mapped to device coordinates
    // because drawTiles() resets the painter's transform.
    if (!enabledPath.isEmpty()) {
        QPainterPath exposed;
        exposed.addRect(rect);
        hatch = painter->transform().map(exposed.subtracted(enabledPath));
    }
    // With opacity 0 no tiles are drawn, but the transform is reset just as drawTiles() would
    // reset it, so the device-space hatch lands in the right place.
    if (opacity == 0) {
        painter->resetTransform();
    } else if (tileWidthDeg == 0 || tileHeightDeg == 0) {
        painter->restore();
        return;
    } else {
        drawTiles(painter, rect);
    }
    if (!hatch.isEmpty()) {
        // The hatch is drawn opaque, whatever tile opacity drawTiles() set.
        painter->setOpacity(1);
        painter->fillPath(hatch, QBrush(Qt::red, Qt::DiagCrossPattern));
    }
    painter->restore();
}

QPixmap TileViewPrivate::cachedTilePicture(QPoint pt)
{
    // A cache hit is returned at once, placeholders and error pictures included.
    const auto cached = tileCache.constFind(pt);
    if (cached != tileCache.constEnd())
        return *cached;
    // Positions outside the range are not kept: a large saveBackground()
    // would otherwise fill the cache with empty entries.
    const QPixmap picture = tilePicture(pt);
    if (visibleTiles.contains(pt))
        tileCache.insert(pt, picture);
    return picture;
}

void TileViewPrivate::drawTiles(QPainter *painter, const QRectF &rect)
{
    const int x0 = TileMath::lonToTileX(rect.left(), zoom);
    // rect.bottom() is the larger y, the northern latitude, so it gives the top row.
    const int y0 = TileMath::latToTileY(rect.bottom(), zoom);
    const double west = TileMath::tileXToLon(x0, zoom);
    const double north = drawnNorthEdge(y0);
    // The first tile in device pixels; every later tile is offset from it by whole multiples of
    // its width and height.
    const QRectF first = painter->transform().mapRect(QRectF(west, north, tileWidthDeg, tileHeightDeg));
    // Example: if rect.right() - west is 2.5 tile widths, 2 + 1 = 3 columns are drawn.
    const qint64 columns = qint64(TileMath::toTileIndex((rect.right() - west) / tileWidthDeg)) + 1;
    // rect.top() is the southern edge; the difference and tileHeightDeg are both negative, so the
    // quotient counts rows southward.
    const qint64 rows = qint64(TileMath::toTileIndex((rect.top() - north) / tileHeightDeg)) + 1;
    // Far outside any map, or more tiles than any device shows: nothing sensible to draw.
    const bool named = qAbs(qint64(x0)) <= MaxTileIndex && qAbs(qint64(y0)) <= MaxTileIndex;
    if (!named || !std::isfinite(first.left()) || !std::isfinite(first.top()) || columns <= 0 || rows <= 0
        || columns > MaxTilesPerAxis || rows > MaxTilesPerAxis)
        return;
    // Reset so that the tiles are placed by the device rectangles worked out from first.
    painter->resetTransform();
    painter->setOpacity(opacity);
    const QRect source(0, 0, TilePictures::TileSize, TilePictures::TileSize);
    // Tile edges are rounded to whole device pixels, each shared by the two
    // neighbours, so that no seam opens between tiles at any scale.
    for (int i = 0; i < int(columns); ++i) {
        const int left = qRound(first.left() + i * first.width());
        const int right = qRound(first.left() + (i + 1) * first.width());
        for (int j = 0; j < int(rows); ++j) {
            const int top = qRound(first.top() + j * first.height());
            const int bottom = qRound(first.top() + (j + 1) * first.height());
            // Positions outside visibleTiles still get a picture here but are not cached.
            const QPixmap picture = cachedTilePicture(QPoint(x0 + i, y0 + j));
            if (!picture.isNull())
                painter->drawPixmap(QRect(left, top, right - left, bottom - top), picture, source);
        }
    }
}

bool TileViewPrivate::saveBackground(const QRectF &bound, const QString &fileName)
{
    // The pixels mapFromScene() names for bound, worked out in floating point
    // first: at deep levels a far-away bound lies beyond the range of int.
    const QRectF mapped = q->viewportTransform().mapRect(bound);
    const double limit = MaxDevicePixel;
    // Written as a negation so that NaN corners, which fail every comparison, are refused as well.
    if (!(qAbs(mapped.left()) < limit && qAbs(mapped.right()) < limit && qAbs(mapped.top()) < limit
            && qAbs(mapped.bottom()) < limit))
        return false;
    const QRect area(
        QPoint(qRound(mapped.left()), qRound(mapped.top())), QPoint(qRound(mapped.right()), qRound(mapped.bottom())));
    // Empty or oversized images are refused before any pixmap is allocated.
    if (area.isEmpty() || area.width() > MaxBackgroundImageSide || area.height() > MaxBackgroundImageSide)
        return false;
    QPixmap image(area.size());
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHints(q->renderHints());
        // The view's transform followed by a shift, so that the area's top-left corner becomes the
        // image's origin.
        painter.setTransform(q->viewportTransform() * QTransform::fromTranslate(-area.left(), -area.top()));
        // Drawn through the view's drawBackground(), hatch included, just as it is drawn on
        // screen.
        q->drawBackground(&painter, bound);
    }
    // The painter's scope has closed by now, so drawing is finished before save(); the image
    // format comes from the file name's suffix.
    return image.save(fileName);
}

void TileViewPrivate::addTileServer(const TileServer &server)
{
    // Names are unique: a duplicate name is dropped without notice.
    if (findTileServer(server.name))
        return;
    servers.push_back(std::make_unique<TileServer>(server));
    // Only the first server added to an empty list becomes current; later ones leave the current
    // choice alone.
    if (servers.size() == 1)
        setCurrentTileServer(servers.front().get());
    updateLayersFrame();
}

TileServer *TileViewPrivate::findTileServer(const QString &name) const
{
    for (const auto &server : servers) {
        if (server->name == name)
            return server.get();
    }
    return nullptr;
}

void TileViewPrivate::setCurrentTileServer(TileServer *server)
{
    current = server;
    // The old server's pictures are dropped. The Bing logo label is deleted too and comes back
    // only when the manager reports a logo.
    clearTileCache();
    delete q->findChild<QLabel *>(QStringLiteral("bingLogo"), Qt::FindDirectChildrenOnly);
    if (server)
        emit tileServerChanged(server->url, server->bing, server->dir, server->ext);
    else
        emit tileServerChanged(QString(), false, QString(), QString());
    // Every position around the viewport is new to the new server.
    visibleTiles = QRect();
    updateVisibleTiles();
}

void TileViewPrivate::logoReady()
{
    showBingLogo();
}

void TileViewPrivate::showBingLogo()
{
    const QPixmap logo = manager.logoPicture();
    if (logo.isNull())
        return;
    auto *label = q->findChild<QLabel *>(QStringLiteral("bingLogo"), Qt::FindDirectChildrenOnly);
    if (!label) {
        label = new QLabel(q);
        label->setObjectName(QStringLiteral("bingLogo"));
    }
    label->setPixmap(logo);
    label->resize(logo.size());
    const QRect viewport = q->viewport()->geometry();
    label->move(viewport.bottomRight() - QPoint(logo.width() - 1, logo.height() - 1));
    label->show();
}

void TileViewPrivate::loadMapsSettings()
{
    const TileServerSettings settings = TileServerSettings::load();
    // The old records are freed, and current is cleared along with them.
    servers.clear();
    current = nullptr;
    for (const TileServer &server : settings.servers) {
        servers.push_back(std::make_unique<TileServer>(server));
        // The first record whose name matches the stored current name becomes current; if the
        // settings hold the same name twice, the first one wins.
        if (!current && server.name == settings.current)
            setCurrentTileServer(servers.back().get());
    }
    setAntialiasing(settings.antialiasing);
    // A missing or non-numeric opacity keeps the current opacity.
    if (settings.hasOpacity)
        q->setOpacity(settings.opacity);
    // Also with no servers at all, so that the manager drops the old one.
    if (!current)
        setCurrentTileServer(servers.empty() ? nullptr : servers.front().get());
    updateLayersFrame();
}

void TileViewPrivate::setAntialiasing(bool on)
{
    antialiasing = on;
    q->setRenderHint(QPainter::Antialiasing, on);
    q->setRenderHint(QPainter::SmoothPixmapTransform, on);
}

void TileViewPrivate::setupMaps()
{
    // Shared by every view for the whole process.
    static QRect rememberedGeometry;
    // The dialog works on the list itself, so the previous pointer and a copy of its fields are
    // kept to detect a change of choice or of the current record.
    const TileServer *previous = current;
    const TileServer previousValues = current ? *current : TileServer();
    MapSetupDlg dialog(&servers, current, antialiasing, q);
    if (!rememberedGeometry.isEmpty())
        dialog.setGeometry(rememberedGeometry);
    const int result = dialog.exec();
    // The geometry is remembered even when the dialog is cancelled.
    rememberedGeometry = dialog.geometry();
    if (result != QDialog::Accepted)
        return;
    updateControls();
    // Edits of the record that stays current reach the manager at once.
    TileServer *chosen = dialog.currentServer();
    const bool edited = chosen
        && (chosen->url != previousValues.url || chosen->dir != previousValues.dir || chosen->ext != previousValues.ext
            || chosen->bing != previousValues.bing);
    // A rename alone does not reset the manager; only a new choice or a change to url, dir, ext or
    // bing does.
    if (chosen != previous || edited)
        setCurrentTileServer(chosen);
    updateLayersFrame();
    if (dialog.antialiasing() != antialiasing)
        setAntialiasing(dialog.antialiasing());
}

QPushButton *TileViewPrivate::makeButton(const QString &icon, const QString &toolTip)
{
    auto *button = new QPushButton(q);
    button->setFlat(true);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(48, 48));
    button->setToolTip(toolTip);
    button->resize(button->sizeHint());
    return button;
}

void TileViewPrivate::updateControls()
{
    // The gear button is created once and always placed. The layers button and the layer list
    // exist only while there are servers.
    if (!gearButton) {
        gearButton = makeButton(QStringLiteral("://gear.png"), tr("Map settings"));
        connect(gearButton, &QPushButton::clicked, q, &TileView::setupMaps);
    }
    if (servers.empty()) {
        delete layersButton;
        layersButton = nullptr;
        delete layersFrame;
        layersFrame = nullptr;
    } else {
        createServerControls();
    }
    placeControls();
}

void TileViewPrivate::createServerControls()
{
    if (!layersButton) {
        layersButton = makeButton(QStringLiteral("://layers.png"), tr("Select background"));
        connect(layersButton, &QPushButton::clicked, this, &TileViewPrivate::toggleLayersFrame);
    }
    if (!transparencyButton) {
        transparencyButton = makeButton(QStringLiteral("://transparency.png"), tr("Change transparency"));
        connect(transparencyButton, &QPushButton::clicked, this, &TileViewPrivate::toggleTransparency);
    }
    if (!opacitySlider) {
        opacitySlider = new QSlider(q);
        opacitySlider->setRange(0, 100);
        // The slider works in whole percent of the opacity.
        opacitySlider->setValue(int(opacity * 100));
        opacitySlider->hide();
        // These two connections form a loop: slider, setOpacity(int), TileView::setOpacity,
        // opacityChanged, slider. It ends at the percent check in setOpacity(int) and because
        // QSlider ignores an unchanged value.
        connect(opacitySlider, &QSlider::valueChanged, this, &TileViewPrivate::setOpacity);
        connect(this, &TileViewPrivate::opacityChanged, opacitySlider, &QSlider::setValue);
    }
    if (!layersFrame) {
        layersFrame = new LayersFrame(q);
        auto *layout = new QVBoxLayout(layersFrame);
        layout->setContentsMargins(5, 5, 5, 5);
        layersFrame->hide();
        // Fills the new list with one button per server.
        updateLayersFrame();
    }
}

void TileViewPrivate::placeControls()
{
    const QRect r = q->viewport()->geometry();
    // Moves a widget against the viewport's right edge at height y and shows it.
    const auto flushRight = [&r](QWidget *widget, int y) {
        widget->move(r.right() + 1 - widget->width(), y);
        widget->show();
    };
    if (layersButton)
        flushRight(layersButton, r.top() + 5);
    // The buttons stack downward 2 pixels apart, in the order layers, gear, transparency; without
    // a layers button the gear goes to the top.
    flushRight(gearButton, layersButton ? layersButton->geometry().bottom() + 1 + 2 : r.top() + 7);
    if (transparencyButton)
        flushRight(transparencyButton, gearButton->geometry().bottom() + 1 + 2);
    if (opacitySlider && opacitySlider->isVisible() && transparencyButton) {
        opacitySlider->move(transparencyButton->x() - opacitySlider->width(), transparencyButton->y() + 10);
        opacitySlider->raise();
    }
    if (layersFrame && layersFrame->isVisible() && layersButton) {
        layersFrame->move(layersButton->x() - layersFrame->width(), r.top() + 10);
        layersFrame->raise();
        // Each time the list is placed, the current server's button is checked again.
        for (QRadioButton *button : layersFrame->findChildren<QRadioButton *>()) {
            if (current && button->text() == current->name)
                button->setChecked(true);
        }
    }
}

void TileViewPrivate::updateLayersFrame()
{
    if (!layersFrame || !layersFrame->layout())
        return;
    // Starts as the texts of the existing buttons. Each server name found is removed, so whatever
    // remains names buttons whose server is gone.
    QStringList unmatched;
    for (const QRadioButton *button : layersFrame->findChildren<QRadioButton *>())
        unmatched << button->text();
    for (const auto &server : servers) {
        if (unmatched.removeOne(server->name))
            continue;
        auto *button = new QRadioButton(server->name, layersFrame);
        // Set before connecting: showing the current server is no choice.
        button->setChecked(server.get() == current);
        connect(button, &QRadioButton::toggled, this, &TileViewPrivate::mapToggeled);
        layersFrame->layout()->addWidget(button);
    }
    for (QRadioButton *button : layersFrame->findChildren<QRadioButton *>()) {
        // removeOne() deletes one button for each leftover name.
        if (unmatched.removeOne(button->text()))
            delete button;
    }
    layersFrame->adjustSize();
    // Places the controls again for the list's new size.
    updateControls();
}

void TileViewPrivate::toggleLayersFrame()
{
    if (!layersFrame)
        return;
    layersFrame->setVisible(!layersFrame->isVisible());
    // Hiding needs no new placement; showing closes the slider and puts the list beside the layers
    // button.
    if (!layersFrame->isVisible())
        return;
    if (opacitySlider)
        opacitySlider->hide();
    updateControls();
}

void TileViewPrivate::toggleTransparency()
{
    if (!opacitySlider)
        return;
    opacitySlider->setVisible(!opacitySlider->isVisible());
    if (!opacitySlider->isVisible())
        return;
    if (layersFrame)
        layersFrame->hide();
    updateControls();
}

void TileViewPrivate::mapToggeled(bool on)
{
    auto *button = qobject_cast<QRadioButton *>(sender());
    if (!on || !button)
        return;
    // The button text is compared with server names after removing '&' characters.
    const QString name = button->text().remove(QLatin1Char('&'));
    if (layersFrame)
        layersFrame->hide();
    clearTileCache();
    // Searched from the end, so if two records share a name, the last one wins.
    for (auto server = servers.rbegin(); server != servers.rend(); ++server) {
        if ((*server)->name == name) {
            setCurrentTileServer(server->get());
            return;
        }
    }
}

void TileViewPrivate::setOpacity(int t)
{
    // Compared in whole percent, so the slider's echo of a value set through
    // TileView::setOpacity() does nothing. The view's slot is called by its name through the
    // meta-object.
    if (t != int(opacity * 100))
        QMetaObject::invokeMethod(q, "setOpacity", Q_ARG(double, t / 100.0));
}

bool TileViewPrivate::eventFilter(QObject *watched, QEvent *event)
{
    // Focus arriving at the view closes both popups, and the event is still passed on.
    if (watched == q && event->type() == QEvent::FocusIn) {
        if (opacitySlider)
            opacitySlider->hide();
        if (layersFrame)
            layersFrame->hide();
    }
    return QObject::eventFilter(watched, event);
}
