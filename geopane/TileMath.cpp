#include "TileMath_p.h"

#include <cmath>
#include <limits>

namespace TileMath {

namespace {

constexpr double DegreesToRadians = 0.017453292519943295;
constexpr double RadiansToDegrees = 57.29577951308232;
constexpr double Pi = 3.14159265358979323846;

// Tiles per axis at level z; a double so that any level is defined.
double tilesPerAxis(int z)
{
    return std::ldexp(1.0, z);
}

} // namespace

int toTileIndex(double value)
{
    // A NaN comes from latitudes with no Mercator row (beyond the poles);
    // treat them like the far north so the caller gets a usable number.
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    if (std::isnan(value))
        return std::numeric_limits<int>::min();
    if (value <= lowest)
        return std::numeric_limits<int>::min();
    if (value >= highest)
        return std::numeric_limits<int>::max();
    return int(value);
}

int lonToTileX(double lon, int z)
{
    return toTileIndex((lon + 180.0) / 360.0 * tilesPerAxis(z));
}

int latToTileY(double lat, int z)
{
    const double phi = lat * DegreesToRadians;
    const double mercator = std::log(std::tan(phi) + 1.0 / std::cos(phi));
    return toTileIndex((0.5 - mercator / (2.0 * Pi)) * tilesPerAxis(z));
}

double tileXToLon(int x, int z)
{
    return x * 360.0 / tilesPerAxis(z) - 180.0;
}

double tileYToLat(int y, int z)
{
    const double t = Pi - y * 2.0 * Pi / tilesPerAxis(z);
    return std::atan((std::exp(t) - std::exp(-t)) / 2.0) * RadiansToDegrees;
}

double tileWidthDegrees(int z)
{
    return 360.0 / tilesPerAxis(z);
}

QString quadKey(int x, int y, int z)
{
    QString key;
    key.reserve(qMax(z, 0));
    for (int i = z; i >= 1; --i) {
        const uint mask = i <= 32 ? 1u << (i - 1) : 0u;
        const int digit = ((uint(x) & mask) ? 1 : 0) + ((uint(y) & mask) ? 2 : 0);
        key.append(QLatin1Char(char('0' + digit)));
    }
    return key;
}

} // namespace TileMath
