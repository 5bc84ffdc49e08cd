#ifndef PLOTBOX_AXIS_P_H
#define PLOTBOX_AXIS_P_H

#include <QFont>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace plotbox {

class AxisPrivate
{
public:
    explicit AxisPrivate(QWidget *widget);

    QString labelString(double value, bool full) const;
    void updateLabelsSize();
    void requestRelayout();

    // Guarded: an axis handle may outlive the chart widget it was made for.
    QPointer<QWidget> widget;
    bool datetime = false;
    QString datetimeFormat;
    int labelsHeight = 0;
    int labelsWidth = 0;
    QFont labelsFont;
    double min = 0;
    double max = 0;
    QMap<double, QString> customLabels;
    double cycleOffset = 0;
    double cyclePeriod = 0;
};

} // namespace plotbox

#endif
