/*
 * Checks the tile arithmetic of square Mercator maps as data-driven QtTest cases: longitude and
 * latitude to tile column and row and back, the edges of given tiles, quadkeys, and the hash of a
 * tile position. Each _data slot fills a table of rows, and its twin slot fetches one row per run
 * and compares the conversions with it.
 */
#include <geopane/TileMath_p.h>

#include <QtTest>

#include <cmath>
#include <limits>

class TestTileMath : public QObject
{
    Q_OBJECT

private slots:
    void tileNumbers_data();
    void tileNumbers();
    void edgesOfTiles_data();
    void edgesOfTiles();
    void quadKey_data();
    void quadKey();
    void positionHash();
};

void TestTileMath::tileNumbers_data()
{
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<int>("z");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("onMap");

    // At level 1 the world is 2×2 tiles, so longitude 0 gives (0 + 180) / 360 · 2 = 1, the eastern
    // half; latitude 0 lies on the row boundary and likewise lands in row 1.
    QTest::newRow("origin, level 1") << 0.0 << 0.0 << 1 << 1 << 1 << true;
    QTest::newRow("whole world, level 0") << -180.0 << 85.0 << 0 << 0 << 0 << true;
    QTest::newRow("Moscow, level 10") << 37.6173 << 55.7558 << 10 << 619 << 320 << true;
    QTest::newRow("St Petersburg, level 12") << 29.9 << 59.95 << 12 << 2388 << 1190 << true;
    QTest::newRow("New York, level 15") << -74.006 << 40.7128 << 15 << 9647 << 12320 << true;
    QTest::newRow("Sydney, level 5") << 151.2093 << -33.8688 << 5 << 29 << 19 << true;
    QTest::newRow("south-east corner, level 3") << 179.999 << -85.0 << 3 << 7 << 7 << true;
    QTest::newRow("Tokyo, level 19") << 139.69 << 35.68 << 19 << 465582 << 206455 << true;

    // Tiles beyond the map are named too; what does not fit an int saturates.
    const int lowest = std::numeric_limits<int>::min();
    const int highest = std::numeric_limits<int>::max();
    // Latitude 89 at level 3 comes to about −2.04 tiles and the row expects −2, so the fraction is
    // cut toward zero rather than floored.
    QTest::newRow("north of the map") << 0.0 << 89.0 << 3 << 4 << -2 << false;
    QTest::newRow("south of the map") << 0.0 << -89.0 << 3 << 4 << 10 << false;
    QTest::newRow("east of +180") << 190.0 << 0.0 << 2 << 4 << 2 << false;
    // −200° at level 2 is (−20 / 360) · 4 ≈ −0.22 of a tile and the row expects column 0, again
    // cut toward zero.
    QTest::newRow("west of -180") << -200.0 << 0.0 << 2 << 0 << 2 << false;
    // Latitude 95 is past the pole; the row expects the lowest int rather than a wrapped value.
    // 1e300 degrees east likewise expects the highest.
    QTest::newRow("beyond the pole saturates") << 0.0 << 95.0 << 10 << 512 << lowest << false;
    QTest::newRow("far east saturates") << 1e300 << 0.0 << 10 << highest << 512 << false;
    // At level 40 there are 2^40 tiles per side, more than an int can count, so both numbers
    // saturate to the int maximum.
    QTest::newRow("level beyond an int shift") << 0.0 << 0.0 << 40 << highest << highest << false;
}

void TestTileMath::tileNumbers()
{
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(int, z);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, onMap);

    QCOMPARE(TileMath::lonToTileX(lon, z), x);
    QCOMPARE(TileMath::latToTileY(lat, z), y);
    // Rows off the map have no tile to invert, so only the forward conversion is checked for them.
    if (!onMap)
        return;
    // The inverse gives the west and north edges of the tile holding the point.
    QVERIFY(TileMath::tileXToLon(x, z) <= lon);
    QVERIFY(lon < TileMath::tileXToLon(x + 1, z));
    QVERIFY(TileMath::tileYToLat(y, z) >= lat);
    QVERIFY(lat > TileMath::tileYToLat(y + 1, z));
    // A point 1e-9 inside the west or north edge must map back to the same tile, so each edge
    // belongs to the tile east or south of it.
    QCOMPARE(TileMath::lonToTileX(TileMath::tileXToLon(x, z) + 1e-9, z), x);
    QCOMPARE(TileMath::latToTileY(TileMath::tileYToLat(y, z) - 1e-9, z), y);
}

void TestTileMath::edgesOfTiles_data()
{
    QTest::addColumn<int>("tile");
    QTest::addColumn<int>("z");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");

    // Each row uses one number for both column and row. 85.0511287798066 is the latitude where the
    // square Mercator map ends; tile 320 of 1024 at level 10 starts at 320 / 1024 · 360 − 180 =
    // −67.5.
    QTest::newRow("0, level 0") << 0 << 0 << -180.0 << 85.0511287798066;
    QTest::newRow("1, level 1") << 1 << 1 << 0.0 << 0.0;
    QTest::newRow("2, level 1 (south edge)") << 2 << 1 << 180.0 << -85.0511287798066;
    QTest::newRow("320, level 10") << 320 << 10 << -67.5 << 55.77657301866769;
    QTest::newRow("1190, level 12") << 1190 << 12 << -75.41015625 << 59.977005492196;
}

void TestTileMath::edgesOfTiles()
{
    QFETCH(int, tile);
    QFETCH(int, z);
    QFETCH(double, lon);
    QFETCH(double, lat);

    // Longitude is linear in the tile number and compares exactly; latitude goes through
    // trigonometry, so it gets a 1e-9 tolerance.
    QCOMPARE(TileMath::tileXToLon(tile, z), lon);
    QVERIFY(std::abs(TileMath::tileYToLat(tile, z) - lat) < 1e-9);
}

void TestTileMath::quadKey_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("z");
    QTest::addColumn<QString>("key");

    QTest::newRow("level 0") << 0 << 0 << 0 << QString();
    // Each quadkey digit takes one bit of x and one of y per level, most significant first, as x
    // bit + 2 · y bit. With x = 011 and y = 101 this gives 0+2, 1+0, 1+2, so "213". Level 0 gives
    // the empty string.
    QTest::newRow("column 3, row 5, level 3") << 3 << 5 << 3 << QStringLiteral("213");
    QTest::newRow("level 1 corners") << 1 << 1 << 1 << QStringLiteral("3");
    QTest::newRow("column 35210, row 21493, level 16") << 35210 << 21493 << 16 << QStringLiteral("1202102332221212");
}

void TestTileMath::quadKey()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, z);
    QFETCH(QString, key);

    QCOMPARE(TileMath::quadKey(x, y, z), key);
}

void TestTileMath::positionHash()
{
    // The expected values are x plus y · 65536 in unsigned arithmetic. So (−1, 0) becomes all
    // ones, and (0, 65536) wraps to 0, the same hash as (0, 0).
    QCOMPARE(qHash(QPoint(3, 2)), uint(3 + 2 * 65536));
    QCOMPARE(qHash(QPoint(-1, 0)), uint(0xffffffffu));
    QCOMPARE(qHash(QPoint(0, 65536)), uint(0));
}

QTEST_GUILESS_MAIN(TestTileMath)
#include "tst_tilemath.moc"
