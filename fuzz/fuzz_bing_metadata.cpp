// Reads arbitrary bytes as a Bing Maps imagery metadata answer, checks what
// the tile manager takes from it, and builds the tile urls of a few addresses
// from the template it yields.

#include <geopane/TileManager_p.h>
#include <geopane/TileMath_p.h>

#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace {

struct Address
{
    int z;
    int x;
    int y;
};

// The first and last tiles of some levels, and positions beyond the map,
// which a view near the poles or the date line asks for too.
const Address addresses[] = { { 0, 0, 0 }, { 1, 1, 0 }, { 3, 3, 5 }, { 19, 262143, 174762 }, { 23, (1 << 23) - 1, 0 },
    { 30, -1, 1 << 29 }, { 5, -7, 40 } };

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void buildUrls(const TileManager::BingMetadata &metadata)
{
    for (const Address &address : addresses) {
        const QString key = TileMath::quadKey(address.x, address.y, address.z);
        require(key.size() == address.z);
        const QString url
            = TileManager::bingTileUrl(metadata.urlTemplate, metadata.subdomains, address.z, address.x, address.y);
        require(url.size() <= TileManager::MaxUrlLength);
        // The manager hands the text to QUrl as it requests the tile.
        if (!url.isEmpty())
            (void)QUrl(url, QUrl::TolerantMode).isValid();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));
    const TileManager::BingMetadata metadata = TileManager::parseBingMetadata(body);
    // A success carries everything the exchange goes on with; a template is
    // only taken together with the subdomains it needs.
    if (metadata.errorText.isEmpty())
        require(!metadata.urlTemplate.isEmpty() && !metadata.logoUrl.isEmpty());
    if (metadata.urlTemplate.contains(QLatin1String("{subdomain}")))
        require(!metadata.subdomains.isEmpty());
    if (!metadata.urlTemplate.isEmpty())
        buildUrls(metadata);
    (void)QUrl(metadata.logoUrl, QUrl::TolerantMode).isValid();
    return 0;
}
