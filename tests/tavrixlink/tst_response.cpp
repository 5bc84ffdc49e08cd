/*
 * Tests Response, the reply paired with a Request. Before finish it reports no error, no data and
 * "Wait response". finish(body) takes the time stamp, error status, command code and parameters
 * from a body built by replyBody, decodes the parameters by the protocol's reply tables, then
 * emits finished followed by responseFinished. Error text comes from the Tavrix::Error
 * dictionaries, and only under the Tavrix protocol. setError completes with a code but no body and
 * emits only finished. A meta-object test pins the order of the invokable methods and properties.
 */
#include <TavrixLink/Dictionaries.h>
#include <TavrixLink/Request.h>
#include <TavrixLink/Response.h>

#include "../common/MessageBodies.h"

#include <QtTest>

using namespace MessageBodies;

namespace {
constexpr int TavrixProtocol = 0x03051967;
constexpr int KelmProtocol = 0x29111994;
constexpr int JsonRpcProtocol = 0x29111995;
// Not a protocol: rows with this value build the Response with nullptr instead of a request.
constexpr int NoRequest = 0;

// Expected error text built from the same dictionaries: the keyword alone, or
// "keyword(description)" in the verbose form.
QString tavrixError(uint code, bool verb)
{
    const QString keyword = Tavrix::Error::names().value(code);
    return verb ? keyword + QLatin1Char('(') + Tavrix::Error::description().value(code) + QLatin1Char(')') : keyword;
}
} // namespace

class TestResponse : public QObject
{
    Q_OBJECT

private slots:
    void waitingResponse();
    void errorString_data();
    void errorString();
    void finishDecodesTheReply_data();
    void finishDecodesTheReply();
    void shortBodies_data();
    void shortBodies();
    void setErrorEmitsFinishedOnly();
    void metaObjectInterface();
};

void TestResponse::waitingResponse()
{
    Request request(1, 2, 0x1100, QVariant(), TavrixProtocol);
    Response response(&request);
    QVERIFY(!response.isFinished());
    QCOMPARE(response.request(), &request);
    QCOMPARE(response.property("request").value<QObject *>(), &request);
    QCOMPARE(response.error(), 0);
    QVERIFY(!response.data().isValid());
    QVERIFY(response.timeStamp().isNull());
    // Before finishing, errorString returns "No error" whatever code and flag it is given.
    QCOMPARE(response.errorString(), QStringLiteral("No error"));
    QCOMPARE(response.errorString(5, true), QStringLiteral("No error"));
    QCOMPARE(response.toString(), QStringLiteral("Wait response"));
}

void TestResponse::errorString_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("terse");
    QTest::addColumn<QString>("verbose");

    QTest::newRow("device refusal") << TavrixProtocol << 0x1207 << tavrixError(0x1207, false)
                                    << tavrixError(0x1207, true);
    // Code 0 reads "OK" in the terse form, while the verbose form still uses the dictionary's
    // entry for 0.
    QTest::newRow("server OK") << TavrixProtocol << 0 << QStringLiteral("OK") << tavrixError(0, true);
    // An unknown code, a protocol without error tables and a missing request all give "Unknown
    // error" in both forms.
    QTest::newRow("unknown code") << TavrixProtocol << 0x4242 << QStringLiteral("Unknown error")
                                  << QStringLiteral("Unknown error");
    QTest::newRow("protocol without dictionaries") << KelmProtocol << 5 << QStringLiteral("Unknown error")
                                                   << QStringLiteral("Unknown error");
    QTest::newRow("JSON-RPC has no errors") << JsonRpcProtocol << 0 << QStringLiteral("Unknown error")
                                            << QStringLiteral("Unknown error");
    QTest::newRow("no request") << NoRequest << 0 << QStringLiteral("Unknown error") << QStringLiteral("Unknown error");
}

void TestResponse::errorString()
{
    QFETCH(int, protocol);
    QFETCH(int, code);
    QFETCH(QString, terse);
    QFETCH(QString, verbose);

    Request request(1, 2, 0x1100, QVariant(), protocol);
    Response response(protocol == NoRequest ? nullptr : &request);
    // replyBody's first argument is the status that error() then reports.
    response.finish(replyBody(quint32(code), 0x1100));
    QCOMPARE(response.error(), code);
    QCOMPARE(response.errorString(), terse);
    QCOMPARE(response.errorString(false), terse);
    QCOMPARE(response.errorString(true), verbose);
    // The int overloads format the given code instead of error(); here both are the same code, so
    // the results match.
    QCOMPARE(response.errorString(code), terse);
    QCOMPARE(response.errorString(code, true), verbose);

    QString invoked;
    // errorString(bool) can also be called by name through the meta-object.
    QVERIFY(QMetaObject::invokeMethod(&response, "errorString", Q_RETURN_ARG(QString, invoked), Q_ARG(bool, true)));
    QCOMPARE(invoked, verbose);
}

void TestResponse::finishDecodesTheReply_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QVariantList>("data");
    QTest::addColumn<QString>("text");

    // Command 0x1107 replies with a uint then bytes, so le32(3) plus two raw bytes decode as 3 and
    // 0aff, shown under their names.
    QTest::newRow("named parameters with bytes")
        << TavrixProtocol << replyBody(0x1200, 0x1107, le32(3) + QByteArray("\x0a\xff", 2))
        << QVariantList{3u, QByteArray("\x0a\xff", 2)} << QStringLiteral(" номер блока:3 данные:0aff");
    QTest::newRow("unnamed parameters") << TavrixProtocol << replyBody(0, 0x1102, uints({7, 8}))
                                        << QVariantList{7u, 8u} << QStringLiteral(" parametr 0:7 parametr 1:8");
    // A failure status does not stop the parameters from being decoded.
    QTest::newRow("failure status still decodes") << TavrixProtocol << replyBody(0x1207, 0x1102, uints({7, 8}))
                                                  << QVariantList{7u, 8u}
                                                  << QStringLiteral(" parametr 0:7 parametr 1:8");
    // The single trailing byte cannot hold the second uint, so only the first value is kept.
    QTest::newRow("short parameter block") << TavrixProtocol << replyBody(0, 0x1102, uints({7}) + "\x01")
                                           << QVariantList{7u} << QStringLiteral(" parametr 0:7");
    // A command without reply tables, a missing request and another protocol all leave data
    // invalid and the text empty.
    QTest::newRow("command without reply tables") << TavrixProtocol << replyBody(0, 0x1001, uints({7}))
                                                  << QVariantList{} << QString();
    QTest::newRow("no request, no types") << NoRequest << replyBody(0, 0x1102, uints({7, 8})) << QVariantList{}
                                          << QString();
    QTest::newRow("same code, other protocol") << KelmProtocol << replyBody(0, 0x1102, uints({7, 8}))
                                               << QVariantList{} << QString();
}

void TestResponse::finishDecodesTheReply()
{
    QFETCH(int, protocol);
    QFETCH(QByteArray, body);
    QFETCH(QVariantList, data);
    QFETCH(QString, text);

    Request request(1, 2, 0x1100, QVariant(), protocol);
    Response response(protocol == NoRequest ? nullptr : &request);
    QStringList order;
    // The lambdas record the signal order; each must fire once, finished before responseFinished,
    // and the latter passes the response itself.
    connect(&response, &Response::finished, this, [&] { order << QStringLiteral("finished"); });
    connect(&response, &Response::responseFinished, this, [&](Response *r) {
        QCOMPARE(r, &response);
        order << QStringLiteral("responseFinished");
    });

    response.finish(body);
    QCOMPARE(order, (QStringList{QStringLiteral("finished"), QStringLiteral("responseFinished")}));
    QVERIFY(response.isFinished());
    QCOMPARE(response.rawData(), body);
    QCOMPARE(response.timeStamp(), QDateTime(QDate(2023, 5, 17), QTime(12, 0)));
    // An empty expected list means an invalid QVariant here, unlike Notification, whose data() is
    // an empty list.
    QCOMPARE(response.data(), data.isEmpty() ? QVariant() : QVariant(data));
    QCOMPARE(response.toString(), text);
}

void TestResponse::shortBodies_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("hasTimeStamp");
    QTest::addColumn<int>("error");

    // These rows show a 16-byte reply header: 8 bytes of time stamp, then 4 bytes of error status
    // (12 bytes already give 0x1207), then the 4-byte command code.
    QTest::newRow("empty") << 0 << false << 0;
    QTest::newRow("part of the time stamp") << 7 << false << 0;
    QTest::newRow("time stamp only") << 8 << true << 0;
    QTest::newRow("no command code") << 12 << true << 0x1207;
    QTest::newRow("header without its last byte") << 15 << true << 0x1207;
    QTest::newRow("header only") << 16 << true << 0x1207;
}

void TestResponse::shortBodies()
{
    QFETCH(int, size);
    QFETCH(bool, hasTimeStamp);
    QFETCH(int, error);

    // An exact-size copy, so that a read past the body shows under the address sanitizer.
    const QByteArray body = replyBody(0x1207, 0x1102, uints({7, 8})).left(size);
    Request request(1, 2, 0x1102, QVariant(), TavrixProtocol);
    Response response(&request);
    QSignalSpy finished(&response, &Response::finished);
    response.finish(QByteArray(body.constData(), body.size()));
    // finished fires exactly once even for an empty body.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(response.timeStamp().isValid(), hasTimeStamp);
    QCOMPARE(response.error(), error);
    QVERIFY(!response.data().isValid());
    // Even a complete header with no parameters leaves data invalid and the text empty.
    QCOMPARE(response.toString(), QString());
}

void TestResponse::setErrorEmitsFinishedOnly()
{
    Request request(1, 2, 0x1102, QVariant(), TavrixProtocol);
    Response response(&request);
    QSignalSpy finished(&response, &Response::finished);
    QSignalSpy responseFinished(&response, &Response::responseFinished);
    // setError marks the response finished and emits finished only, leaving the raw data empty.
    response.setError(14);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(responseFinished.count(), 0);
    QVERIFY(response.isFinished());
    QCOMPARE(response.error(), 14);
    QCOMPARE(response.toString(), QString());
    QVERIFY(response.rawData().isEmpty());

    // Completing again overwrites and signals again.
    response.finish(replyBody(0, 0x1102, uints({1, 2})));
    // The spies count across both completions, so the second one adds one to each signal.
    QCOMPARE(finished.count(), 2);
    QCOMPARE(responseFinished.count(), 1);
    QCOMPARE(response.error(), 0);
}

void TestResponse::metaObjectInterface()
{
    const QMetaObject &meta = Response::staticMetaObject;
    QStringList methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << QString::fromLatin1(meta.method(i).methodSignature());
    // Two signals, then toString and the errorString overloads; moc lists a method with a
    // defaulted argument once per arity, which is why both errorString(bool) and errorString()
    // appear.
    QCOMPARE(methods, (QStringList{"finished()", "responseFinished(Response*)", "toString()", "errorString(bool)",
                                   "errorString()", "errorString(int,bool)", "errorString(int)"}));
    QStringList properties;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        properties << QString::fromLatin1(meta.property(i).name());
    QCOMPARE(properties, (QStringList{"request", "data", "rawData", "isFinished", "timeStamp", "error"}));
}

QTEST_GUILESS_MAIN(TestResponse)
#include "tst_response.moc"
