#ifndef GEOPANE_GEOPANE_H
#define GEOPANE_GEOPANE_H

// Everything a host application needs to show a map.
#include <geopane/TileView.h>
#include <geopane/geopane_export.h>

#endif
