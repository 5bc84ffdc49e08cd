// A host that knows geopane only through its installed package.
#include <geopane/GeoPane.h>

#include <QApplication>
#include <QDir>

#include <cstdio>

// Qt 5.15's offscreen platform plugin never frees its screen; under
// LeakSanitizer only allocations from inside that plugin are let through.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TileView view;
    // The view is never shown, so it asks no server for tiles.
    view.addTileServer(QStringLiteral("local"), QDir::tempPath(), QStringLiteral("http://127.0.0.1:9/%1/%2/%3.png"));
    view.setZoom(12);
    view.setOpacity(0.25);
    if (view.tileServerCount() != 1 || view.zoom() != 12 || view.opacity() != 0.25) {
        std::fprintf(stderr, "installed geopane misbehaves\n");
        return 1;
    }
    return 0;
}
