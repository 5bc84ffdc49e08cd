/*
 * Reads a city description from a JSON file, namely its name, label position, intersections,
 * streets and areas, and answers queries about the intersections. load appends to the member lists
 * and reports the first problem through *error and a false return, and it may already have
 * appended entries by then. Intersection ids must be positive and unique, and at least one
 * intersection must exist. controllerIds, intersection and intersectionBounds each walk the
 * intersection list in file order.
 */
#include "CityMap.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A missing or non-numeric element yields 0, so short or malformed pairs still give a point.
QPointF pointFrom(const QJsonValue &value)
{
    const QJsonArray pair = value.toArray();
    return QPointF(pair.at(0).toDouble(), pair.at(1).toDouble());
}

QPolygonF polygonFrom(const QJsonValue &value)
{
    QPolygonF polygon;
    for (const QJsonValue &point : value.toArray())
        polygon.append(pointFrom(point));
    return polygon;
}

// Missing "lon" or "lat" keys read as 0.
QPointF lonLatFrom(const QJsonObject &object)
{
    return QPointF(object.value(QLatin1String("lon")).toDouble(), object.value(QLatin1String("lat")).toDouble());
}

} // namespace

bool CityMap::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    // A root that is valid JSON but not an object gives an empty object with no parse error, and
    // the load then fails with "no intersections".
    const QJsonObject root = QJsonDocument::fromJson(file.readAll(), &parseError).object();
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1: %2").arg(path, parseError.errorString());
        return false;
    }
    m_name = root.value(QLatin1String("city")).toString();
    m_labelPosition = lonLatFrom(root.value(QLatin1String("label")).toObject());
    for (const QJsonValue &value : root.value(QLatin1String("intersections")).toArray()) {
        const QJsonObject object = value.toObject();
        // A missing or non-numeric id becomes -1, so the check below rejects it.
        const int id = object.value(QLatin1String("id")).toInt(-1);
        // intersection() looks for duplicates among the entries appended so far, which makes this
        // loop quadratic in the number of intersections.
        if (id <= 0 || intersection(quint32(id))) {
            *error = QStringLiteral("%1: intersection without a unique positive id").arg(path);
            return false;
        }
        m_intersections.append({ quint32(id), object.value(QLatin1String("name")).toString(), lonLatFrom(object) });
    }
    for (const QJsonValue &value : root.value(QLatin1String("streets")).toArray()) {
        const QJsonObject object = value.toObject();
        // Width defaults to 10 when the key is absent.
        m_streets.append({ object.value(QLatin1String("name")).toString(), object.value(QLatin1String("kind")).toString(),
                           object.value(QLatin1String("width")).toDouble(10), polygonFrom(object.value(QLatin1String("points"))) });
    }
    for (const QJsonValue &value : root.value(QLatin1String("areas")).toArray()) {
        const QJsonObject object = value.toObject();
        m_areas.append({ object.value(QLatin1String("name")).toString(), object.value(QLatin1String("kind")).toString(),
                         polygonFrom(object.value(QLatin1String("points"))) });
    }
    if (m_intersections.isEmpty()) {
        *error = QStringLiteral("%1: no intersections").arg(path);
        return false;
    }
    return true;
}

QList<quint32> CityMap::controllerIds() const
{
    QList<quint32> ids;
    for (const Intersection &crossing : m_intersections)
        ids.append(crossing.id);
    return ids;
}

// The returned pointer points into m_intersections and is valid only while that list is unchanged.
// Unknown ids give nullptr.
const Intersection *CityMap::intersection(quint32 id) const
{
    for (const Intersection &crossing : m_intersections) {
        if (crossing.id == id)
            return &crossing;
    }
    return nullptr;
}

// After a successful load the list is non-empty, so the rectangle covers at least one point. A
// single intersection gives a zero-size rectangle.
QRectF CityMap::intersectionBounds() const
{
    QPolygonF positions;
    for (const Intersection &crossing : m_intersections)
        positions.append(crossing.position);
    return positions.boundingRect();
}
