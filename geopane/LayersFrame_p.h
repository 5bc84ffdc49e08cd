#ifndef GEOPANE_LAYERSFRAME_P_H
#define GEOPANE_LAYERSFRAME_P_H

#include <geopane/geopane_export.h>

#include <QFrame>

/*!
    \internal
    \class LayersFrame
    The pop-up of a map view that lists its tile servers: a white rounded
    panel whose pointer, at its right edge, points to the layers button.
*/
class GEOPANE_EXPORT LayersFrame : public QFrame
{
    Q_OBJECT

public:
    /*! Creates an empty frame as a child of \a parent. */
    explicit LayersFrame(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

#endif
