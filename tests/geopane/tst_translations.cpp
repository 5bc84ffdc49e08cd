/*
 * Checks that TileView::loadTranslations installs one translator for the library's strings, either
 * from an explicit .qm file or from a folder plus the system locale, and none for a missing file
 * or an empty path. main forces a Russian locale before the application starts. Each row then
 * checks the installed translators, two translated strings and the tooltip of the settings button.
 * cleanup removes every translator, so each row starts untranslated.
 */
#include <geopane/GeoPane.h>
#include <geopane/TileView_p.h>

#include <QPushButton>
#include <QTranslator>
#include <QtTest>

namespace {

// Build-time folder holding the compiled translations.
const QString Folder = QStringLiteral(GEOPANE_TRANSLATIONS_DIR);

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void loadTranslations_data();
    void loadTranslations();
};

void TestTranslations::initTestCase()
{
    // Skips the whole suite when the Russian file was not built.
    if (!QFile::exists(Folder + QStringLiteral("/geopane_ru.qm")))
        QSKIP("the translations were not built");
}

void TestTranslations::cleanup()
{
    // Translators are counted as children of the application, so the ones loadTranslations
    // installs are looked up and removed the same way.
    for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

void TestTranslations::loadTranslations_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("translated");

    QTest::newRow("translation file") << Folder + QStringLiteral("/geopane_ru.qm") << true;
    // A folder alone picks the file for the system locale, which main sets to Russian.
    QTest::newRow("folder, system locale") << Folder << true;
    QTest::newRow("missing file") << Folder + QStringLiteral("/geopane_xx.qm") << false;
    QTest::newRow("application folder") << QString() << false;
}

void TestTranslations::loadTranslations()
{
    QFETCH(QString, path);
    QFETCH(bool, translated);

    TileView::loadTranslations(path);
    QCOMPARE(QCoreApplication::instance()->findChildren<QTranslator *>().size(), translated ? 1 : 0);
    QCOMPARE(QCoreApplication::translate("TileViewPrivate", "Map settings"),
        translated ? QStringLiteral("Настройки карты") : QStringLiteral("Map settings"));
    QCOMPARE(QCoreApplication::translate("TileManager", "No image for this zoom"),
        translated ? QStringLiteral("Нет изображения для этого масштаба") : QStringLiteral("No image for this zoom"));

    TileView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The gear button may not exist right after showing, so wait for it.
    QTRY_VERIFY(view.findChild<TileViewPrivate *>()->gearButton);
    QCOMPARE(view.findChild<TileViewPrivate *>()->gearButton->toolTip(),
        translated ? QStringLiteral("Настройки карты") : QStringLiteral("Map settings"));
}

// The system locale is Russian for this test, as on the operator's workstation.
int main(int argc, char **argv)
{
    // Set before QApplication is built, so the locale it takes from the environment is Russian.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    qputenv("LANG", "ru_RU.UTF-8");
    QApplication app(argc, argv);
    TestTranslations test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translations.moc"
