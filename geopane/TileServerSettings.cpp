/*
 * Reads and writes the map options in the application's default QSettings, group "Map". load()
 * walks the "TileServers" array and fills each entry's missing keys with defaults through
 * readServer(), then reads antialiasing and opacity. save() rewrites the whole array from the
 * view's owned server records. Each call opens and closes the group and the array itself, so the
 * two can be called in any order.
 */
#include "TileServerSettings_p.h"

#include <QSettings>

namespace {

const QString Group = QStringLiteral("Map");
const QString Servers = QStringLiteral("TileServers");
const QString CurrentKey = QStringLiteral("current");
const QString NameKey = QStringLiteral("name");
const QString UrlKey = QStringLiteral("url");
const QString ExtKey = QStringLiteral("ext");
const QString DirKey = QStringLiteral("dir");
const QString BingKey = QStringLiteral("bing");
const QString AntialiasingKey = QStringLiteral("antialiasing");
const QString OpacityKey = QStringLiteral("opacity");

// Reads the entry at the settings' current array index. The one-based position only names an entry
// stored without a name: position 3 gives "ts3", whose cache folder then defaults to "ts3_data".
TileServer readServer(const QSettings &settings, int position)
{
    TileServer server;
    server.name = settings.value(NameKey, QStringLiteral("ts%1").arg(position)).toString();
    server.url = settings.value(UrlKey, TileServerSettings::DefaultUrl).toString();
    server.ext = settings.value(ExtKey, QStringLiteral("png")).toString();
    server.dir = settings.value(DirKey, server.name + QStringLiteral("_data")).toString();
    server.bing = settings.value(BingKey, false).toBool();
    return server;
}

} // namespace

const QString TileServerSettings::DefaultUrl = QStringLiteral("http://127.0.0.1:8080/%1/%2/%3.png");

TileServerSettings TileServerSettings::load()
{
    TileServerSettings loaded;
    QSettings settings;
    settings.setIniCodec("UTF-8");
    settings.beginGroup(Group);
    loaded.current = settings.value(CurrentKey).toString();
    // beginReadArray() returns the stored size, which is 0 when the array is absent, so the list
    // then loads empty.
    const int count = settings.beginReadArray(Servers);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        loaded.servers.push_back(readServer(settings, i + 1));
    }
    settings.endArray();
    loaded.antialiasing = settings.value(AntialiasingKey, false).toBool();
    loaded.opacity = settings.value(OpacityKey).toDouble(&loaded.hasOpacity);
    settings.endGroup();
    return loaded;
}

void TileServerSettings::save(const std::vector<std::unique_ptr<TileServer>> &servers, const TileServer *current,
    bool antialiasing, double opacity)
{
    QSettings settings;
    settings.beginGroup(Group);
    // With no current server, the previously stored current name is left as it was.
    if (current)
        settings.setValue(CurrentKey, current->name);
    // Entries of a longer list saved earlier would otherwise stay behind.
    settings.remove(Servers);
    settings.beginWriteArray(Servers, int(servers.size()));
    for (int i = 0; i < int(servers.size()); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(NameKey, servers[i]->name);
        settings.setValue(UrlKey, servers[i]->url);
        settings.setValue(ExtKey, servers[i]->ext);
        settings.setValue(DirKey, servers[i]->dir);
        settings.setValue(BingKey, servers[i]->bing);
    }
    settings.endArray();
    settings.setValue(AntialiasingKey, antialiasing);
    settings.setValue(OpacityKey, opacity);
    settings.endGroup();
}
