/*
 * Exercises MapSetupDlg, the table editor of tile servers, both directly on a vector of five
 * TileServer records and through TileView::setupMaps. Direct tests build the dialog on
 * fiveServers(), drive the table with synthetic mouse events or private slots called by name, then
 * accept and read the vector back. The setupMaps tests queue a callback with whenDialogShown
 * before the blocking call. The callback edits, accepts or cancels the modal dialog, and the test
 * then checks TileViewPrivate. Rows correspond to servers by index.
 */
#include <geopane/GeoPane.h>
#include <geopane/MapSetupDlg_p.h>
#include <geopane/TileView_p.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

using Servers = std::vector<std::unique_ptr<TileServer>>;

Servers fiveServers()
{
    Servers servers;
    for (int i = 0; i < 5; ++i) {
        servers.push_back(std::make_unique<TileServer>(
            TileServer { QStringLiteral("s%1").arg(i), QStringLiteral("http://127.0.0.1:%1/%2/%3/%4.png").arg(8000 + i),
                QStringLiteral("png"), QStringLiteral("/cache/s%1").arg(i), i == 4 }));
    }
    return servers;
}

QStringList namesOf(const Servers &servers)
{
    QStringList names;
    for (const auto &server : servers)
        names << server->name;
    return names;
}

// Looks the table up by its object name and returns null if it is missing.
QTableWidget *tableOf(QDialog *dialog)
{
    return dialog->findChild<QTableWidget *>(QStringLiteral("mapsTable"));
}

QPoint cellCentre(QTableWidget *table, int row, int column)
{
    // visualRect is in viewport coordinates, which is where sendMouse delivers the events.
    return table->visualRect(table->model()->index(row, column)).center();
}

void sendMouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The left button is pressed in every event. The held buttons include it except on release,
    // when none are held any more.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, target->mapToGlobal(pos), Qt::LeftButton, held, modifiers);
    // sendEvent delivers at once, so the selection or edit is done when the helper returns.
    QApplication::sendEvent(target, &event);
}

// The modifiers go with both events, so a Ctrl click adds the row to the selection instead of
// replacing it.
void click(QTableWidget *table, int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint pos = cellCentre(table, row, column);
    sendMouse(table->viewport(), QEvent::MouseButtonPress, pos, modifiers);
    sendMouse(table->viewport(), QEvent::MouseButtonRelease, pos, modifiers);
}

void doubleClick(QTableWidget *table, int row, int column)
{
    const QPoint pos = cellCentre(table, row, column);
    // Press, release, double click and release, the order in which a real double click arrives.
    // The view starts editing on the double-click event.
    for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
             QEvent::MouseButtonRelease })
        sendMouse(table->viewport(), type, pos);
}

// Runs `act` on the setup dialog once it is shown modally.
void whenDialogShown(std::function<void(MapSetupDlg *)> act)
{
    // Polls every 20 ms, because the dialog becomes the active modal widget only once setupMaps
    // has shown it. act is captured by value so it survives each rescheduling.
    QTimer::singleShot(20, [act] {
        auto *dialog = qobject_cast<MapSetupDlg *>(QApplication::activeModalWidget());
        if (dialog)
            act(dialog);
        else
            whenDialogShown(act);
    });
}

TileViewPrivate *privateOf(TileView &view)
{
    return view.findChild<TileViewPrivate *>();
}

} // namespace

class TestMapSetupDlg : public QObject
{
    Q_OBJECT

private slots:
    void layout();
    void noCurrentChoosesFirst();
    void removeRows_data();
    void removeRows();
    void editName();
    void bingColumn_data();
    void bingColumn();
    void appendedRows();
    void cancelKeepsEverythingButGeometry();
    void acceptWithoutCurrent();
    void editsOfCurrentReachTheManager();
    void contextMenu_data();
    void contextMenu();
    void layersFrameFollowsTheDialog();
};

void TestMapSetupDlg::layout()
{
    Servers servers = fiveServers();
    // Built with current s2 and true; the antialiasing box is expected to start checked.
    MapSetupDlg dialog(&servers, servers[2].get(), true);
    QCOMPARE(dialog.objectName(), QStringLiteral("MapSetupDlg"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Map parameters"));
    QCOMPARE(dialog.size(), QSize(574, 300));
    QVERIFY(dialog.findChild<QLayout *>(QStringLiteral("verticalLayout")));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("Tile servers:"));
    QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("antialiasing"))->text(), QStringLiteral("Use antialiasing"));
    QVERIFY(dialog.findChild<QCheckBox *>(QStringLiteral("antialiasing"))->isChecked());
    QVERIFY(dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox")));
    QTableWidget *table = tableOf(&dialog);
    QCOMPARE(table->columnCount(), 6);
    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers << table->horizontalHeaderItem(column)->text();
    QCOMPARE(headers, (QStringList { "current", "name", "url template", "cache folder", "bing", "image extension" }));
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(table->item(3, MapSetupDlg::NameColumn)->text(), QStringLiteral("s3"));
    // The folder cell is a widget holding a QLabel, not a table item.
    QCOMPARE(
        table->cellWidget(3, MapSetupDlg::FolderColumn)->findChild<QLabel *>()->text(), QStringLiteral("/cache/s3"));
    // The bing flag is stored as a bool in the item's EditRole.
    QVERIFY(table->item(4, MapSetupDlg::BingColumn)->data(Qt::EditRole).toBool());
    // Column 0 holds one radio button per row, and only the current server's button is checked.
    for (int row = 0; row < 5; ++row)
        QCOMPARE(qobject_cast<QRadioButton *>(table->cellWidget(row, 0))->isChecked(), row == 2);
    QCOMPARE(dialog.currentServer(), servers[2].get());
}

void TestMapSetupDlg::noCurrentChoosesFirst()
{
    Servers servers = fiveServers();
    // With no current server the first server becomes current.
    MapSetupDlg dialog(&servers, nullptr, false);
    QCOMPARE(dialog.currentServer(), servers[0].get());
    QVERIFY(qobject_cast<QRadioButton *>(tableOf(&dialog)->cellWidget(0, 0))->isChecked());
}

void TestMapSetupDlg::removeRows_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");

    // Both selection orders must remove the same two rows.
    QTest::newRow("1, then 3") << 1 << 3;
    QTest::newRow("3, then 1") << 3 << 1;
}

void TestMapSetupDlg::removeRows()
{
    QFETCH(int, first);
    QFETCH(int, second);

    Servers servers = fiveServers();
    MapSetupDlg dialog(&servers, servers[0].get(), false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget *table = tableOf(&dialog);
    click(table, first, MapSetupDlg::UrlColumn);
    // The second click is in another column but adds row 3 to the selection because Ctrl is held.
    click(table, second, MapSetupDlg::NameColumn, Qt::ControlModifier);
    // removeRow is called by name; invokeMethod returns false if no such invokable method exists.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "removeRow"));
    QCOMPARE(table->rowCount(), 3);
    dialog.accept();
    // The removed rows' servers are gone from the vector only after accept writes the table back.
    QCOMPARE(namesOf(servers), (QStringList { "s0", "s2", "s4" }));
    // Index 1 now holds s2's record, with port 8002 and its unfilled placeholders.
    QCOMPARE(servers[1]->url, QStringLiteral("http://127.0.0.1:8002/%2/%3/%4.png"));
}

void TestMapSetupDlg::editName()
{
    Servers servers = fiveServers();
    MapSetupDlg dialog(&servers, servers[0].get(), false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget *table = tableOf(&dialog);
    // The double click opens a line editor in the cell, and the editor takes focus.
    doubleClick(table, 1, MapSetupDlg::NameColumn);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("renamed"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The item view commits an edit finished by Return from its event loop.
    QTRY_COMPARE(table->item(1, MapSetupDlg::NameColumn)->text(), QStringLiteral("renamed"));
    dialog.accept();
    QCOMPARE(servers[1]->name, QStringLiteral("renamed"));
}

void TestMapSetupDlg::bingColumn_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("bing");

    // A single click does not change the bing flag. A double click, or a click followed by Space,
    // changes s1's false to true.
    QTest::newRow("single click") << QStringLiteral("click") << false;
    QTest::newRow("double click") << QStringLiteral("double click") << true;
    QTest::newRow("Space") << QStringLiteral("space") << true;
}

void TestMapSetupDlg::bingColumn()
{
    QFETCH(QString, action);
    QFETCH(bool, bing);

    Servers servers = fiveServers();
    MapSetupDlg dialog(&servers, servers[0].get(), false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget *table = tableOf(&dialog);
    if (action == QLatin1String("double click")) {
        doubleClick(table, 1, MapSetupDlg::BingColumn);
    } else {
        click(table, 1, MapSetupDlg::BingColumn);
        if (action == QLatin1String("space"))
            QTest::keyClick(table, Qt::Key_Space);
    }
    dialog.accept();
    QCOMPARE(servers[1]->bing, bing);
}

// A named row after an unnamed one past the list's end keeps its row number:
// the unnamed row gets an empty record.
void TestMapSetupDlg::appendedRows()
{
    Servers servers = fiveServers();
    MapSetupDlg dialog(&servers, servers[0].get(), false);
    // addRow appends an unnamed row 5, then addOsmRow appends row 6.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "addRow"));
    QVERIFY(QMetaObject::invokeMethod(&dialog, "addOsmRow"));
    QTableWidget *table = tableOf(&dialog);
    QCOMPARE(table->rowCount(), 7);
    QCOMPARE(
        table->item(6, MapSetupDlg::UrlColumn)->text(), QStringLiteral("https://tile.openstreetmap.org/%1/%2/%3.png"));
    dialog.accept();
    // The unnamed row still becomes a record with an empty name, so osm stays at index 6.
    QCOMPARE(namesOf(servers), (QStringList { "s0", "s1", "s2", "s3", "s4", "", "osm" }));
    // The OSM row gets the temporary folder and png.
    QCOMPARE(servers[6]->dir, QDir::tempPath());
    QCOMPARE(servers[6]->ext, QStringLiteral("png"));
}

void TestMapSetupDlg::cancelKeepsEverythingButGeometry()
{
    TileView view;
    view.addTileServer(QStringLiteral("first"), QStringLiteral("/cache/first"), QStringLiteral("http://127.0.0.1:1/"));
    view.addTileServer(
        QStringLiteral("second"), QStringLiteral("/cache/second"), QStringLiteral("http://127.0.0.1:2/"));
    TileViewPrivate *d = privateOf(view);
    // The geometry the dialog is moved to just before Cancel.
    const QRect moved(40, 30, 700, 420);
    // The callback renames a row, picks another current server, turns antialiasing on, removes a
    // row and moves the dialog before cancelling.
    whenDialogShown([moved](MapSetupDlg *dialog) {
        QTableWidget *table = tableOf(dialog);
        table->item(0, MapSetupDlg::NameColumn)->setText(QStringLiteral("changed"));
        qobject_cast<QRadioButton *>(table->cellWidget(1, 0))->setChecked(true);
        dialog->findChild<QCheckBox *>(QStringLiteral("antialiasing"))->setChecked(true);
        table->removeRow(1);
        dialog->setGeometry(moved);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    // setupMaps returns once the dialog is closed, so the checks below see the result of Cancel.
    view.setupMaps();
    QCOMPARE(view.tileServerCount(), 2);
    QCOMPARE(d->servers[0]->name, QStringLiteral("first"));
    QCOMPARE(d->current->name, QStringLiteral("first"));
    QVERIFY(!d->antialiasing);

    QRect shown;
    // A second opening shows where the cancelled dialog stood, so geometry is kept even on Cancel.
    whenDialogShown([&shown](MapSetupDlg *dialog) {
        shown = dialog->geometry();
        dialog->reject();
    });
    view.setupMaps();
    QCOMPARE(shown, moved);
}

void TestMapSetupDlg::acceptWithoutCurrent()
{
    TileView view;
    view.addTileServer(QStringLiteral("first"), QStringLiteral("/cache/first"), QStringLiteral("http://127.0.0.1:1/"));
    TileViewPrivate *d = privateOf(view);
    QSignalSpy told(d, &TileViewPrivate::tileServerChanged);
    // The OSM row is added, then row 0, the current server's row, is removed, leaving no current
    // server.
    whenDialogShown([](MapSetupDlg *dialog) {
        QVERIFY(QMetaObject::invokeMethod(dialog, "addOsmRow"));
        tableOf(dialog)->removeRow(0);
        dialog->findChild<QCheckBox *>(QStringLiteral("antialiasing"))->setChecked(true);
        dialog->accept();
    });
    view.setupMaps();
    QVERIFY(!d->current);
    // The manager is told once, with an empty url, false and empty folder and extension.
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0), (QVariantList { QString(), false, QString(), QString() }));
    QCOMPARE(view.tileServerCount(), 1);
    // Antialiasing is still applied when no server is current.
    QVERIFY(d->antialiasing);
    QVERIFY(view.renderHints() & QPainter::SmoothPixmapTransform);
}

void TestMapSetupDlg::editsOfCurrentReachTheManager()
{
    TileView view;
    view.addTileServer(QStringLiteral("first"), QStringLiteral("/cache/first"), QStringLiteral("http://127.0.0.1:1/"));
    TileViewPrivate *d = privateOf(view);
    QSignalSpy told(d, &TileViewPrivate::tileServerChanged);
    whenDialogShown([](MapSetupDlg *dialog) {
        // Editing the current row's url must reach the manager through tileServerChanged with the
        // new url.
        tableOf(dialog)->item(0, MapSetupDlg::UrlColumn)->setText(QStringLiteral("http://127.0.0.1:3/%1/%2/%3.png"));
        dialog->accept();
    });
    view.setupMaps();
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).at(0).toString(), QStringLiteral("http://127.0.0.1:3/%1/%2/%3.png"));

    // Nothing changed: the manager is not told again.
    whenDialogShown([](MapSetupDlg *dialog) { dialog->accept(); });
    // Accepting without changes emits nothing, so the count stays at one.
    view.setupMaps();
    QCOMPARE(told.size(), 1);
}

void TestMapSetupDlg::contextMenu_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QStringList>("entries");

    // Remove is offered only while a row is selected.
    QTest::newRow("nothing selected") << false << QStringList { "Append", "Append osm" };
    QTest::newRow("a row selected") << true << QStringList { "Append", "Append osm", "Remove" };
}

void TestMapSetupDlg::contextMenu()
{
    QFETCH(bool, selected);
    QFETCH(QStringList, entries);

    Servers servers = fiveServers();
    MapSetupDlg dialog(&servers, servers[0].get(), false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget *table = tableOf(&dialog);
    if (selected)
        click(table, 2, MapSetupDlg::NameColumn);
    QStringList shown;
    // The context menu blocks inside sendEvent. The timer runs in the menu's own event loop,
    // records the entries, triggers the last one and closes the menu.
    QTimer::singleShot(50, [&shown] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions())
            shown << action->text();
        menu->actions().last()->trigger();
        menu->close();
    });
    // The event is sent to the dialog at a fixed point; the menu's contents depend only on the
    // table's selection.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), dialog.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&dialog, &event);
    QCOMPARE(shown, entries);
    // The last entry ran: Remove took row 2 away, Append osm added a row.
    QCOMPARE(table->rowCount(), selected ? 4 : 6);
}

// Removing a server takes its radio button away; renaming one replaces its
// button by a new one at the end.
void TestMapSetupDlg::layersFrameFollowsTheDialog()
{
    TileView view;
    view.resize(500, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (const QString &name : { QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third") })
        view.addTileServer(name, QString(), QString());
    TileViewPrivate *d = privateOf(view);
    // Builds the layers frame from the three servers before the dialog changes them.
    d->updateControls();
    whenDialogShown([](MapSetupDlg *dialog) {
        QTableWidget *table = tableOf(dialog);
        table->item(0, MapSetupDlg::NameColumn)->setText(QStringLiteral("renamed"));
        table->removeRow(1);
        dialog->accept();
    });
    view.setupMaps();
    QStringList texts;
    for (const QRadioButton *button : d->layersFrame->findChildren<QRadioButton *>())
        texts << button->text();
    // Buttons in creation order: third kept its button, second lost its one, and renamed's new
    // button comes last.
    QCOMPARE(texts, (QStringList { "third", "renamed" }));
}

QTEST_MAIN(TestMapSetupDlg)
#include "tst_mapsetupdlg.moc"
