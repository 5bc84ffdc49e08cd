/*
 * Each driving call wraps the TileManager call in a lambda that captures its arguments by value
 * and runs it in the manager's thread through QMetaObject::invokeMethod. The manager's signals are
 * connected to the harness's own signals, so spies on the harness see them. pendingRequests()
 * blocks until the manager's thread has run the query.
 */
#include "ManagerHarness.h"

ManagerHarness::ManagerHarness()
{
    connect(&manager, &TileManager::tileReady, this, &ManagerHarness::tileReady);
    connect(&manager, &TileManager::allTilesChanged, this, &ManagerHarness::allTilesChanged);
}

void ManagerHarness::setServer(const QString &urlTemplate, const QString &cacheDir, const QString &ext, bool bing)
{
    QMetaObject::invokeMethod(&manager, [=] { manager.tileServerChanged(urlTemplate, bing, cacheDir, ext); });
}

void ManagerHarness::download(int z, QPoint pt)
{
    QMetaObject::invokeMethod(&manager, [=] { manager.downloadTile(z, pt); });
}

void ManagerHarness::check(int z, QPoint pt)
{
    QMetaObject::invokeMethod(&manager, [=] { manager.checkTile(z, pt); });
}

void ManagerHarness::clearAll()
{
    QMetaObject::invokeMethod(&manager, [=] { manager.clearAll(); });
}

void ManagerHarness::clearOne(QPoint pt)
{
    QMetaObject::invokeMethod(&manager, [=] { manager.clearOne(pt); });
}

int ManagerHarness::pendingRequests()
{
    int count = -1;
    // A blocking queued call needs the manager in another thread with a running event loop. If the
    // call is not made, count stays -1.
    QMetaObject::invokeMethod(
        &manager, [this] { return manager.pendingRequestCount(); }, Qt::BlockingQueuedConnection, &count);
    return count;
}
