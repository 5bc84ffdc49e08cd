#ifndef GEOPANE_TILEMATH_P_H
#define GEOPANE_TILEMATH_P_H

#include <geopane/geopane_export.h>

#include <QHashFunctions>
#include <QPoint>
#include <QString>

/*!
    Conversions between degrees and Web Mercator tile numbers.

    At level z there are 2^z columns and rows; column 0 starts at longitude -180
    and row 0 at the north edge. Tile numbers are not clamped to the map: rows
    beyond the poles and columns beyond +/-180 degrees are named like any
    other. Results that do not fit into an int (or come from a latitude with no
    Mercator row, such as beyond the poles) saturate instead of overflowing.
*/
namespace TileMath {

/*! Returns the column at level \a z that contains longitude \a lon. */
GEOPANE_EXPORT int lonToTileX(double lon, int z);
/*! Returns the row at level \a z that contains latitude \a lat. */
GEOPANE_EXPORT int latToTileY(double lat, int z);
/*! Returns the longitude of the west edge of column \a x at level \a z. */
GEOPANE_EXPORT double tileXToLon(int x, int z);
/*! Returns the latitude of the north edge of row \a y at level \a z. */
GEOPANE_EXPORT double tileYToLat(int y, int z);
/*! Returns the width of one column at level \a z in degrees: 360 / 2^z. */
GEOPANE_EXPORT double tileWidthDegrees(int z);
/*! Returns the Bing Maps quadkey of column \a x, row \a y at level \a z. */
GEOPANE_EXPORT QString quadKey(int x, int y, int z);
/*! Converts \a value to a tile index, truncating towards zero and saturating. */
GEOPANE_EXPORT int toTileIndex(double value);

} // namespace TileMath

/*!
    Hash of a tile position, x + y * 65536 in 32-bit wrapping arithmetic
    (done unsigned so that the wrap is defined).
*/
inline uint qHash(const QPoint &position, uint seed = 0) noexcept
{
    return (uint(position.x()) + uint(position.y()) * 65536u) ^ seed;
}

#endif
