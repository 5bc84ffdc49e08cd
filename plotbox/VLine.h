#ifndef PLOTBOX_VLINE_H
#define PLOTBOX_VLINE_H

#include <plotbox/plotbox_export.h>

#include <QColor>
#include <QObject>
#include <QRect>

#include <memory>

class QMouseEvent;
class QPainter;
class QTransform;

namespace plotbox {

class ChartPrivate;
class VLinePrivate;

/*!
    \class plotbox::VLine
    A vertical marker on plotbox::Chart at a position on the x axis, with a
    caption above the plot. With a non-zero width it marks a band: a second
    line at position + width, joined to the first by a small bracket.

    The user selects a marker by clicking its caption and drags it sideways by
    the caption; moved() tells the new position. Chart::addVLine() makes the
    chart widget the marker's parent.
*/
class PLOTBOX_EXPORT VLine : public QObject
{
    Q_OBJECT
public:
    /*!
        Creates a marker at \a pos with \a caption. A \a width other than zero
        makes it a band; a marker made without a band never becomes one.
    */
    explicit VLine(double pos, const QString &caption = QString(), double width = 0, QObject *parent = nullptr);
    /*! Emits beforeDestroyed() first, so that the chart drops the marker. */
    ~VLine() override;

    /*! The position on the x axis, in data units. */
    double pos() const;
    /*!
        Moves the marker to \a x and emits moved(). Returns false, changing
        nothing, when \a x equals the current position.
    */
    bool move(double x);

    /*! The band width, in data units. */
    double width() const;
    /*! Sets the band width; has no visible effect on a marker made without a band. */
    void setWidth(double width);

    /*! The caption shown above the plot. */
    QString caption() const;
    /*! Sets the caption; its box is recomputed at the next geometry update. */
    void setCaption(const QString &caption);

    /*! The colour for the selected (\a selected true) or the unselected state. */
    QColor color(bool selected) const;
    /*! Sets the colour for one state; does not repaint. */
    void setColor(const QColor &color, bool selected);

    /*! Whether the marker is selected. */
    bool selected() const;
    /*! Selects or deselects the marker. */
    void setSelected(bool selected);

    /*! Whether the marker is drawn. */
    bool visible() const;
    /*! Shows or hides the marker. */
    void setVisible(bool visible);

    /*! The caption box in widget pixels; also where the marker is grabbed. */
    QRect rcLabel() const;

Q_SIGNALS:
    /*! The marker was moved to \a m_pos, by move() or at the end of a drag. */
    void moved(double m_pos);
    /*! The marker \a obj is about to be destroyed. */
    void beforeDestroyed(plotbox::VLine *obj);

private:
    friend class ChartPrivate;

    bool dirty() const;
    bool mousePressed() const;
    bool mouseMoving() const;
    void draw(QPainter &painter);
    void updateGeometry(const QRectF &visibleWorldRect, const QTransform &transform);
    void processMousePress(QMouseEvent *event, const QTransform &inverseTransform);
    void processMouseMove(const QPointF &dataPos, double step, const QRectF &visibleWorldRect, const QTransform &transform);
    void processMouseRelease();
    QWidget *parentWidget() const;
    void updateParent();

    std::unique_ptr<VLinePrivate> d;
};

} // namespace plotbox

#endif
