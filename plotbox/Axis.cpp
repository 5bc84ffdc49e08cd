/*
 * Axis is a handle: its methods forward to an AxisPrivate held by a shared_ptr, so every copy
 * reads and changes the same labels, cycle, format and range. Each setter that can change how a
 * label looks calls updateLabelsSize(), which measures either the custom labels or the full labels
 * of the range ends. setDatetime() also posts a relayout to the owning widget. labelString() adds
 * the cycle offset, wraps the result once into the period, then formats it.
 */
#include "Axis.h"

#include "Axis_p.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QResizeEvent>

#include <cmath>
#include <limits>

namespace plotbox {

namespace {

const char defaultDatetimeFormat[] = "dd.MM.yyyy\r\nhh:mm:ss";
constexpr int labelsPointSize = 8;

// Date-time labels read the value as unsigned 32-bit seconds; values outside
// that range are held at its ends instead of wrapping around.
qint64 labelSeconds(double value)
{
    // Written as !(value > 0) so that NaN also falls here and gives 0, the same as zero and
    // negative values.
    if (!(value > 0))
        return 0;
    // Clamps to 4294967295 before truncating: 1.5e10 gives 4294967295, and 12.9 gives 12.
    const double largest = std::numeric_limits<quint32>::max();
    return qint64(std::trunc(std::min(value, largest)));
}

} // namespace

AxisPrivate::AxisPrivate(QWidget *widget)
    : widget(widget)
    , labelsFont(QStringLiteral("Arial"), labelsPointSize)
{
    updateLabelsSize();
}

QString AxisPrivate::labelString(double value, bool full) const
{
    double v = value + cycleOffset;
    // Only one period is added or removed: with period 360, -400 becomes -40, not 320.
    if (cyclePeriod > 0) {
        if (v < 0)
            v += cyclePeriod;
        else if (v >= cyclePeriod)
            v -= cyclePeriod;
    }
    if (datetime)
        return QDateTime::fromSecsSinceEpoch(labelSeconds(v)).toString(datetimeFormat);
    // With 1234.5678, full gives "1234.5678" and the short form gives "1235".
    return full ? QString::number(v, 'f', 4) : QString::number(v, 'g', 4);
}

void AxisPrivate::updateLabelsSize()
{
    const QFontMetrics metrics(labelsFont);
    QSize size;
    // Width and height are each the largest over all the texts, so they may come from different
    // labels.
    if (!customLabels.isEmpty()) {
        for (const QString &text : qAsConst(customLabels))
            size = size.expandedTo(metrics.size(Qt::TextExpandTabs, text));
    } else {
        // Only the two range ends are measured, both with full formatting, so the longer
        // four-decimal form sets the size.
        size = metrics.size(Qt::TextExpandTabs, labelString(min, true))
                   .expandedTo(metrics.size(Qt::TextExpandTabs, labelString(max, true)));
    }
    labelsHeight = size.height();
    labelsWidth = size.width();
}

void AxisPrivate::requestRelayout()
{
    if (!widget)
        return;
    // The chart lays itself out on a resize; a resize to the same size makes
    // it take the new label size into account.
    QCoreApplication::postEvent(widget, new QResizeEvent(widget->size(), widget->size()));
    // The queued repaint comes after the posted resize event in the event queue.
    QMetaObject::invokeMethod(widget, "update", Qt::QueuedConnection);
}

Axis::Axis(QObject *parent)
    : d(std::make_shared<AxisPrivate>(qobject_cast<QWidget *>(parent)))
{
}

Axis::Axis(const Axis &other) = default;

Axis &Axis::operator=(const Axis &other) = default;

Axis::~Axis() = default;

QString Axis::labelString(double value, bool full) const
{
    return d->labelString(value, full);
}

void Axis::setCustomLabel(double value, const QString &text)
{
    d->customLabels.insert(value, text);
    d->updateLabelsSize();
}

void Axis::resetCustomLabels()
{
    d->customLabels.clear();
    d->updateLabelsSize();
}

void Axis::clear()
{
    resetCustomLabels();
}

QMap<double, QString> Axis::customLabels() const
{
    return d->customLabels;
}

void Axis::setCycleOffset(double offset, double period)
{
    // When nothing changes, the label size is not measured again.
    if (offset == d->cycleOffset && period == d->cyclePeriod)
        return;
    d->cycleOffset = offset;
    d->cyclePeriod = period;
    d->updateLabelsSize();
}

void Axis::setDatetime(bool on)
{
    if (on == d->datetime)
        return;
    d->datetime = on;
    // The default is set only when the format is empty, so a format set while date-times were off
    // is kept.
    if (on && d->datetimeFormat.isEmpty())
        d->datetimeFormat = QString::fromLatin1(defaultDatetimeFormat);
    d->updateLabelsSize();
    d->requestRelayout();
}

bool Axis::isDatetime() const
{
    return d->datetime;
}

void Axis::setDatetimeFormat(const QString &format)
{
    d->datetimeFormat = format;
    // Unlike setDatetime(), a new format only measures the labels again and does not ask for a
    // relayout.
    d->updateLabelsSize();
}

QString Axis::datetimeFormat() const
{
    return d->datetimeFormat;
}

// Changing the font through this reference does not measure the labels again until another setter
// runs.
QFont &Axis::labelsFont()
{
    return d->labelsFont;
}

int Axis::labelsHeight() const
{
    return d->labelsHeight;
}

int Axis::labelsWidth() const
{
    return d->labelsWidth;
}

// Only ChartPrivate, as a friend, sets the range, and this measures the labels of the new ends.
void Axis::setRange(double min, double max)
{
    d->min = min;
    d->max = max;
    d->updateLabelsSize();
}

} // namespace plotbox
