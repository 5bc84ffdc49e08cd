#ifndef WORKSTATION_STREETMAPRENDERER_H
#define WORKSTATION_STREETMAPRENDERER_H

#include <QByteArray>
#include <QImage>
#include <QPointF>

class CityMap;
class QPainter;
struct Street;

// Draws the demo city as a street map, in 256 x 256 pixel Web Mercator tiles:
// blocks, parks, water, streets and their names.
class StreetMapRenderer
{
public:
    static constexpr int TileSize = 256;
    // The levels the demo city is drawn at: from the whole town to single blocks.
    static constexpr int MinLevel = 12;
    static constexpr int MaxLevel = 17;

    explicit StreetMapRenderer(const CityMap &city);

    // The tile at level \a z, column \a x and row \a y.
    QImage tile(int z, int x, int y) const;
    // The same tile as PNG bytes.
    QByteArray tilePng(int z, int x, int y) const;

    // The pixel of (longitude, latitude) \a lonLat at level \a z, counted from the map's north-west corner.
    static QPointF worldPixel(const QPointF &lonLat, int z);

private:
    void drawGround(QPainter &painter, int z) const;
    void drawAreas(QPainter &painter, int z) const;
    void drawStreets(QPainter &painter, int z) const;
    void drawStreetNames(QPainter &painter, int z) const;
    void drawAreaNames(QPainter &painter, int z) const;
    void drawCityName(QPainter &painter, int z) const;
    bool isShown(const Street &street, int z) const;
    double pixelWidth(const Street &street, int z) const;
    static void drawLabel(QPainter &painter, const QPointF &centre, double angle, const QString &text, int pixelSize);

    const CityMap &m_city;
};

#endif
