/*
 * Tests the overlay controls of TileView and the CheckBoxDelegate. The controls are the gear,
 * layers and transparency buttons, the frame of server radio buttons and the opacity slider. Each
 * test gets a new TileView from init, and cleanup destroys it. Tests reach the view's internals
 * through the TileViewPrivate child object and call its updateControls and toggleLayersFrame
 * directly. show() must come before any check of the controls, because it waits until the gear
 * button exists. The screenshot test also fetches real tiles from a local TileHttpServer into a
 * temporary cache.
 */
#include "TileHttpServer.h"

#include <geopane/CheckBoxDelegate_p.h>
#include <geopane/GeoPane.h>
#include <geopane/LayersFrame_p.h>
#include <geopane/TileView_p.h>

#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Milliseconds for every QTRY wait in this file.
constexpr int Timeout = 10000;

// Returns null when the view has no TileViewPrivate child; callers dereference the result without
// checking.
TileViewPrivate *privateOf(TileView &view)
{
    return view.findChild<TileViewPrivate *>();
}

// Only direct, visible buttons count, so hidden controls and buttons inside the layers frame are
// left out. Sorting makes the result independent of creation order.
QStringList toolTipsOf(TileView &view)
{
    QStringList tips;
    for (const QPushButton *button : view.findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->isVisible())
            tips << button->toolTip();
    }
    tips.sort();
    return tips;
}

// A checked button gets a trailing "*", so "first*" means the server named first is selected; with
// no layers frame the list is empty.
QStringList radioTexts(TileView &view)
{
    QStringList texts;
    if (QFrame *frame = privateOf(view)->layersFrame) {
        for (const QRadioButton *button : frame->findChildren<QRadioButton *>())
            texts << button->text() + (button->isChecked() ? QStringLiteral("*") : QString());
    }
    return texts;
}

// The events of a real double click: press, release, double click, release.
void doubleClick(QWidget *target, QPoint pos)
{
    // Every event carries both the local and the global position, as a real mouse event would.
    const QPoint global = target->mapToGlobal(pos);
    for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
             QEvent::MouseButtonRelease }) {
        // Press and double click report the left button as held; after each release no button is
        // held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, global, Qt::LeftButton, held, Qt::NoModifier);
        // sendEvent delivers at once, so the events arrive in order before the function returns.
        QApplication::sendEvent(target, &event);
    }
}

// Compares the button text exactly as given, so a name containing "&" must be passed in that same
// form.
QRadioButton *radioNamed(TileView &view, const QString &name)
{
    for (QRadioButton *button : privateOf(view)->layersFrame->findChildren<QRadioButton *>()) {
        if (button->text() == name)
            return button;
    }
    return nullptr;
}

} // namespace

class TestOverlayControls : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void iconResources_data();
    void iconResources();
    void onlyGearWithoutServers();
    void controlsFollowTheServerList();
    void radioButtonChoosesServer_data();
    void radioButtonChoosesServer();
    void sliderAndOpacity();
    void popUpsExcludeEachOtherAndCloseOnFocus();
    void screenshot();
    void checkBoxDelegate_data();
    void checkBoxDelegate();

private:
    void show();
    void addServers(const QStringList &names);

    // A new view per test, so controls created by one test cannot affect the next.
    std::unique_ptr<TileView> view;
};

void TestOverlayControls::init()
{
    // Not shown yet; tests call show() themselves.
    view = std::make_unique<TileView>();
}

void TestOverlayControls::cleanup()
{
    view.reset();
}

void TestOverlayControls::show()
{
    // A fixed size, so the geometry comparisons depend on no platform default.
    view->resize(640, 480);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // The gear button is created only after the view is shown, so this waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(privateOf(*view)->gearButton, Timeout);
}

// The controls of new servers appear at the next update of the controls, as
// on the next resize.
void TestOverlayControls::addServers(const QStringList &names)
{
    for (const QString &name : names)
        view->addTileServer(name, QString(), QString());
    // Forces the update now instead of waiting for a resize.
    privateOf(*view)->updateControls();
}

void TestOverlayControls::iconResources_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    // Rows give resource path and expected pixel size; the gear image is larger than the other
    // two.
    QTest::newRow("gear") << QStringLiteral("://gear.png") << QSize(50, 50);
    QTest::newRow("layers") << QStringLiteral("://layers.png") << QSize(48, 48);
    QTest::newRow("transparency") << QStringLiteral("://transparency.png") << QSize(48, 48);
}

void TestOverlayControls::iconResources()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    // The "://" prefix loads from Qt resources; a missing resource would give an empty image and
    // fail the size check.
    const QImage icon(path);
    QCOMPARE(icon.size(), size);
    QVERIFY(icon.hasAlphaChannel());
    // The top-left pixel must be fully transparent.
    QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
}

void TestOverlayControls::onlyGearWithoutServers()
{
    show();
    // With no servers the gear is the only visible overlay button.
    QCOMPARE(toolTipsOf(*view), QStringList { QStringLiteral("Map settings") });
    QPushButton *gear = privateOf(*view)->gearButton;
    QCOMPARE(gear->iconSize(), QSize(48, 48));
    QVERIFY(gear->isFlat());
    QVERIFY(!gear->icon().isNull());
    const QRect viewport = view->viewport()->geometry();
    // The gear's right edge lies on the viewport's right edge, 7 px below the viewport top.
    QCOMPARE(gear->geometry().right(), viewport.right());
    QCOMPARE(gear->y(), viewport.top() + 7);
}

void TestOverlayControls::controlsFollowTheServerList()
{
    show();
    view->addTileServer(QStringLiteral("first"), QString(), QString());
    // The resize triggers the update of the controls; the QTRY waits for the new buttons.
    view->resize(700, 500);
    QTRY_COMPARE_WITH_TIMEOUT(toolTipsOf(*view),
        (QStringList { QStringLiteral("Change transparency"), QStringLiteral("Map settings"),
            QStringLiteral("Select background") }),
        Timeout);
    QCOMPARE(radioTexts(*view), QStringList { QStringLiteral("first*") });
    TileViewPrivate *d = privateOf(*view);
    // The buttons are stacked with a fixed gap. QRect::bottom() is inclusive, so a layers button
    // at y 5 and 48 px high has bottom 52, and the gear then starts at y 55.
    QCOMPARE(d->layersButton->y(), view->viewport()->geometry().top() + 5);
    QCOMPARE(d->gearButton->y(), d->layersButton->geometry().bottom() + 3);
    QCOMPARE(d->transparencyButton->y(), d->gearButton->geometry().bottom() + 3);

    view->addTileServer(QStringLiteral("second"), QString(), QString());
    // The layers frame lists the second server right after addTileServer, without a resize.
    QCOMPARE(radioTexts(*view), (QStringList { QStringLiteral("first*"), QStringLiteral("second") }));

    view->clearTileServers();
    view->resize(640, 480);
    // After clearing and a resize, the layers button and frame pointers become null.
    QTRY_VERIFY_WITH_TIMEOUT(!d->layersButton, Timeout);
    QVERIFY(!d->layersFrame);
}

void TestOverlayControls::radioButtonChoosesServer_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("current");

    QTest::newRow("second") << QStringLiteral("second") << QStringLiteral("second");
    // The row with "R&D" expects the current server to stay "first".
    QTest::newRow("name with an ampersand cannot be chosen") << QStringLiteral("R&D") << QStringLiteral("first");
}

void TestOverlayControls::radioButtonChoosesServer()
{
    QFETCH(QString, chosen);
    QFETCH(QString, current);

    show();
    addServers({ QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("R&D") });
    TileViewPrivate *d = privateOf(*view);
    // The frame is opened directly instead of by clicking the layers button.
    d->toggleLayersFrame();
    QVERIFY(d->layersFrame->isVisible());
    QRadioButton *button = radioNamed(*view, chosen);
    QVERIFY(button);
    // The click lands 5 px from the left edge, halfway down the button.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, button->height() / 2));
    // Choosing a server also closes the frame.
    QVERIFY(!d->layersFrame->isVisible());
    QCOMPARE(d->current->name, current);
}

void TestOverlayControls::sliderAndOpacity()
{
    show();
    addServers({ QStringLiteral("first") });
    QSlider *slider = privateOf(*view)->opacitySlider;
    QVERIFY(slider);
    // The slider runs 0 to 100 and starts at 50. It and opacity follow each other both ways:
    // slider 80 gives opacity 0.8, and opacity 0.25 moves the slider to 25.
    QCOMPARE(slider->value(), 50);
    slider->setValue(80);
    QCOMPARE(view->opacity(), 0.8);
    view->setOpacity(0.25);
    QCOMPARE(slider->value(), 25);
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 100);
}

void TestOverlayControls::popUpsExcludeEachOtherAndCloseOnFocus()
{
    show();
    addServers({ QStringLiteral("first") });
    TileViewPrivate *d = privateOf(*view);
    QTest::mouseClick(d->transparencyButton, Qt::LeftButton);
    QVERIFY(d->opacitySlider->isVisible());
    // The slider ends right next to the transparency button: its inclusive right edge plus one
    // equals the button's x.
    QCOMPARE(d->opacitySlider->geometry().right() + 1, d->transparencyButton->x());
    QTest::mouseClick(d->layersButton, Qt::LeftButton);
    // Opening the layers frame hides the slider, so only one pop-up is open at a time.
    QVERIFY(d->layersFrame->isVisible());
    QVERIFY(!d->opacitySlider->isVisible());
    // The frame's top is 10 px below the viewport top.
    QCOMPARE(d->layersFrame->y(), view->viewport()->geometry().top() + 10);

    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    // A FocusIn with mouse reason sent to the view closes both pop-ups.
    QApplication::sendEvent(view.get(), &focus);
    QVERIFY(!d->layersFrame->isVisible());
    QVERIFY(!d->opacitySlider->isVisible());
}

// A map view with tiles, its controls and the layers frame open, for the
// record: mapview_controls.png beside the test.
void TestOverlayControls::screenshot()
{
    // A local server and a temporary cache, so the screenshot shows fetched tiles.
    TileHttpServer server;
    QVERIFY(server.listen());
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    // Set before the view is shown.
    view->setOpacity(1.0);
    show();
    // Only the first server gets a cache folder and URL template; the second is added by name
    // only.
    view->addTileServer(QStringLiteral("Схема"), cache.path(), server.urlTemplate());
    addServers({ QStringLiteral("Спутник") });
    view->centerOn(QPointF(37.6173, 55.7558));
    // Moves the zoom by a negligible amount, so the call gets a value different from the current
    // zoom.
    view->setZoom(view->zoomF() + 1e-9);
    // Grab only after every visible tile has loaded.
    QTRY_VERIFY_WITH_TIMEOUT(privateOf(*view)->allVisibleTilesLoaded(), Timeout);
    privateOf(*view)->toggleLayersFrame();
    const QImage shot = view->grab().toImage();
    // Saved next to the test executable.
    QVERIFY(shot.save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("mapview_controls.png"))));
    // Counts pixels in the gear's rectangle with lightness below 80; more than 100 of them means
    // the icon was drawn over the map. A 50 by 50 rectangle has 2500 pixels in all.
    int inked = 0;
    const QRect gear = privateOf(*view)->gearButton->geometry();
    for (int y = gear.top(); y <= gear.bottom(); ++y) {
        for (int x = gear.left(); x <= gear.right(); ++x)
            inked += shot.pixelColor(x, y).lightness() < 80 ? 1 : 0;
    }
    QVERIFY(inked > 100);
    // The centre of the open layers frame must be plain white in the grab.
    QCOMPARE(shot.pixelColor(privateOf(*view)->layersFrame->geometry().center()), QColor(Qt::white));
}

void TestOverlayControls::checkBoxDelegate_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("value");

    // Rows give an action, whether the delegate is read-only, and the expected cell value
    // afterwards; the cell starts as false.
    QTest::newRow("single click keeps") << QStringLiteral("click") << false << false;
    QTest::newRow("double click toggles") << QStringLiteral("double click") << false << true;
    QTest::newRow("Space toggles") << QStringLiteral("space") << false << true;
    QTest::newRow("another key keeps") << QStringLiteral("key") << false << false;
    QTest::newRow("read-only: double click keeps") << QStringLiteral("double click") << true << false;
}

void TestOverlayControls::checkBoxDelegate()
{
    QFETCH(QString, action);
    QFETCH(bool, readOnly);
    QFETCH(bool, value);

    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), false, Qt::EditRole);
    QTableView table;
    table.setModel(&model);
    // The table is the delegate's parent, so the table deletes it.
    table.setItemDelegate(new CheckBoxDelegate(&table, false, readOnly));
    table.resize(300, 200);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // The cell is made current and the table gets focus, so the key presses reach the cell.
    table.setCurrentIndex(model.index(0, 0));
    table.setFocus();
    const QPoint cell = table.visualRect(model.index(0, 0)).center();
    // Each action string picks one input. Any other string sends the X key, which should leave the
    // value alone.
    if (action == QLatin1String("click"))
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    else if (action == QLatin1String("double click"))
        doubleClick(table.viewport(), cell);
    else if (action == QLatin1String("space"))
        QTest::keyClick(&table, Qt::Key_Space);
    else
        QTest::keyClick(&table, Qt::Key_X);
    // The model holds the expected value.
    QCOMPARE(model.data(model.index(0, 0), Qt::EditRole).toBool(), value);
    // No persistent editor widget is left on the cell afterwards.
    QVERIFY(!table.indexWidget(model.index(0, 0)));
}

QTEST_MAIN(TestOverlayControls)
#include "tst_overlaycontrols.moc"
