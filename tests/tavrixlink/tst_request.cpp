/*
 * Tests Request, which holds a uid, receiver id, command, parameters and protocol id and renders
 * them with toString. toString looks the command up in the protocol's dictionary by number, by
 * keyword in any case or by decimal text, and appends each parameter in its own format. Other
 * tests pin the read-only meta-object interface and the values stored as given.
 */
#include <TavrixLink/Request.h>

#include <QtTest>

namespace {
constexpr int TavrixProtocol = 0x03051967;
constexpr int KelmProtocol = 0x29111994; // a protocol without dictionaries
} // namespace

class TestRequest : public QObject
{
    Q_OBJECT

private slots:
    void storesItsValues();
    void metaObjectInterface();
    void toString_data();
    void toString();
};

void TestRequest::storesItsValues()
{
    const QVariantList params { 5, QByteArray("\x01\x02", 2) };
    Request request(17, 1042, QStringLiteral("set_phase"), params, TavrixProtocol);
    QCOMPARE(request.uid(), 17);
    QCOMPARE(request.reciverId(), 1042);
    QCOMPARE(request.command(), QVariant(QStringLiteral("set_phase"))); // never rewritten
    QCOMPARE(request.param(), QVariant(params));
    QCOMPARE(request.protocolId(), TavrixProtocol);
    // Built without a parent argument, the request has no QObject parent.
    QVERIFY(!request.parent());
}

void TestRequest::metaObjectInterface()
{
    Request request(3, 4, 0x1100, QVariant(), TavrixProtocol);
    const QMetaObject *meta = request.metaObject();
    QCOMPARE(meta->className(), "Request");
    const QList<QByteArray> expected { "uid", "reciverId", "command", "param", "protocolId" };
    // Request adds exactly five properties of its own, in this order and none writable, plus one
    // method, toString().
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QMetaProperty property = meta->property(meta->propertyOffset() + i);
        QCOMPARE(property.name(), expected.at(i).constData());
        QVERIFY(!property.isWritable());
    }
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 1);
    QCOMPARE(meta->method(meta->methodOffset()).methodSignature(), QByteArray("toString()"));
    QCOMPARE(request.property("uid"), QVariant(3));
    QCOMPARE(request.property("reciverId"), QVariant(4));
}

void TestRequest::toString_data()
{
    QTest::addColumn<QVariant>("command");
    QTest::addColumn<QVariant>("param");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QString>("expected");

    const QVariant none;
    const QString unknown = QStringLiteral("Unknown command");
    // A QByteArray parameter prints as hex in brackets, and code 0x1001 maps to SET_PHASE.
    QTest::newRow("code, 4-byte block") << QVariant(0x1001) << QVariant(QByteArray("\x01\0\0\0", 4)) << TavrixProtocol
                                        << "SET_PHASE [01000000]";
    // An unsigned code resolves the same way, and an invalid parameter adds nothing, not even a
    // space.
    QTest::newRow("unsigned code, no parameters") << QVariant(0x1100u) << none << TavrixProtocol << "GET_STAT";
    // Numbers print bare and strings in quotes, each preceded by a space.
    QTest::newRow("number and string") << QVariant(0x1001) << QVariant(QVariantList { 5, QStringLiteral("abc") })
                                       << TavrixProtocol << "SET_PHASE 5 \"abc\"";
    // A string command is matched to a keyword without regard to case, or read as decimal: "4097"
    // is 0x1001, so it too gives SET_PHASE.
    QTest::newRow("keyword in lower case")
        << QVariant(QStringLiteral("set_phase")) << none << TavrixProtocol << "SET_PHASE";
    QTest::newRow("code as decimal text") << QVariant(QStringLiteral("4097")) << none << TavrixProtocol << "SET_PHASE";
    QTest::newRow("string list") << QVariant(0x1100)
                                 << QVariant(QStringList { QStringLiteral("a"), QStringLiteral("b") }) << TavrixProtocol
                                 << "GET_STAT \"a\" \"b\"";
    QTest::newRow("empty byte array") << QVariant(0x1100) << QVariant(QByteArray()) << TavrixProtocol << "GET_STAT []";
    // Code 0, an unknown keyword, a code absent from the table and a double all give "Unknown
    // command", and the parameter is then dropped (the 7 never shows).
    QTest::newRow("code 0") << QVariant(0u) << QVariant(7) << TavrixProtocol << unknown;
    QTest::newRow("unknown keyword") << QVariant(QStringLiteral("JUMP")) << none << TavrixProtocol << unknown;
    QTest::newRow("code missing from the table") << QVariant(0x1010) << none << TavrixProtocol << unknown;
    QTest::newRow("command of another type") << QVariant(1.5) << none << TavrixProtocol << unknown;
    // Without a dictionary a numeric command prints as nothing, so the text starts with the space
    // before the parameter; decimal text prints as given; a keyword still gives "Unknown command".
    QTest::newRow("no dictionary, numeric command") << QVariant(0x1001) << QVariant(5) << KelmProtocol << " 5";
    QTest::newRow("no dictionary, decimal text")
        << QVariant(QStringLiteral("12")) << QVariant(5) << KelmProtocol << "12 5";
    QTest::newRow("no dictionary, keyword") << QVariant(QStringLiteral("set_phase")) << none << KelmProtocol << unknown;
}

void TestRequest::toString()
{
    QFETCH(QVariant, command);
    QFETCH(QVariant, param);
    QFETCH(int, protocol);
    QFETCH(QString, expected);
    const Request request(1, 2, command, param, protocol);
    QCOMPARE(request.toString(), expected);
}

QTEST_GUILESS_MAIN(TestRequest)
#include "tst_request.moc"
