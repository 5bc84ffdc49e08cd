/*
 * Inline helpers for the plotbox tests: reach a Chart's private object, render the chart to an
 * image through saveAsImage, build a line series from points, show a chart at a given size, and
 * count pixels of one colour in a region.
 */
#ifndef PLOTBOX_TESTS_CHARTTESTSUPPORT_H
#define PLOTBOX_TESTS_CHARTTESTSUPPORT_H

// Shared by the plotbox autotests: reaching the chart's private object and
// rendering a chart into an image.

#include <plotbox/Chart.h>
#include <plotbox/Chart_p.h>
#include <plotbox/LineSeries.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace ChartTestSupport {

inline plotbox::ChartPrivate *privateOf(plotbox::Chart &chart)
{
    // Searching only direct children skips any ChartPrivate deeper in the object tree.
    return chart.findChild<plotbox::ChartPrivate *>(QString(), Qt::FindDirectChildrenOnly);
}

// Renders through saveAsImage, the path a host uses.
inline QImage render(plotbox::Chart &chart, QSize size)
{
    // The image is read before dir goes out of scope and deletes the file; a failed save yields a
    // null image.
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("chart.png"));
    if (!chart.saveAsImage(fileName, size))
        return QImage();
    // Converted to ARGB32 so pixel reads behave the same whatever format the PNG decodes to.
    return QImage(fileName).convertToFormat(QImage::Format_ARGB32);
}

inline plotbox::LineSeries *lineThrough(const QVector<QPointF> &points)
{
    auto series = new plotbox::LineSeries;
    for (const QPointF &p : points)
        series->addPoint(p);
    return series;
}

inline bool showChart(plotbox::Chart &chart, QSize size)
{
    chart.resize(size);
    chart.show();
    return QTest::qWaitForWindowExposed(&chart);
}

inline int countColour(const QImage &image, const QRect &area, QColor colour)
{
    int count = 0;
    // The area is clipped to the image, so rectangles reaching past its edge count only the pixels
    // inside.
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            // rgb() reports alpha as opaque, so only red, green and blue are compared, and they
            // must match exactly.
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                ++count;
        }
    }
    return count;
}

} // namespace ChartTestSupport

#endif
