#ifndef GEOPANE_TILEVIEW_H
#define GEOPANE_TILEVIEW_H

#include <geopane/geopane_export.h>

#include <QGraphicsView>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

class TileViewPrivate;

/*!
    \class TileView
    A zoomable map: a graphics view whose background is drawn from 256 x 256
    pixel Web Mercator tiles of a tile server.

    Scene units are degrees: x is the longitude, y the latitude, and the scene
    rectangle is (-180, -90, 360, 180). The host puts its own items into the
    scene in these units. Tiles are downloaded and cached on disk by a worker
    thread of the view's own. Outside the enabled path the map is hatched.

    The zoom is fractional: at zoomF() = z + 1/6 a tile of level z is drawn
    256 pixels wide, and the tile level is int(zoomF() + 1/12). Six wheel
    notches change the zoom by one level.
*/
class GEOPANE_EXPORT TileView : public QGraphicsView
{
    Q_OBJECT

public:
    /*! Creates a map view at zoom 10 + 1/6 with no tile server, as a child of \a parent. */
    explicit TileView(QWidget *parent = nullptr);
    ~TileView() override;

    /*!
        Adds a tile server called \a name, whose tiles come from \a url (a
        template with %1 for the level, %2 for the column and %3 for the row,
        or with \a bing set the Bing Maps metadata request) and are cached
        in the folder \a dir with the file extension \a ext ("png" if empty).
        A name already in the list is refused; the first server added to an
        empty list becomes the current one.
    */
    void addTileServer(
        const QString &name, const QString &dir, const QString &url, bool bing = false, const QString &ext = QString());
    /*! Removes every tile server; the map then shows no tiles. */
    void clearTileServers();
    /*! Returns the number of tile servers. */
    int tileServerCount() const;

    /*!
        Replaces the tile servers, antialiasing and opacity by those kept in
        the application's settings, group "Map".
    */
    void loadMapsSettings();
    /*! Writes the tile servers, antialiasing and opacity to the application's settings, group "Map". */
    void saveMapsSettings();
    /*!
        Installs the library's translation for the system locale from the
        folder \a path (the application's folder if empty), or the
        translation file \a path itself. Fails silently.
    */
    static void loadTranslations(const QString &path);
    /*! Returns the opacity of the tile layer, 0 to 1. */
    double opacity() const;

public Q_SLOTS:
    /*! Returns the integer tile level. */
    int zoom() const;
    /*! Returns the fractional zoom. */
    double zoomF() const;
    /*! Opens the tile server setup dialog. */
    void setupMaps();
    /*! Sets the tile level to \a level, drawing its tiles 256 pixels wide. */
    void setZoom(int level);
    /*! Sets the fractional zoom to \a zoom, clamped to zoomMin() .. zoomMax() + 5/6. */
    void setZoom(double zoom);
    /*! Sets the largest tile level to \a zm; the current zoom is kept. */
    void setZoomMax(int zm);
    /*! Returns the largest tile level. */
    int zoomMax() const;
    /*! Sets the smallest tile level to \a zm; the current zoom is kept. */
    void setZoomMin(int zm);
    /*! Returns the smallest tile level. */
    int zoomMin() const;
    /*! Sets the opacity of the tile layer to \a opacity, clamped to 0 .. 1. */
    void setOpacity(double opacity);
    /*!
        Zooms so that \a rect fits into the viewport and centres it. A
        rectangle without width or height is only centred.
    */
    void fitInView(QRectF rect);
    /*! As fitInView(), but to a whole tile level of at most \a max_zoom. */
    void fitInViewZ(QRectF rect, int max_zoom);
    /*! Replaces the area shown without hatching by \a r; an empty path removes the hatch. */
    void setEnabledPath(const QPainterPath &r);
    /*! Adds \a r to a non-empty enabled path. */
    void uniteEnabledPath(const QPainterPath &r);
    /*! Returns the area shown without hatching; empty means the whole map. */
    QPainterPath enabledPath() const;
    /*!
        Writes the map background within the scene rectangle \a bound, as the
        view draws it at its current zoom, to the image file \a file_name
        (format from the suffix). Returns false if the file cannot be written
        or the image would be too large.
    */
    bool saveBackground(const QRectF &bound, const QString &file_name);

Q_SIGNALS:
    /*! The fractional zoom changed to \a zoom. */
    void zoomChanged(double zoom);
    /*! The tile level changed to \a level. */
    void zoomChanged(int level);
    /*! Mouse \a button was pressed at scene point \a pt. */
    void mousePressed(int button, QPointF pt);
    /*! Mouse \a button was released; \a pt is the scene point of the press. */
    void mouseReleased(int button, QPointF pt);
    /*! Mouse \a button was pressed and released at scene point \a pt. */
    void mouseClicked(int button, QPointF pt);
    /*! \a key was pressed with \a modifiers (Qt::KeyboardModifiers bits). */
    void keyPressed(int key, int modifiers);
    /*! \a key was released with \a modifiers (Qt::KeyboardModifiers bits). */
    void keyReleased(int key, int modifiers);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    void passMiddleButtonAsLeft(QMouseEvent *event);
    void startShiftRubberBand(QMouseEvent *event);
    void finishMiddleButtonDrag(QMouseEvent *event);

    Q_DISABLE_COPY(TileView)
    friend class TileViewPrivate;
    const std::unique_ptr<TileViewPrivate> d;
};

#endif
