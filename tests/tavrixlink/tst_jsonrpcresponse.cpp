/*
 * Checks how a JSON-RPC response built on a Request turns a reply body into an answer map, a
 * result and an error. Each case builds a Request carrying the JSON-RPC protocol id and wraps it
 * in a JsonRpcResponse with a method name. It then drives the response either through finish()
 * with a reply body or through setError(). A MessageCapture collects log output, so the tests can
 * require silence on good input and exactly one parse warning on malformed input. The JSON-RPC
 * error map and the base Response error code are checked separately, because setError() fills them
 * differently.
 */
#include <TavrixLink/JsonRpcResponse.h>
#include <TavrixLink/Request.h>

#include "../common/MessageBodies.h"
#include "../common/MessageCapture.h"

#include <QtTest>

using namespace MessageBodies;

namespace {
// Protocol id given to every Request here, so that the response is read as JSON-RPC.
constexpr int JsonRpcProtocol = 0x29111995;
// Command number used both for the Request and for the reply header built by replyBody(), so the
// two match.
constexpr quint32 InvokeCommand = 0;
} // namespace

class TestJsonRpcResponse : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void accessDenied();
    void malformedJsonWarns_data();
    void malformedJsonWarns();
    void otherErrorsLeaveEverythingEmpty();
};

// The expected maps hold numbers the way the JSON parser yields them: a result of 5 arrives as
// 5.0, while ids and numeric error codes are compared as int.
void TestJsonRpcResponse::answers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariantMap>("answer");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QVariant>("error");

    const QVariantMap numericError{{"code", -32601}, {"message", "Method not found"}};
    const QVariantMap textError{{"code", "oops"}, {"message", "odd"}};

    QTest::newRow("numeric id") << QByteArray(R"({"jsonrpc":"2.0","id":7,"result":5})")
                                << QVariantMap{{"jsonrpc", "2.0"}, {"id", 7}, {"result", 5.0}} << QVariant(5.0)
                                << QVariant();
    // A non-numeric id is removed from the answer map rather than kept as text.
    QTest::newRow("text id is dropped") << QByteArray(R"({"jsonrpc":"2.0","id":"abc","result":[1]})")
                                        << QVariantMap{{"jsonrpc", "2.0"}, {"result", QVariantList{1.0}}}
                                        << QVariant(QVariantList{1.0}) << QVariant();
    QTest::newRow("numeric error code")
        << QByteArray(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found"}})")
        << QVariantMap{{"jsonrpc", "2.0"}, {"id", 1}, {"error", numericError}} << QVariant() << QVariant(numericError);
    // The error object is kept exactly as parsed even when its code is not a number.
    QTest::newRow("text error code kept as parsed")
        << QByteArray(R"({"jsonrpc":"2.0","error":{"code":"oops","message":"odd"}})")
        << QVariantMap{{"jsonrpc", "2.0"}, {"error", textError}} << QVariant() << QVariant(textError);
    // Empty input parses to nothing and must not warn, unlike the malformed cases below.
    QTest::newRow("empty text") << QByteArray() << QVariantMap() << QVariant() << QVariant();
}

void TestJsonRpcResponse::answers()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariantMap, answer);
    QFETCH(QVariant, result);
    QFETCH(QVariant, error);

    Request request(1, 0, InvokeCommand, QVariant(), JsonRpcProtocol);
    JsonRpcResponse response(&request, QStringLiteral("status.get"));
    MessageCapture capture;
    response.finish(replyBody(0, InvokeCommand, json));
    // Well-formed and empty input must log nothing.
    QVERIFY(capture.messages().isEmpty());

    QCOMPARE(response.requestMethod(), QStringLiteral("status.get"));
    QCOMPARE(response.answer(), answer);
    QCOMPARE(response.result(), result);
    QCOMPARE(response.error(), error);
    // isError() must agree with whether an error value is present at all.
    QCOMPARE(response.isError(), error.isValid());
    // QCOMPARE on QVariant can match across numeric types, so the exact type is checked as well:
    // an id of 7 must come back as Int, not as the double the parser produces.
    if (answer.contains("id"))
        QCOMPARE(response.answer().value("id").userType(), int(QMetaType::Int));
    // Only the numeric error code (-32601) is held to Int; the text code "oops" skips this check.
    if (error.toMap().value("code").type() == QVariant::Int)
        QCOMPARE(response.error().toMap().value("code").userType(), int(QMetaType::Int));
}

void TestJsonRpcResponse::accessDenied()
{
    Request request(1, 0, InvokeCommand, QVariant(), JsonRpcProtocol);
    JsonRpcResponse response(&request, QStringLiteral("status.get"));
    // Base error 17 is turned into the JSON-RPC error -32000 "Access denied", with no id in the
    // answer.
    response.setError(17);
    const QVariantMap error{{"code", -32000}, {"message", "Access denied"}};
    QVERIFY(response.isError());
    QCOMPARE(response.error(), QVariant(error));
    QCOMPARE(response.answer(), (QVariantMap{{"jsonrpc", "2.0"}, {"error", error}}));
    QVERIFY(!response.result().isValid());
    // The base Response keeps the raw code 17 next to the JSON-RPC error.
    QCOMPARE(response.Response::error(), 17);

    // A reply that follows rebuilds everything from scratch.
    response.finish(replyBody(0, InvokeCommand, R"({"result":1})"));
    // The earlier access-denied error must not survive the new reply.
    QVERIFY(!response.isError());
    QCOMPARE(response.result(), QVariant(1.0));
}

void TestJsonRpcResponse::malformedJsonWarns_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("cut off") << QByteArray("{\"result\":");
    // Qt's parser would leak the replaced value: refused before parsing.
    QTest::newRow("repeated key") << QByteArray(R"({"error":{"code":1},"error":{"code":2}})");
    // The escaped spelling names the same key as "id", so the repeated-key check has to compare
    // keys after unescaping.
    QTest::newRow("repeated escaped key") << QByteArray(R"({"id":[1],"\u0069d":[2]})");
}

void TestJsonRpcResponse::malformedJsonWarns()
{
    QFETCH(QByteArray, json);
    Request request(1, 0, InvokeCommand, QVariant(), JsonRpcProtocol);
    JsonRpcResponse response(&request, QStringLiteral("x"));
    MessageCapture capture;
    response.finish(replyBody(0, InvokeCommand, json));
    // Exactly one warning per malformed body, carrying the fixed prefix.
    QCOMPARE(capture.messages().size(), 1);
    QVERIFY(capture.messages().constFirst().startsWith("In response JSON parse error: "));
    QVERIFY(response.answer().isEmpty());
    QVERIFY(!response.isError());
    // A parse failure still leaves the response finished, with an empty answer and no error.
    QVERIFY(response.isFinished());
}

void TestJsonRpcResponse::otherErrorsLeaveEverythingEmpty()
{
    Request request(1, 0, InvokeCommand, QVariant(), JsonRpcProtocol);
    JsonRpcResponse response(&request, QStringLiteral("x"));
    MessageCapture capture;
    // Any base error other than 17 builds no JSON-RPC error and logs nothing.
    response.setError(5);
    QVERIFY(!response.isError());
    QVERIFY(response.answer().isEmpty());
    QCOMPARE(response.Response::error(), 5);
    QVERIFY(capture.messages().isEmpty());
}

QTEST_GUILESS_MAIN(TestJsonRpcResponse)
#include "tst_jsonrpcresponse.moc"
