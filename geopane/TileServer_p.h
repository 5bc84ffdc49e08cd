#ifndef GEOPANE_TILESERVER_P_H
#define GEOPANE_TILESERVER_P_H

#include <QString>

/*!
    \internal
    One tile server of a view's list: where its tiles come from and where
    they are cached.
*/
struct TileServer
{
    QString name; //!< unique label, also the text of its layer button
    QString url; //!< url template (%1 level, %2 column, %3 row), or the Bing Maps metadata request
    QString ext; //!< file extension of the cached tiles
    QString dir; //!< cache folder
    bool bing = false; //!< the server is Bing Maps
};

#endif
