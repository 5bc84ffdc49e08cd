#ifndef GEOPANE_TILESERVERSETTINGS_P_H
#define GEOPANE_TILESERVERSETTINGS_P_H

#include "TileServer_p.h"

#include <QString>

#include <memory>
#include <vector>

/*!
    \internal
    The map's options as kept in the application's settings, group "Map":
    the tile servers (array "TileServers"), the name of the current one,
    antialiasing and the tile layer's opacity.
*/
class TileServerSettings
{
public:
    /*! Url of an entry that names none: a tile server on the local machine. */
    static const QString DefaultUrl;

    /*! Reads the group "Map" of the application's default settings. */
    static TileServerSettings load();
    /*! Writes \a servers, \a current (if any), \a antialiasing and \a opacity to the group "Map". */
    static void save(const std::vector<std::unique_ptr<TileServer>> &servers, const TileServer *current,
        bool antialiasing, double opacity);

    std::vector<TileServer> servers;
    QString current;
    bool antialiasing = false;
    bool hasOpacity = false; //!< the stored opacity converts to a number
    double opacity = 0;
};

#endif
