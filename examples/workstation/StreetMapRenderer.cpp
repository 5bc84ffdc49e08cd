/*
 * Paints each tile by moving the painter into the pixel space of the whole zoom level and drawing
 * the city's layers from the bottom up: built-up ground, parks and water, street casings, street
 * fills, then area, street and city names. The level decides which lanes and labels appear. A
 * street's width follows its metres at that level, with a floor so that narrow streets stay
 * visible. tilePng encodes the same image as PNG bytes.
 */
#include "StreetMapRenderer.h"

#include "CityMap.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

const QColor CountryColour(0xee, 0xf0, 0xe4);
const QColor BlockColour(0xe6, 0xdf, 0xd4);
const QColor ParkColour(0xc6, 0xe5, 0xb0);
const QColor WaterColour(0xa9, 0xd0, 0xe6);
const QColor CasingColour(0xa8, 0x9f, 0x92);
const QColor AvenueColour(0xff, 0xe3, 0x9a);
const QColor StreetColour(Qt::white);
const QColor LabelColour(0x33, 0x33, 0x33);

// Levels from which lanes, street names and lane names appear.
constexpr int LaneLevel = 14;
constexpr int StreetNameLevel = 15;
constexpr int LaneNameLevel = 16;
// Street names repeat along long streets about this many pixels apart.
constexpr double LabelSpacing = 420;
// The built-up area reaches this far beyond the outermost streets, in degrees.
constexpr double BuiltUpMargin = 0.0006;

constexpr double EarthCircumferenceMetres = 40075016.686;

// Ground metres per pixel: the equator length divided by the level's width in pixels, shrunk by
// cos(latitude). At level 16 on the equator this is 40075016.686 / (256 × 65536), about 2.39 m.
double metresPerPixel(double latitude, int z)
{
    return EarthCircumferenceMetres * qCos(qDegreesToRadians(latitude)) / (StreetMapRenderer::TileSize * double(1 << z));
}

QPolygonF toPixels(const QPolygonF &lonLat, int z)
{
    QPolygonF pixels;
    for (const QPointF &point : lonLat)
        pixels.append(StreetMapRenderer::worldPixel(point, z));
    return pixels;
}

QFont labelFont(int pixelSize, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace

StreetMapRenderer::StreetMapRenderer(const CityMap &city)
    : m_city(city)
{
}

// Web Mercator: longitude maps linearly onto 0..size, and latitude maps through ln(tan φ + sec φ),
// which puts the equator at size / 2. At level 12, size is 256 × 4096 = 1048576, so longitude 0
// gives x = 524288.
QPointF StreetMapRenderer::worldPixel(const QPointF &lonLat, int z)
{
    const double size = TileSize * double(1 << z);
    const double phi = qDegreesToRadians(lonLat.y());
    const double x = (lonLat.x() + 180.0) / 360.0 * size;
    const double y = (0.5 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / (2 * M_PI)) * size;
    return QPointF(x, y);
}

QImage StreetMapRenderer::tile(int z, int x, int y) const
{
    QImage image(TileSize, TileSize, QImage::Format_RGB32);
    image.fill(CountryColour);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Everything is drawn in the pixels of the whole level, so that lines and
    // labels that cross a tile's edge continue seamlessly in its neighbour.
    painter.translate(-double(x) * TileSize, -double(y) * TileSize);
    // The call order is the stacking order: each later layer paints over the earlier ones.
    drawGround(painter, z);
    drawAreas(painter, z);
    drawStreets(painter, z);
    drawAreaNames(painter, z);
    drawStreetNames(painter, z);
    drawCityName(painter, z);
    return image;
}

QByteArray StreetMapRenderer::tilePng(int z, int x, int y) const
{
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is encoded into memory through a QBuffer, so no file is involved.
    buffer.open(QIODevice::WriteOnly);
    tile(z, x, y).save(&buffer, "PNG");
    return png;
}

void StreetMapRenderer::drawGround(QPainter &painter, int z) const
{
    // The bounding box of every street except rivers, so a river running far out of town does not
    // stretch the built-up block.
    QRectF builtUp;
    for (const Street &street : m_city.streets()) {
        if (street.kind != QLatin1String("river"))
            builtUp |= street.points.boundingRect();
    }
    builtUp.adjust(-BuiltUpMargin, -BuiltUpMargin, BuiltUpMargin, BuiltUpMargin);
    // Latitude grows northward but pixel y grows southward, so the projected corners come out
    // upside down and normalized() puts the rectangle right way round.
    const QRectF pixels(worldPixel(builtUp.topLeft(), z), worldPixel(builtUp.bottomRight(), z));
    painter.fillRect(pixels.normalized(), BlockColour);
}

void StreetMapRenderer::drawAreas(QPainter &painter, int z) const
{
    for (const Area &area : m_city.areas()) {
        const bool water = area.kind == QLatin1String("water");
        // The outline is a slightly darker shade of the fill.
        painter.setPen(QPen(water ? WaterColour.darker(115) : ParkColour.darker(115), 1));
        painter.setBrush(water ? WaterColour : ParkColour);
        painter.drawPolygon(toPixels(area.points, z));
    }
}

bool StreetMapRenderer::isShown(const Street &street, int z) const
{
    // Only lanes depend on the level; every other kind, rivers included, is drawn at every level.
    return street.kind != QLatin1String("lane") || z >= LaneLevel;
}

double StreetMapRenderer::pixelWidth(const Street &street, int z) const
{
    const double latitude = street.points.boundingRect().center().y();
    const double minimum = street.kind == QLatin1String("lane") ? 1.0 : 1.6;
    // Uses metres per pixel at the street's middle latitude, with a floor of 1 pixel for lanes and
    // 1.6 for other streets. At level 12 a pixel covers roughly 38 m, so a 10 m street gets the
    // 1.6 floor.
    return qMax(minimum, street.widthMetres / metresPerPixel(latitude, z));
}

void StreetMapRenderer::drawStreets(QPainter &painter, int z) const
{
    painter.setBrush(Qt::NoBrush);
    // All casings first, so that crossing streets join without a border between them.
    for (const Street &street : m_city.streets()) {
        if (!isShown(street, z) || street.kind == QLatin1String("river"))
            continue;
        // The casing is 2 pixels wider than the fill, which leaves a 1 pixel border on each side.
        // Rivers get no casing.
        painter.setPen(QPen(CasingColour, pixelWidth(street, z) + 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.drawPolyline(toPixels(street.points, z));
    }
    // The second pass paints the fills over all the casings. Rivers are painted in water colour
    // and avenues in their own colour.
    for (const Street &street : m_city.streets()) {
        if (!isShown(street, z))
            continue;
        const QColor colour = street.kind == QLatin1String("river")    ? WaterColour
                              : street.kind == QLatin1String("avenue") ? AvenueColour
                                                                       : StreetColour;
        painter.setPen(QPen(colour, pixelWidth(street, z), Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.drawPolyline(toPixels(street.points, z));
    }
}

void StreetMapRenderer::drawStreetNames(QPainter &painter, int z) const
{
    if (z < StreetNameLevel)
        return;
    for (const Street &street : m_city.streets()) {
        if (street.kind == QLatin1String("lane") && z < LaneNameLevel)
            continue;
        const QPolygonF pixels = toPixels(street.points, z);
        const int pixelSize = street.kind == QLatin1String("lane") ? 10 : 12;
        const double textWidth = QFontMetricsF(labelFont(pixelSize)).horizontalAdvance(street.name);
        for (int i = 1; i < pixels.size(); ++i) {
            const QLineF segment(pixels.at(i - 1), pixels.at(i));
            // A segment shorter than the text plus 40 pixels gets no label, so names never overrun
            // their segment.
            if (segment.length() < textWidth + 40)
                continue;
            double angle = -segment.angle(); // QLineF counts angles anticlockwise
            // Folds the angle into -90..90 so that text never reads upside down. For example,
            // segment.angle() 200 gives -200, then 160, then -20.
            if (angle < -90)
                angle += 360;
            if (angle > 90)
                angle -= 180;
            // One label per LabelSpacing pixels, at least one, each centred in an equal part of
            // the segment. A 1000 pixel segment gets 2 labels, at 25% and 75% of its length.
            const int count = qMax(1, int(segment.length() / LabelSpacing));
            for (int k = 0; k < count; ++k)
                drawLabel(painter, segment.pointAt((k + 0.5) / count), angle, street.name, pixelSize);
        }
    }
}

void StreetMapRenderer::drawAreaNames(QPainter &painter, int z) const
{
    if (z < StreetNameLevel)
        return;
    for (const Area &area : m_city.areas())
        drawLabel(painter, toPixels(area.points, z).boundingRect().center(), 0, area.name, 12);
}

void StreetMapRenderer::drawCityName(QPainter &painter, int z) const
{
    // The city name shows only below the level where street names start, so the two never appear
    // together.
    if (z >= StreetNameLevel)
        return;
    const QPointF centre = worldPixel(m_city.labelPosition(), z);
    // Levels up to 12 use size 13; higher levels use 18, which drawLabel makes bold.
    drawLabel(painter, centre, 0, m_city.name(), z <= 12 ? 13 : 18);
}

// A text centred on \a centre, turned by \a angle degrees, with a white halo
// so that it stays readable on any ground.
void StreetMapRenderer::drawLabel(QPainter &painter, const QPointF &centre, double angle, const QString &text, int pixelSize)
{
    // Sizes above 12 are bold. The path is laid out so that its middle sits on the origin: shifted
    // left by half its advance and down by half of ascent minus descent. This lets translate and
    // rotate turn it about its centre.
    const QFont font = labelFont(pixelSize, pixelSize > 12);
    const QFontMetricsF metrics(font);
    QPainterPath path;
    path.addText(-metrics.horizontalAdvance(text) / 2, (metrics.ascent() - metrics.descent()) / 2, font, text);
    painter.save();
    painter.translate(centre);
    painter.rotate(angle);
    // The 3 pixel white stroke under the fill forms the halo.
    painter.strokePath(path, QPen(QColor(255, 255, 255, 220), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, LabelColour);
    painter.restore();
}
