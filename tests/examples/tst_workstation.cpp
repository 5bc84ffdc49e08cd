// Runs the demo workstation's scripted tour headless and checks what it
// logged and the images it wrote.

#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Generous: the tour itself takes a few seconds, a sanitizer build is slow.
constexpr int FinishTimeoutMsec = 180000;
const char TourSeconds[] = "6";

// exitCode stays -1 after a timeout or an abnormal exit, so every check against 0 fails.
struct TourRun
{
    int exitCode = -1;
    QString log;
};

// Runs the demo headless with the offscreen platform. The leak suppression file is prepended to
// any LSAN_OPTIONS the caller already set, joined by ':'.
TourRun runTour(const QString &outputDir, const QString &cacheDir)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString lsan = environment.value(QStringLiteral("LSAN_OPTIONS"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       QStringLiteral("suppressions=") + QStringLiteral(LSAN_SUPPRESSIONS_PATH)
                           + (lsan.isEmpty() ? QString() : QStringLiteral(":") + lsan));
    process.setProcessEnvironment(environment);
    // stdout and stderr are merged, so the log holds both and can be shown on a failed check.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(WORKSTATION_PATH),
                  { QStringLiteral("--tour"), QString::fromLatin1(TourSeconds), QStringLiteral("--phase-time"),
                    QStringLiteral("1000"), QStringLiteral("--output"), outputDir, QStringLiteral("--cache"), cacheDir });
    TourRun run;
    // On a timeout the process is killed and the empty log is returned.
    if (!process.waitForFinished(FinishTimeoutMsec)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.log = QString::fromUtf8(process.readAll());
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

// The share of the image that its most common colour covers, and how many colours it has.
void colourSpread(const QImage &image, double *dominantShare, int *colours)
{
    // Counts every pixel by colour. For a 200x150 image (30000 pixels) whose largest count is
    // 27000, the share is 0.9, which fails the check in tourWritesImages.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    int largest = 0;
    for (int count : qAsConst(counts))
        largest = qMax(largest, count);
    *dominantShare = double(largest) / (image.width() * image.height());
    *colours = counts.size();
}

// Counts non-overlapping matches of pattern in text.
int matchCount(const QString &text, const QString &pattern)
{
    int count = 0;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    // Only advances the iterator; the matches themselves are not needed.
    for (; it.hasNext(); it.next())
        ++count;
    return count;
}

} // namespace

class tst_Workstation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tourLogsLoginReplyAndEvent();
    void tourWritesImages_data();
    void tourWritesImages();
    void secondRunRevalidatesCachedTiles();

private:
    // One temporary folder serves every test of the object, so the second run can find the first
    // run's cache.
    QTemporaryDir m_dir;
    TourRun m_firstRun;
    bool m_ran = false;
    const TourRun &firstRun();
};

// The tour runs once, at the first test that needs it, whatever the test order. Every later test
// reads the same result, so a failed first run fails them all.
const TourRun &tst_Workstation::firstRun()
{
    if (!m_ran) {
        m_ran = true;
        m_firstRun = runTour(m_dir.filePath(QStringLiteral("out")), m_dir.filePath(QStringLiteral("cache")));
    }
    return m_firstRun;
}

void tst_Workstation::tourLogsLoginReplyAndEvent()
{
    QVERIFY(m_dir.isValid());
    const TourRun &run = firstRun();
    QVERIFY2(run.exitCode == 0, qPrintable(run.log));
    QVERIFY2(run.log.contains(QStringLiteral("Logged in as operator")), qPrintable(run.log));
    // The tour chooses its controller by a click on the map marker.
    QVERIFY2(run.log.contains(QStringLiteral("Chosen: controller")), qPrintable(run.log));
    QVERIFY2(!run.log.contains(QStringLiteral("took no click")), qPrintable(run.log));
    // The operator's command, its reply in the words of the status dictionary, and the phase event it caused.
    QVERIFY2(run.log.contains(QStringLiteral("Tour: setting phase")), qPrintable(run.log));
    // Exactly one SET_PHASE reply whose status text begins "O.K." followed by a parenthesis; the
    // dots and the parenthesis are escaped.
    QVERIFY2(matchCount(run.log, QStringLiteral("Reply from \\d+: SET_PHASE >O\\.K\\.\\(")) == 1, qPrintable(run.log));
    QVERIFY2(run.log.contains(QStringLiteral("Tour: phase event received")), qPrintable(run.log));
    // At least one event with the code 4, which the log shows followed by a parenthesis.
    QVERIFY2(matchCount(run.log, QStringLiteral("Event from \\d+: 4\\(")) >= 1, qPrintable(run.log));
    QVERIFY2(run.log.contains(QStringLiteral("Tour: finished")), qPrintable(run.log));
    // Every controller of the city answered its status request.
    QCOMPARE(matchCount(run.log, QStringLiteral("Reply from \\d+: GET_STAT >O\\.K\\.")), 6);
}

// One row per written image, with the least number of distinct colours it must show.
void tst_Workstation::tourWritesImages_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("minimumColours");
    QTest::newRow("map") << QStringLiteral("demo-map.png") << 16;
    QTest::newRow("chart") << QStringLiteral("demo-chart.png") << 8;
    QTest::newRow("window") << QStringLiteral("demo-window.png") << 32;
}

void tst_Workstation::tourWritesImages()
{
    QFETCH(QString, fileName);
    QFETCH(int, minimumColours);
    QCOMPARE(firstRun().exitCode, 0);
    const QString path = m_dir.filePath(QStringLiteral("out/") + fileName);
    // The log must name the exact path inside the temporary folder, not just the file name.
    QVERIFY2(firstRun().log.contains(QStringLiteral("Wrote ") + path), qPrintable(firstRun().log));
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    // Besides the size check, this keeps colourSpread() from dividing by zero.
    QVERIFY(image.width() >= 200 && image.height() >= 150);
    // Start values that would fail both checks if colourSpread() left them unset.
    double dominantShare = 1;
    int colours = 0;
    colourSpread(image, &dominantShare, &colours);
    QVERIFY2(dominantShare < 0.9, qPrintable(QStringLiteral("one colour covers %1").arg(dominantShare)));
    QVERIFY2(colours >= minimumColours, qPrintable(QStringLiteral("%1 colours").arg(colours)));
}

// The second run finds the tiles in its cache and asks the tile server
// whether they changed: the server answers 304 and sends nothing again.
void tst_Workstation::secondRunRevalidatesCachedTiles()
{
    QCOMPARE(firstRun().exitCode, 0);
    const QRegularExpression stats(QStringLiteral("Tile server: (\\d+) tiles sent, (\\d+) not modified"));
    const QRegularExpressionMatch first = stats.match(firstRun().log);
    QVERIFY2(first.hasMatch(), qPrintable(firstRun().log));
    QVERIFY(first.captured(1).toInt() > 0);

    // A new output folder but the same cache folder, so the second run finds the tiles stored by
    // the first.
    const TourRun second = runTour(m_dir.filePath(QStringLiteral("out2")), m_dir.filePath(QStringLiteral("cache")));
    QVERIFY2(second.exitCode == 0, qPrintable(second.log));
    const QRegularExpressionMatch again = stats.match(second.log);
    QVERIFY2(again.hasMatch(), qPrintable(second.log));
    // Some tiles were revalidated with 304, and fewer full tiles were sent than in the first run.
    QVERIFY2(again.captured(2).toInt() > 0, qPrintable(again.captured(0)));
    QVERIFY2(again.captured(1).toInt() < first.captured(1).toInt(), qPrintable(again.captured(0)));
}

QTEST_GUILESS_MAIN(tst_Workstation)
#include "tst_workstation.moc"
