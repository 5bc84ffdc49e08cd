/*
 * Builds Notification objects from event bodies made by the shared eventBody and uints helpers,
 * then checks what each one decodes: event id, protocol, raw bytes, time stamp, parameter list and
 * text. Each _data slot fills a table whose columns the matching test fetches row by row.
 * MessageCapture collects the diagnostic messages printed while it is alive, so the test can tell
 * a silent decode from a diagnosed one. cleanup switches diagnostics off after every test, so the
 * test that enables them leaves nothing behind for the next.
 */
#include <TavrixLink/Diagnostics.h>
#include <TavrixLink/Notification.h>

#include "../common/MessageBodies.h"
#include "../common/MessageCapture.h"

#include <QtTest>

using namespace MessageBodies;

namespace {
// Opaque protocol ids passed straight to Notification; only which one is chosen matters to the
// expected results.
constexpr int TavrixProtocol = 0x03051967;
constexpr int KelmProtocol = 0x29111994;
constexpr int JsonRpcProtocol = 0x29111995;
} // namespace

class TestNotification : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so the diagnostics turned on in missingParametersDiagnostic
    // never reach a later test.
    void cleanup() { Tavrix::setDiagnosticsEnabled(false); }

    void decoding_data();
    void decoding();
    void shortBodies_data();
    void shortBodies();
    void missingParametersDiagnostic();
    void senderId();
};

void TestNotification::decoding_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("id");
    QTest::addColumn<QVariantList>("data");
    QTest::addColumn<QString>("text");

    // Event 4 with four uints decodes into four unsigned values, and the text shows them as
    // name:value pairs after the event's name.
    QTest::newRow("phase change") << TavrixProtocol << eventBody(4, uints({3, 20, 0, 7})) << 4
                                  << QVariantList{3u, 20u, 0u, 7u}
                                  << QStringLiteral("4(смена фазы): номер фазы:3 длительность фазы:20 "
                                                    "флаг переходного периода:0 счётчик цикла:7");
    QTest::newRow("no parameters") << TavrixProtocol << eventBody(4) << 4 << QVariantList{}
                                   << QStringLiteral("4(смена фазы)");
    // An unknown code prints in decimal (0x77 is 119) with an empty name, and its uint is dropped,
    // so data stays empty.
    QTest::newRow("unknown event code") << TavrixProtocol << eventBody(0x77, uints({1})) << 0x77 << QVariantList{}
                                        << QStringLiteral("119()");
    QTest::newRow("JSON-RPC header only") << JsonRpcProtocol << eventBody(0) << 0 << QVariantList{}
                                          << QStringLiteral("0()");
    // For JSON-RPC everything after the header is kept as one QByteArray and printed in hex: "{}"
    // is the bytes 7b 7d.
    QTest::newRow("JSON-RPC text") << JsonRpcProtocol << eventBody(0, "{}") << 0 << QVariantList{QByteArray("{}")}
                                   << QStringLiteral("0(): json data:7b7d");
    // With no parameter names the label falls back to "parametr N", spelled as the output has it.
    QTest::newRow("JSON-RPC code without names") << JsonRpcProtocol << eventBody(5, "\x01") << 5
                                                 << QVariantList{QByteArray("\x01")}
                                                 << QStringLiteral("5(): parametr 0:01");
    // Without dictionaries even the known code 4 gets no name and no decoded data.
    QTest::newRow("protocol without dictionaries") << KelmProtocol << eventBody(4, uints({3, 20, 0})) << 4
                                                   << QVariantList{} << QStringLiteral("4()");
}

void TestNotification::decoding()
{
    QFETCH(int, protocol);
    QFETCH(QByteArray, body);
    QFETCH(int, id);
    QFETCH(QVariantList, data);
    QFETCH(QString, text);

    // Every row expects the same 2023-05-17 12:00 time stamp, so it comes from the header
    // eventBody writes, not from the row.
    Notification notification(body, protocol);
    QCOMPARE(notification.id(), id);
    QCOMPARE(notification.protocolId(), protocol);
    QCOMPARE(notification.rawData(), body);
    QCOMPARE(notification.timeStamp(), QDateTime(QDate(2023, 5, 17), QTime(12, 0)));
    QCOMPARE(notification.data(), QVariant(data));
    // The list is also exposed as the Qt property "data" and must read back the same through the
    // meta-object.
    QCOMPARE(notification.property("data").toList(), data);
    QCOMPARE(notification.toString(), text);
}

void TestNotification::shortBodies_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("hasTimeStamp");
    QTest::addColumn<int>("id");

    // These rows show a 12-byte header: 5 bytes give no time stamp, 11 bytes give a time stamp but
    // no event code, and only all 12 yield id 4.
    QTest::newRow("empty") << 0 << false << 0;
    QTest::newRow("part of the time stamp") << 5 << false << 0;
    QTest::newRow("no event code") << 11 << true << 0;
    QTest::newRow("header only") << 12 << true << 4;
}

void TestNotification::shortBodies()
{
    QFETCH(int, size);
    QFETCH(bool, hasTimeStamp);
    QFETCH(int, id);

    const QByteArray body = eventBody(4, uints({3, 20, 0})).left(size);
    for (int protocol : {TavrixProtocol, JsonRpcProtocol}) {
        // Building from constData and size copies into a buffer of exactly that length, so a read
        // past the body's end shows under a sanitizer.
        Notification notification(QByteArray(body.constData(), body.size()), protocol);
        QCOMPARE(notification.id(), id);
        QCOMPARE(notification.timeStamp().isValid(), hasTimeStamp);
        // Whatever the truncation, data() holds an empty list rather than an invalid QVariant.
        QCOMPARE(notification.data(), QVariant(QVariantList()));
    }
}

void TestNotification::missingParametersDiagnostic()
{
    MessageCapture capture;
    // With diagnostics off, a body carrying two of event 4's four parameters decodes without
    // printing anything.
    Notification silent(eventBody(4, uints({3, 20})), TavrixProtocol);
    QVERIFY(capture.messages().isEmpty());

    Tavrix::setDiagnosticsEnabled(true);
    // With diagnostics on, the same body still yields the two values present and prints exactly
    // one "Missing parameters" line with count 2.
    Notification notification(eventBody(4, uints({3, 20})), TavrixProtocol);
    QCOMPARE(notification.data(), QVariant(QVariantList{3u, 20u}));
    QCOMPARE(capture.messages(),
             QStringList{"..\\TavrixLink\\Notification ( 73 ):Event: type 4 Missing parameters (count = 2 )"});
}

void TestNotification::senderId()
{
    // The sender id defaults to 0; a third constructor argument sets it, and it is readable as the
    // "senderId" property.
    QCOMPARE(Notification(eventBody(4), TavrixProtocol).senderId(), 0);
    Notification fromProxy(eventBody(4), TavrixProtocol, 1234);
    QCOMPARE(fromProxy.senderId(), 1234);
    QCOMPARE(fromProxy.property("senderId"), QVariant(1234));
}

QTEST_GUILESS_MAIN(TestNotification)
#include "tst_notification.moc"
