#ifndef PLOTBOX_AXIS_H
#define PLOTBOX_AXIS_H

#include <plotbox/plotbox_export.h>

#include <QMap>
#include <QString>

#include <memory>

class QFont;
class QObject;

namespace plotbox {

class AxisPrivate;
class ChartPrivate;

/*!
    \class plotbox::Axis
    How one axis of plotbox::Chart labels its values: as numbers, as
    date-times or with custom texts at chosen values, optionally after shifting
    values into a cycle. It also tells how much room one label needs.

    An Axis is a handle: copies share the same data, and the data lives as
    long as any handle to it.
*/
class PLOTBOX_EXPORT Axis
{
public:
    /*!
        Creates an axis. When \a parent is a widget, changing to or from
        date-time labels asks it to lay itself out again.
    */
    explicit Axis(QObject *parent = nullptr);
    /*! Makes a handle that shares the data of \a other. */
    Axis(const Axis &other);
    /*! Makes this handle share the data of \a other. */
    Axis &operator=(const Axis &other);
    ~Axis();

    /*!
        The label of \a value: shifted by the cycle offset and brought into the
        cycle, then shown as a date-time or, with \a full, as a number with four
        decimals, otherwise with at most four significant digits.
    */
    QString labelString(double value, bool full) const;

    /*! Shows \a text at \a value instead of the generated labels. */
    void setCustomLabel(double value, const QString &text);
    /*! Removes all custom labels. */
    void resetCustomLabels();
    /*! Removes all custom labels; the same as resetCustomLabels(). */
    void clear();
    /*! The custom labels by value. */
    QMap<double, QString> customLabels() const;

    /*!
        Labels value v as v + \a offset, brought into 0 … \a period by adding
        or removing one period when \a period is positive.
    */
    void setCycleOffset(double offset, double period);

    /*!
        Switches date-time labels on or off. The first time they are switched
        on without a format, the format becomes "dd.MM.yyyy\r\nhh:mm:ss".
    */
    void setDatetime(bool on);
    /*! Whether labels are date-times (values are seconds since 1970-01-01 UTC). */
    bool isDatetime() const;
    /*! Sets the QDateTime::toString() format of date-time labels. */
    void setDatetimeFormat(const QString &format);
    /*! The format of date-time labels. */
    QString datetimeFormat() const;

    /*! The label font, to change in place; the label size follows at the next recomputation. */
    QFont &labelsFont();
    /*! The height one label needs, in pixels. */
    int labelsHeight() const;
    /*! The width one label needs, in pixels. */
    int labelsWidth() const;

private:
    friend class ChartPrivate;
    void setRange(double min, double max);

    std::shared_ptr<AxisPrivate> d;
};

} // namespace plotbox

#endif
