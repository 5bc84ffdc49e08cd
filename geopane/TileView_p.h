#ifndef GEOPANE_TILEVIEW_P_H
#define GEOPANE_TILEVIEW_P_H

#include "TileManager_p.h"
#include "TileMath_p.h"
#include "TileServer_p.h"

#include <geopane/geopane_export.h>

#include <QHash>
#include <QObject>
#include <QPainterPath>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QPushButton;
class QSlider;
class QFrame;
class TileView;

/*!
    \internal
    The state of a TileView: its zoom model, its tile layer (the positions
    around the viewport, the decoded pictures of the current level and their
    drawing), its tile servers and the TileManager that fetches their tiles.
*/
class GEOPANE_EXPORT TileViewPrivate : public QObject
{
    Q_OBJECT

public:
    /*! Tile pixels of a whole level at its lowest zoom. */
    static constexpr int SmallestTilePixels = 224;
    /*! Tile pixels of a whole level at its highest zoom. */
    static constexpr int LargestTilePixels = 384;
    /*! Tile positions beyond this magnitude are never named (far outside any map). */
    static constexpr int MaxTileIndex = 1 << 29;
    /*! Columns or rows of tiles beyond which a paint draws nothing. */
    static constexpr int MaxTilesPerAxis = 4096;
    /*! Device coordinates beyond this magnitude cannot be painted (int range with room). */
    static constexpr int MaxDevicePixel = 1 << 30;
    /*! Side limit of an image written by saveBackground(). */
    static constexpr int MaxBackgroundImageSide = 16384;

    explicit TileViewPrivate(TileView *view);
    ~TileViewPrivate() override;

    void setZoomF(double x);
    void fitInView(const QRectF &rect, int maxZoom, bool wholeLevel);

    void updateVisibleTiles();
    void dropInvisibleTiles();
    void clearTileCache();
    QPixmap tilePicture(QPoint pt);
    void drawBackground(QPainter *painter, const QRectF &rect);
    bool saveBackground(const QRectF &bound, const QString &fileName);

    void addTileServer(const TileServer &server);
    void loadMapsSettings();
    void setupMaps();
    void setAntialiasing(bool on);
    void setCurrentTileServer(TileServer *server);
    TileServer *findTileServer(const QString &name) const;
    void showBingLogo();

    /*! Returns whether every position around the viewport has its tile picture. */
    bool allVisibleTilesLoaded() const;

    TileView *const q;
    double opacity = 0.5;
    double tileWidthDeg = 0;
    double tileHeightDeg = 0;
    double zoomF = 5.0;
    int zoom = 5;
    int zoomMax = 19;
    int zoomMin = 5;
    QHash<QPoint, QPixmap> tileCache;
    QRect visibleTiles;
    QPainterPath enabledPath;
    bool firstPaintDone = false;
    bool antialiasing = false;
    bool scaling = false;
    QPointF pressPos;
    bool shiftRubberBand = false;
    bool savedInteractive = true;
    int savedDragModeMiddle = 0;
    int savedDragModeShift = 0;
    std::vector<std::unique_ptr<TileServer>> servers;
    TileServer *current = nullptr;
    QPushButton *layersButton = nullptr;
    QPushButton *gearButton = nullptr;
    QPushButton *transparencyButton = nullptr;
    QFrame *layersFrame = nullptr;
    QSlider *opacitySlider = nullptr;
    TileManager manager;

Q_SIGNALS:
    void downloadTile(int z, QPoint pt);
    void checkTile(int z, QPoint pt);
    void clearAllRequests();
    void clearOneRequest(QPoint pt);
    void tileServerChanged(QString url_template, bool bing, QString base_dir, QString tile_ext);
    void opacityChanged(int t);

public Q_SLOTS:
    void tileReady(QPoint pt, int z, int error);
    void logoReady();
    void updateControls();
    void updateLayersFrame();
    void toggleLayersFrame();
    void toggleTransparency();
    void mapToggeled(bool on);
    void setOpacity(int t);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect tileRangeAroundViewport() const;
    double drawnNorthEdge(int row) const;
    void drawTiles(QPainter *painter, const QRectF &rect);
    QPixmap cachedTilePicture(QPoint pt);
    QPixmap networkErrorPicture(int error, QPoint pt) const;
    QPushButton *makeButton(const QString &icon, const QString &toolTip);
    void createServerControls();
    void placeControls();
};

#endif
