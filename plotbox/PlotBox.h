#ifndef PLOTBOX_PLOTBOX_H
#define PLOTBOX_PLOTBOX_H

// Everything the plotbox chart library exports.

#include <plotbox/Axis.h>
#include <plotbox/Chart.h>
#include <plotbox/ColorHBoxSeries.h>
#include <plotbox/LineSeries.h>
#include <plotbox/PointSeries.h>
#include <plotbox/RectangleSeries.h>
#include <plotbox/Series.h>
#include <plotbox/VLine.h>

#endif
