#ifndef WORKSTATION_WORKSTATION_H
#define WORKSTATION_WORKSTATION_H

#include <QHash>
#include <QMainWindow>

class CityMap;
class ControlPanel;
class ControlRoom;
class ControllerMarker;
class PhaseChart;
class QPlainTextEdit;
class TileView;
class TrafficLight;

// The operator workstation: the city map with a marker per controller, the
// phase history chart below it, the controls of the chosen controller and
// the log of commands, replies and events.
class Workstation : public QMainWindow
{
    Q_OBJECT

public:
    Workstation(const CityMap &city, ControlRoom &room, QWidget *parent = nullptr);

    // Shows the tiles of \a urlTemplate, cached in \a cacheDir.
    void setTileServer(const QString &urlTemplate, const QString &cacheDir);
    // Chooses \a light as the controller the panel acts on.
    void choose(TrafficLight *light);
    TrafficLight *chosen() const { return m_chosen; }

    // The map pixel, in the viewport, where the marker of \a light stands; false if it has none.
    bool markerPixel(TrafficLight *light, QPoint *pixel) const;
    TileView *mapView() const { return m_map; }
    ControlPanel *controlPanel() const { return m_panel; }
    PhaseChart *phaseChart() const { return m_chart; }

    bool saveMapImage(const QString &fileName);
    bool saveChartImage(const QString &fileName);
    bool saveWindowImage(const QString &fileName);

    // Adds \a line to the log pane and to standard output.
    void log(const QString &line);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createMenus();
    void addLight(TrafficLight *light);
    void onMapClicked(int button, QPointF scenePoint);
    void onLightChanged(TrafficLight *light);
    void labelMarkers(int level);
    void askAndSave(const QString &title, bool (Workstation::*save)(const QString &));
    void fitCity();

    const CityMap &m_city;
    ControlRoom &m_room;
    TileView *m_map = nullptr;
    PhaseChart *m_chart = nullptr;
    ControlPanel *m_panel = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QHash<TrafficLight *, ControllerMarker *> m_markers;
    TrafficLight *m_chosen = nullptr;
    bool m_fitted = false;
};

#endif
