#ifndef GEOPANE_TESTS_MANAGERHARNESS_H
#define GEOPANE_TESTS_MANAGERHARNESS_H

#include <geopane/TileManager_p.h>

#include <QObject>
#include <QPoint>
#include <QString>

/*!
    Drives a TileManager from the test thread as the view does (queued calls
    into its thread) and brings its signals back to the test thread, where
    QSignalSpy can wait for them.
*/
class ManagerHarness : public QObject
{
    Q_OBJECT

public:
    ManagerHarness();

    void setServer(
        const QString &urlTemplate, const QString &cacheDir, const QString &ext = QString(), bool bing = false);
    void download(int z, QPoint pt);
    void check(int z, QPoint pt);
    void clearAll();
    void clearOne(QPoint pt);
    /*! Returns the number of tile requests in flight, read in the manager's thread. */
    int pendingRequests();

    TileManager manager;

Q_SIGNALS:
    void tileReady(QPoint pt, int z, int error);
    void allTilesChanged();
};

#endif
