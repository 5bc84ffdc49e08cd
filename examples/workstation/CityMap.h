#ifndef WORKSTATION_CITYMAP_H
#define WORKSTATION_CITYMAP_H

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

// A controlled intersection: the device id of its controller and where it is.
struct Intersection
{
    quint32 id = 0;
    QString name;
    QPointF position; // x longitude, y latitude, degrees
};

// A street, lane or river: a named line of a width in metres.
struct Street
{
    QString name;
    QString kind; // "avenue", "street", "lane" or "river"
    double widthMetres = 10;
    QPolygonF points; // degrees
};

// A park or a stretch of water.
struct Area
{
    QString name;
    QString kind; // "park" or "water"
    QPolygonF points; // degrees
};

// The demo city as one data file describes it. The simulator takes its
// controller ids from it, the tile renderer its streets and the workstation
// its intersections, so the three always agree.
class CityMap
{
public:
    // Reads the city from the JSON file at \a path; false with \a error set when it cannot.
    bool load(const QString &path, QString *error);

    QString name() const { return m_name; }
    // Where the city's name is written on the map.
    QPointF labelPosition() const { return m_labelPosition; }
    const QList<Intersection> &intersections() const { return m_intersections; }
    const QList<Street> &streets() const { return m_streets; }
    const QList<Area> &areas() const { return m_areas; }
    QList<quint32> controllerIds() const;
    const Intersection *intersection(quint32 id) const;
    // The rectangle holding every intersection, in degrees.
    QRectF intersectionBounds() const;

private:
    QString m_name;
    QPointF m_labelPosition;
    QList<Intersection> m_intersections;
    QList<Street> m_streets;
    QList<Area> m_areas;
};

#endif
