/*
 * Implements the public map widget as a thin layer over TileViewPrivate: most setters and getters
 * forward to d, and the view handles input itself. A middle-button press is turned into a
 * left-button hand drag, and Shift with the left button into a rubber band. The drag mode and
 * interactivity are saved in d so that the release can restore them. Presses, releases and clicks
 * are also reported as signals in scene coordinates. Wheel, resize and scroll events drive the
 * zoom and the set of visible tiles, and d paints the background.
 */
#include "TileView.h"

#include "TileServerSettings_p.h"
#include "TileView_p.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

// One wheel notch (120) is a sixth of a level.
constexpr double WheelDeltaPerLevel = 720.0;
// The fraction above a level at which that level's tiles are drawn at full size; setZoom(int) adds
// it to the level.
constexpr double ZoomOfFullSizeTiles = 1.0 / 6.0;

// Copies the event as a left-button event with the same positions and modifiers, because
// QGraphicsView's ScrollHandDrag pans only for the left button.
QMouseEvent asLeftButton(const QMouseEvent *event)
{
    return QMouseEvent(event->type(), event->localPos(), event->windowPos(), event->screenPos(), Qt::LeftButton,
        Qt::LeftButton, event->modifiers());
}

} // namespace

// The scene covers the whole globe in degrees. setZoom(10) runs before the viewport has its size,
// so drawBackground() applies the same zoom again at the first paint.
TileView::TileView(QWidget *parent)
    : QGraphicsView(parent)
    , d(new TileViewPrivate(this))
{
    setScene(new QGraphicsScene(-180, -90, 360, 180, this));
    setZoom(10);
    setDragMode(ScrollHandDrag);
    setRubberBandSelectionMode(Qt::ContainsItemBoundingRect);
    setTransformationAnchor(AnchorUnderMouse);
}

TileView::~TileView() = default;

void TileView::addTileServer(const QString &name, const QString &dir, const QString &url, bool bing, const QString &ext)
{
    // The braced order follows TileServer's fields (name, url, ext, dir, bing), not this method's
    // parameter order.
    d->addTileServer(TileServer { name, url, ext, dir, bing });
}

void TileView::clearTileServers()
{
    // The list is cleared first, so that setCurrentTileServer(nullptr) hands the manager an empty
    // server and resets the visible range.
    d->servers.clear();
    d->setCurrentTileServer(nullptr);
}

int TileView::tileServerCount() const
{
    return int(d->servers.size());
}

double TileView::opacity() const
{
    return d->opacity;
}

int TileView::zoom() const
{
    return d->zoom;
}

double TileView::zoomF() const
{
    return d->zoomF;
}

void TileView::loadMapsSettings()
{
    d->loadMapsSettings();
}

void TileView::saveMapsSettings()
{
    // save() stores the current server by its name, taken from the record this pointer refers to.
    TileServerSettings::save(d->servers, d->current, d->antialiasing, d->opacity);
}

void TileView::loadTranslations(const QString &path)
{
    // Parented to the application, so an installed translator lives as long as the application
    // does; one that fails to load is deleted at once.
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QFileInfo location(path);
    bool loaded = false;
    // A non-empty path that is not a folder, including one that does not exist, is loaded as a
    // file. Otherwise QTranslator searches the folder for a "geopane" file named with "_" and the
    // system locale's languages.
    if (!path.isEmpty() && !location.isDir())
        loaded = translator->load(path);
    else
        loaded = translator->load(QLocale::system(), QStringLiteral("geopane"), QStringLiteral("_"),
            path.isEmpty() ? QCoreApplication::applicationDirPath() : path);
    if (loaded)
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void TileView::setupMaps()
{
    d->setupMaps();
}

void TileView::setZoom(int level)
{
    // An unchanged level returns at once and keeps the current fraction, so its tiles are not
    // reset to full size.
    if (level == d->zoom)
        return;
    // setZoomF() emits zoomChanged(int) only when the clamped level differs from the old one.
    // Example: at level 18 with zoomMax 18, setZoom(20) is clamped back to 18 and sends no signal
    // there; the check below then emits 18.
    setZoom(level + ZoomOfFullSizeTiles);
    // The level was clamped: tell once more where it ended up.
    if (d->zoom != level)
        emit zoomChanged(d->zoom);
}

void TileView::setZoom(double zoom)
{
    // Non-finite values, and values fuzzy-equal to the current zoom, are ignored there.
    d->setZoomF(zoom);
}

void TileView::setZoomMax(int zm)
{
    // The value is only stored; it takes effect at the next zoom change.
    d->zoomMax = zm;
}

int TileView::zoomMax() const
{
    return d->zoomMax;
}

void TileView::setZoomMin(int zm)
{
    // The value is only stored; it takes effect at the next zoom change.
    d->zoomMin = zm;
}

int TileView::zoomMin() const
{
    return d->zoomMin;
}

void TileView::setOpacity(double opacity)
{
    // NaN is ignored rather than clamped, so the opacity stays as it was.
    if (std::isnan(opacity))
        return;
    d->opacity = qBound(0.0, opacity, 1.0);
    // The slider gets the value in whole percent, truncated: 0.456 gives 45.
    emit d->opacityChanged(int(d->opacity * 100));
    viewport()->update();
}

void TileView::fitInView(QRectF rect)
{
    d->fitInView(rect, 0, false);
}

void TileView::fitInViewZ(QRectF rect, int max_zoom)
{
    d->fitInView(rect, max_zoom, true);
}

void TileView::setEnabledPath(const QPainterPath &r)
{
    // Rebuilt with the winding rule, so sub-paths of r that overlap all count as enabled rather
    // than cancelling each other out.
    d->enabledPath = QPainterPath();
    d->enabledPath.setFillRule(Qt::WindingFill);
    if (!r.isEmpty())
        d->enabledPath.addPath(r);
    viewport()->update();
}

void TileView::uniteEnabledPath(const QPainterPath &r)
{
    // An empty enabled path already means the whole map, so uniting into it would add a
    // restriction; a path that is already contained changes nothing and needs no repaint.
    if (r.isEmpty() || d->enabledPath.isEmpty() || d->enabledPath.contains(r))
        return;
    d->enabledPath = d->enabledPath.united(r);
    viewport()->update();
}

QPainterPath TileView::enabledPath() const
{
    return d->enabledPath;
}

bool TileView::saveBackground(const QRectF &bound, const QString &file_name)
{
    return d->saveBackground(bound, file_name);
}

void TileView::mousePressEvent(QMouseEvent *event)
{
    // Kept so that the release can tell a click from a drag and can report the press point.
    d->pressPos = mapToScene(event->pos());
    emit mousePressed(event->button(), d->pressPos);
    // The press signal goes out for every button, before any of the special handling below.
    if (event->button() == Qt::MiddleButton)
        passMiddleButtonAsLeft(event);
    else if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier))
        startShiftRubberBand(event);
    else
        QGraphicsView::mousePressEvent(event);
}

// The middle button pans the map: it drags as the left button would in
// ScrollHandDrag mode, without selecting or moving items.
void TileView::passMiddleButtonAsLeft(QMouseEvent *event)
{
    QMouseEvent left = asLeftButton(event);
    // Interactivity is switched off so that the pretended left press neither selects nor moves
    // items. finishMiddleButtonDrag() restores both saved values.
    d->savedInteractive = isInteractive();
    if (d->savedInteractive)
        setInteractive(false);
    d->savedDragModeMiddle = dragMode();
    if (dragMode() != ScrollHandDrag)
        setDragMode(ScrollHandDrag);
    QGraphicsView::mousePressEvent(&left);
}

// Shift with the left button draws a selection rubber band, even when the
// press lands on a selectable item.
void TileView::startShiftRubberBand(QMouseEvent *event)
{
    d->shiftRubberBand = true;
    d->savedDragModeShift = dragMode();
    if (dragMode() != RubberBandDrag)
        setDragMode(RubberBandDrag);
    // The item's selectable flag is off only for the base-class press and is set again right
    // after, so the item stays selectable afterwards.
    QGraphicsItem *item = itemAt(event->pos());
    if (item && (item->flags() & QGraphicsItem::ItemIsSelectable)) {
        item->setFlag(QGraphicsItem::ItemIsSelectable, false);
        QGraphicsView::mousePressEvent(event);
        item->setFlag(QGraphicsItem::ItemIsSelectable, true);
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void TileView::mouseReleaseEvent(QMouseEvent *event)
{
    // The points must be exactly equal: any pan or zoom between press and release moves the scene
    // point, and no mouseClicked is sent.
    const QPointF releasePos = mapToScene(event->pos());
    if (releasePos == d->pressPos)
        emit mouseClicked(event->button(), releasePos);
    // This signal reports the press point, not the release point, and the press point is then
    // forgotten.
    emit mouseReleased(event->button(), d->pressPos);
    d->pressPos = QPointF();
    // A middle release with the view non-interactive ends a middle drag begun by
    // passMiddleButtonAsLeft() and kept up by mouseMoveEvent().
    if (event->button() == Qt::MiddleButton && !isInteractive()) {
        finishMiddleButtonDrag(event);
        return;
    }
    if (!d->shiftRubberBand) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    d->shiftRubberBand = false;
    QGraphicsView::mouseReleaseEvent(event);
    // Only a left-button release brings back the drag mode that startShiftRubberBand() saved.
    if (event->button() == Qt::LeftButton && dragMode() != d->savedDragModeShift)
        setDragMode(DragMode(d->savedDragModeShift));
}

void TileView::finishMiddleButtonDrag(QMouseEvent *event)
{
    // Restores what passMiddleButtonAsLeft() saved, then ends the hand drag with a left-button
    // release, as the base class expects.
    if (dragMode() != d->savedDragModeMiddle)
        setDragMode(DragMode(d->savedDragModeMiddle));
    if (d->savedInteractive)
        setInteractive(true);
    QMouseEvent left = asLeftButton(event);
    QGraphicsView::mouseReleaseEvent(&left);
}

void TileView::mouseMoveEvent(QMouseEvent *event)
{
    // Interactivity stays off for the whole middle drag; mouseReleaseEvent() relies on this state
    // to recognise the end of the drag.
    if (event->buttons() & Qt::MiddleButton)
        setInteractive(false);
    QGraphicsView::mouseMoveEvent(event);
}

void TileView::wheelEvent(QWheelEvent *event)
{
    // The legacy single delta: the larger of the two wheel axes.
    const QPoint angle = event->angleDelta();
    // If both axes are equal, y is used. For example, angle (0, 120) is one notch, which raises
    // zoomF by 120 / 720 = 1/6 of a level; negative deltas zoom out.
    const int delta = qAbs(angle.x()) > qAbs(angle.y()) ? angle.x() : angle.y();
    // The new value goes through the double overload, so it is clamped like any other fractional
    // zoom.
    setZoom(d->zoomF + delta / WheelDeltaPerLevel);
    event->accept();
}

void TileView::keyPressEvent(QKeyEvent *event)
{
    // Modifiers go out as their int bits, and the event is then handled by the base class as
    // usual.
    emit keyPressed(event->key(), int(event->modifiers()));
    QGraphicsView::keyPressEvent(event);
}

void TileView::keyReleaseEvent(QKeyEvent *event)
{
    emit keyReleased(event->key(), int(event->modifiers()));
    QGraphicsView::keyReleaseEvent(event);
}

void TileView::resizeEvent(QResizeEvent *event)
{
    // The logo and the controls follow the viewport's new geometry. The tile range is worked out
    // only after the base class has resized, because it maps the new viewport rectangle.
    d->showBingLogo();
    d->updateControls();
    QGraphicsView::resizeEvent(event);
    d->updateVisibleTiles();
}

void TileView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // Scrolls caused by setZoomF()'s scale() are skipped here; setZoomF() requests tiles itself
    // when the level changes.
    if (!d->scaling)
        d->updateVisibleTiles();
}

void TileView::drawBackground(QPainter *painter, const QRectF &rect)
{
    d->drawBackground(painter, rect);
}
