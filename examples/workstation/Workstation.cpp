/*
 * Builds the main window: a tile map with one marker per controller above a phase chart, and
 * beside them the control panel over a log. Each controller the control room announces gets a
 * chart row, and also a marker when the city map knows its intersection. Each state change then
 * refreshes that controller's marker and chart band, and the panel when it is the chosen
 * controller. Choosing, by a click near a marker or through choose(), updates the markers, panel
 * and chart together. The File menu writes the map background, the chart or the whole window to
 * image files.
 */
#include "Workstation.h"

#include "CityMap.h"
#include "ControlPanel.h"
#include "ControlRoom.h"
#include "ControllerMarker.h"
#include "PhaseChart.h"
#include "StreetMapRenderer.h"
#include "TrafficLight.h"

#include <geopane/TileView.h>

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// How close to a marker, in pixels beyond its disc, a click still picks it.
constexpr qreal PickSlack = 6;
// The log keeps at most this many lines; older lines are dropped as new ones arrive.
constexpr int LogLineLimit = 2000;
// From this level on the intersections are far enough apart for their names.
constexpr int NamesLevel = 15;

} // namespace

Workstation::Workstation(const CityMap &city, ControlRoom &room, QWidget *parent)
    : QMainWindow(parent)
    , m_city(city)
    , m_room(room)
    , m_map(new TileView)
    , m_chart(new PhaseChart)
    , m_panel(new ControlPanel)
    , m_log(new QPlainTextEdit)
{
    setWindowTitle(tr("%1 traffic control - demo workstation").arg(city.name()));
    m_map->setZoomMin(StreetMapRenderer::MinLevel);
    m_map->setZoomMax(StreetMapRenderer::MaxLevel);
    m_map->setOpacity(1.0);
    m_log->setReadOnly(true);
    m_log->setMaximumBlockCount(LogLineLimit);
    QFont logFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    logFont.setPointSize(8);
    m_log->setFont(logFont);

    auto mapAndChart = new QSplitter(Qt::Vertical);
    mapAndChart->addWidget(m_map);
    mapAndChart->addWidget(m_chart);
    mapAndChart->setSizes({ 560, 240 });
    auto side = new QWidget;
    auto sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(m_panel);
    sideLayout->addWidget(m_log, 1);
    auto main = new QSplitter(Qt::Horizontal);
    main->addWidget(mapAndChart);
    main->addWidget(side);
    main->setSizes({ 860, 420 });
    setCentralWidget(main);
    createMenus();

    connect(&m_room, &ControlRoom::logLine, this, &Workstation::log);
    connect(&m_room, &ControlRoom::lightAdded, this, &Workstation::addLight);
    // Connection state reports replace the status bar message.
    connect(&m_room, &ControlRoom::connectionStateChanged, this,
            [this](const QString &text) { statusBar()->showMessage(tr("Server: %1").arg(text)); });
    connect(m_panel, &ControlPanel::commandGiven, this, &Workstation::log);
    connect(m_map, &TileView::mouseClicked, this, &Workstation::onMapClicked);
    connect(m_map, qOverload<int>(&TileView::zoomChanged), this, &Workstation::labelMarkers);
    // Whenever the chart's marker moves or its chosen row changes, the status line shows what the
    // chosen controller displayed at that time.
    connect(m_chart, &PhaseChart::selectedTimeChanged, this,
            [this] { statusBar()->showMessage(m_chart->selectedTimeText()); });
    resize(1280, 820);
}

void Workstation::createMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("Save &map background..."), this,
                    [this] { askAndSave(tr("Save map background"), &Workstation::saveMapImage); });
    file->addAction(tr("Save &chart..."), this, [this] { askAndSave(tr("Save chart"), &Workstation::saveChartImage); });
    file->addAction(tr("Save &window..."), this,
                    [this] { askAndSave(tr("Save window"), &Workstation::saveWindowImage); });
    file->addSeparator();
    file->addAction(tr("&Quit"), this, &QWidget::close, QKeySequence::Quit);
    QMenu *map = menuBar()->addMenu(tr("&Map"));
    map->addAction(tr("&Tile servers..."), m_map, &TileView::setupMaps);
    map->addAction(tr("Show the &whole city"), this, &Workstation::fitCity);
}

void Workstation::setTileServer(const QString &urlTemplate, const QString &cacheDir)
{
    // Replaces any tile servers the view had with a single entry named after the city.
    m_map->clearTileServers();
    m_map->addTileServer(tr("%1 streets").arg(m_city.name()), cacheDir, urlTemplate);
}

void Workstation::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // m_fitted limits the automatic fit to the first show, so later shows keep the operator's
    // view.
    if (!m_fitted) {
        m_fitted = true;
        // Once the layout has given the map its size.
        QTimer::singleShot(0, this, &Workstation::fitCity);
    }
}

void Workstation::fitCity()
{
    // The view takes its vertical scale from the latitude at its top edge
    // when the zoom changes, so it has to look at the city before zooming.
    const QRectF bounds = m_city.intersectionBounds();
    m_map->centerOn(bounds.center());
    m_map->setZoom(StreetMapRenderer::MinLevel + 0.5);
    // A margin around the intersections leaves room for the markers' names.
    const double dx = bounds.width() * 0.15;
    const double dy = bounds.height() * 0.25;
    m_map->fitInViewZ(bounds.adjusted(-dx, -dy, dx, dy), StreetMapRenderer::MaxLevel - 1);
}

void Workstation::addLight(TrafficLight *light)
{
    const Intersection *place = m_city.intersection(light->id());
    // A controller whose id has no intersection gets a fallback name and a log line but no marker.
    // It still gets a chart row.
    const QString name = place ? place->name : tr("Controller %1").arg(light->id());
    if (place) {
        auto marker = new ControllerMarker(*light, name, place->position);
        // The name visibility starts out as labelMarkers would set it at the current zoom.
        marker->setNameShown(m_map->zoom() >= NamesLevel);
        m_map->scene()->addItem(marker);
        m_markers.insert(light, marker);
    } else {
        log(tr("Controller %1 is not on the city map").arg(light->id()));
    }
    m_chart->addRow(light, name);
    // Each controller's lambda captures its own light, so onLightChanged always knows which one
    // changed.
    connect(light, &LightObject::stateChanged, this, [this, light] { onLightChanged(light); });
}

void Workstation::labelMarkers(int level)
{
    for (ControllerMarker *marker : qAsConst(m_markers))
        marker->setNameShown(level >= NamesLevel);
}

void Workstation::onLightChanged(TrafficLight *light)
{
    // Only controllers with a marker are in m_markers. For the others, value() gives null and only
    // the chart records the change.
    if (ControllerMarker *marker = m_markers.value(light))
        marker->refresh();
    m_chart->record(light);
    if (light == m_chosen)
        m_panel->refresh();
}

void Workstation::onMapClicked(int button, QPointF scenePoint)
{
    if (button != Qt::LeftButton)
        return;
    // The distance is measured in view pixels, so the pick reach stays Radius + PickSlack pixels
    // at any zoom.
    const QPointF clicked = m_map->mapFromScene(scenePoint);
    for (auto it = m_markers.cbegin(); it != m_markers.cend(); ++it) {
        const QPointF centre = m_map->mapFromScene(it.value()->pos());
        if (QLineF(clicked, centre).length() <= ControllerMarker::Radius + PickSlack) {
            // When two markers are within reach, the first one in the map's iteration order wins.
            choose(it.key());
            return;
        }
    }
}

bool Workstation::markerPixel(TrafficLight *light, QPoint *pixel) const
{
    const ControllerMarker *marker = m_markers.value(light);
    // Without a marker, false is returned and *pixel is left untouched. Otherwise the result tells
    // whether the marker lies inside the visible viewport.
    if (!marker)
        return false;
    *pixel = m_map->mapFromScene(marker->pos());
    return m_map->viewport()->rect().contains(*pixel);
}

void Workstation::choose(TrafficLight *light)
{
    m_chosen = light;
    // Every marker is told, so the previously chosen one loses its highlight.
    for (ControllerMarker *marker : qAsConst(m_markers))
        marker->setChosen(&marker->light() == light);
    const ControllerMarker *marker = m_markers.value(light);
    // A controller without a marker still reaches the panel, under the fallback name.
    m_panel->setLight(light, marker ? marker->name() : tr("Controller %1").arg(light->id()));
    m_chart->setChosen(light);
    log(tr("Chosen: controller %1").arg(light->id()));
}

void Workstation::log(const QString &line)
{
    // Each line is stamped with the wall-clock time to the millisecond and scrolled into view. It
    // is also copied to standard output and flushed at once, so a reader on a pipe sees it
    // immediately.
    const QString stamped = QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz ")) + line;
    m_log->appendPlainText(stamped);
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
    std::fprintf(stdout, "%s\n", stamped.toUtf8().constData());
    std::fflush(stdout);
}

void Workstation::askAndSave(const QString &title, bool (Workstation::*save)(const QString &))
{
    const QString fileName = QFileDialog::getSaveFileName(this, title, QDir::homePath(), tr("Images (*.png *.jpg)"));
    // An empty name means the dialog was cancelled; then nothing is saved or logged.
    if (fileName.isEmpty())
        return;
    // save points at one of the three save methods, which report success as a bool.
    if ((this->*save)(fileName))
        log(tr("Saved %1").arg(QDir::toNativeSeparators(fileName)));
    else
        log(tr("Could not save %1").arg(QDir::toNativeSeparators(fileName)));
}

bool Workstation::saveMapImage(const QString &fileName)
{
    // Only the part of the scene the viewport shows is saved, as its bounding box in scene
    // coordinates.
    const QRectF shown = m_map->mapToScene(m_map->viewport()->rect()).boundingRect();
    return m_map->saveBackground(shown, fileName);
}

bool Workstation::saveChartImage(const QString &fileName)
{
    // The chart is saved at its current widget size.
    return m_chart->saveAsImage(fileName, m_chart->size());
}

bool Workstation::saveWindowImage(const QString &fileName)
{
    // grab() renders the window with all its children, so the image matches what the operator
    // sees.
    return grab().save(fileName);
}
