/*
 * Exercises the traffic-light proxy without a connection: each test feeds Tavrix::Command::Message
 * values straight into message() and watches what comes out. A Recorder logs, in order, every
 * signal the proxy emits and keeps the requests it sends. HookedLight counts the protected hooks
 * so that tests can see whether a message was processed at all. The helpers build messages
 * addressed to this controller by default and status replies whose values sit at fixed positions.
 * The tests pin down the order of signals on going on and off line, request numbering, how the
 * pending table reports busy and idle, and which replies update properties.
 */
#include <TavrixLink/Diagnostics.h>
#include <TavrixLink/LightObject.h>
#include <TavrixLink/Notification.h>
#include <TavrixLink/Request.h>
#include <TavrixLink/Response.h>

#include "../common/MessageBodies.h"
#include "../../examples/workstation/TrafficLight.h"

#include <QtTest>

using namespace MessageBodies;

namespace {

// Default remote id of every built message; the proxy under test is created with the same id.
constexpr uint ControllerId = 42;
constexpr uint TavrixProtocol = 0x03051967;
constexpr uint SetPhase = 0x1001;
constexpr uint SetEvent = 0x100B;
constexpr uint GetStat = 0x1100;

// Defaults build a message from this controller over the Tavrix protocol; tests override remoteId
// or protocol to check that foreign messages are ignored.
Tavrix::Command::Message message(uint id, uint number = uint(-1), QVariant data = QVariant(),
                                 uint remoteId = ControllerId, uint protocol = TavrixProtocol)
{
    Tavrix::Command::Message m;
    m.id = id;
    m.number = number;
    m.remoteId = remoteId;
    m.protocol = protocol;
    m.data = std::move(data);
    return m;
}

// A reply to "GET_STAT": 18 values, damage flags first, phase at position 9.
QByteArray statusReply(quint32 phase, quint32 status = 0x1200)
{
    // Besides the phase at index 9, the values give the program 4 at index 7 and the phase length
    // 30 at index 10, which the property checks below expect.
    return replyBody(status, GetStat, uints({1, 0, 3, 3, 0, 2, 1, 4, 9, phase, 30, 5, 0, 1, 0, 0, 0, 77}));
}

// Records everything the proxy says, in order, and the requests it sends.
class Recorder : public QObject
{
public:
    // Every signal is turned into one text entry, so a whole sequence of signals can be compared
    // with a single QStringList.
    explicit Recorder(LightObject &light)
    {
        connect(&light, &LightObject::connected, this, [this](bool on) { log << QStringLiteral("connected(%1)").arg(on); });
        connect(&light, &LightObject::stateChanged, this, [this] { log << QStringLiteral("stateChanged"); });
        connect(&light, &LightObject::responseFinished, this, [this](Response *r) {
            log << QStringLiteral("responseFinished(%1)").arg(r->error());
        });
        connect(&light, &LightObject::notification, this, [this](Notification *n) {
            log << QStringLiteral("notification(%1)").arg(n->id());
            notificationSenders << n->senderId();
        });
        connect(&light, &LightObject::request, this, [this](const Request *r) {
            // Commands are logged through toString(), so SET_EVENT (0x100B) shows as
            // "request(4107,…)" and the number after it is the request uid.
            log << QStringLiteral("request(%1,%2)").arg(r->command().toString()).arg(r->uid());
            requests.append({r->uid(), r->reciverId(), r->command(), r->param(), r->protocolId()});
        });
    }

    // Plain copy of what each sent Request carried, taken while the signal runs.
    struct SentRequest
    {
        int uid;
        int reciverId;
        QVariant command;
        QVariant param;
        int protocolId;
    };
    QStringList log;
    QList<SentRequest> requests;
    QList<int> notificationSenders;
};

class HookedLight : public TrafficLight
{
public:
    using TrafficLight::TrafficLight;
    // Counts calls of all three hooks together; zero means the message never reached processing.
    int hookCalls = 0;

protected:
    void beforeMessageProcessing(const Tavrix::Command::Message &) override { ++hookCalls; }
    void beforeNotification(Notification *) override { ++hookCalls; }
    void beforeResponseFinished(Response *) override { ++hookCalls; }
};

} // namespace

class TestLightObject : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test, so diagnostics switched on by one test do not leak into the next.
    void cleanup() { Tavrix::setDiagnosticsEnabled(false); }

    void goingOnLineOrder();
    void eventWhileOffLine();
    void sendCommand_data();
    void sendCommand();
    void convenienceCommands();
    void offLineSendsNothing();
    void pendingTableSignals();
    void errorCompletesThroughSetError();
    void statusReplyUpdatesProperties_data();
    void statusReplyUpdatesProperties();
    void eventUpdatesProperties();
    void repliesWithoutPendingResponse();
    void otherDeviceOrProtocolIsIgnored_data();
    void otherDeviceOrProtocolIsIgnored();
    void eventWithoutData();
    void goingOnLineDropsPendingResponses();
    void metaObjectInterface();
};

void TestLightObject::goingOnLineOrder()
{
    TrafficLight light(ControllerId, nullptr);
    Recorder recorder(light);
    QVERIFY(light.message(message(3)));
    // A message with id 3 brings the proxy on line: connected(true), stateChanged, then SET_EVENT
    // as request 1, and a second stateChanged once the pending table turns busy.
    QCOMPARE(recorder.log, (QStringList{"connected(1)", "stateChanged", "request(4107,1)", "stateChanged"}));
    QVERIFY(light.isConnected());
    // No mask has been set yet, so SET_EVENT carries a mask of 0.
    QCOMPARE(recorder.requests.constFirst().param, QVariant(le32(0)));

    // A message with id 4 takes the proxy off line, giving connected(false) and one stateChanged.
    QVERIFY(light.message(message(4)));
    QVERIFY(!light.isConnected());
    QCOMPARE(recorder.log.mid(4), (QStringList{"connected(0)", "stateChanged"}));
}

void TestLightObject::eventWhileOffLine()
{
    TrafficLight light(ControllerId, nullptr);
    Recorder recorder(light);
    // An event arriving while off line first brings the proxy on line, then becomes notification 4
    // whose first value, 6, lands in currentPhase.
    QVERIFY(light.message(message(0, 0, eventBody(4, uints({6, 25, 0, 1})))));
    QCOMPARE(recorder.log, (QStringList{"connected(1)", "stateChanged", "request(4107,1)", "stateChanged",
                                        "notification(4)", "stateChanged"}));
    QCOMPARE(recorder.notificationSenders, QList<int>{int(ControllerId)});
    QCOMPARE(light.property("currentPhase"), QVariant(6u));
}

void TestLightObject::sendCommand_data()
{
    QTest::addColumn<QVariant>("command");
    QTest::addColumn<QVariant>("param");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QVariant>("sentParam");

    // Keywords are matched regardless of case; a keyword not in the command table sends nothing.
    QTest::newRow("keyword in lower case") << QVariant("set_phase") << QVariant(5) << true << QVariant(5);
    QTest::newRow("unknown keyword") << QVariant("SET_NOTHING") << QVariant(5) << false << QVariant();
    // A text parameter is parsed into a list: plain numbers become uint, bracketed hex becomes
    // bytes and quoted text becomes a string; empty text gives an empty list.
    QTest::newRow("parameter text") << QVariant(SetPhase) << QVariant("3") << true << QVariant(QVariantList{3u});
    QTest::newRow("parameter text of several values")
        << QVariant(int(SetPhase)) << QVariant("1 [0a0b] \"x\"") << true
        << QVariant(QVariantList{1u, QByteArray("\x0a\x0b"), QStringLiteral("x")});
    QTest::newRow("empty parameter text") << QVariant(SetPhase) << QVariant("") << true << QVariant(QVariantList{});
    // "4097" is the decimal form of SET_PHASE (0x1001) and is sent with no parameter.
    QTest::newRow("code as decimal text") << QVariant("4097") << QVariant() << true << QVariant();
    QTest::newRow("raw bytes") << QVariant(SetPhase) << QVariant(le32(2)) << true << QVariant(le32(2));
    QTest::newRow("list") << QVariant(SetPhase) << QVariant(QVariantList{2}) << true << QVariant(QVariantList{2});
    // Only bytes, lists and text are accepted as parameters; a double or a bool refuses the
    // command.
    QTest::newRow("double") << QVariant(SetPhase) << QVariant(2.0) << false << QVariant();
    QTest::newRow("bool") << QVariant(SetPhase) << QVariant(true) << false << QVariant();
}

void TestLightObject::sendCommand()
{
    QFETCH(QVariant, command);
    QFETCH(QVariant, param);
    QFETCH(bool, sent);
    QFETCH(QVariant, sentParam);

    TrafficLight light(ControllerId, nullptr);
    light.setConnected(true); // sends "SET_EVENT" as request 1
    // Attached after going on line, so the recorder does not see request 1 and the command under
    // test is request 2.
    Recorder recorder(light);

    Response *response = light.sendCommand(command, param);
    QCOMPARE(response != nullptr, sent);
    QCOMPARE(recorder.requests.size(), sent ? 1 : 0);
    if (sent) {
        const Recorder::SentRequest &request = recorder.requests.constFirst();
        QCOMPARE(request.uid, 2);
        QCOMPARE(request.reciverId, int(ControllerId));
        QCOMPARE(request.command, command); // as given, resolved again by the connection
        QCOMPARE(request.param, sentParam);
        // QVariant equality may convert between types, so the parameter type is checked
        // separately.
        QCOMPARE(request.param.userType(), sentParam.userType());
        QCOMPARE(request.protocolId, int(TavrixProtocol));
        // The response owns its request.
        QCOMPARE(response->request()->parent(), response);
    }
    // A refused command does not use up its number.
    light.setPhase(1);
    // A refused command leaves the counter at 2, so the next command, setPhase(1), takes uid 2
    // instead of 3.
    QCOMPARE(recorder.requests.constLast().uid, sent ? 3 : 2);
}

void TestLightObject::convenienceCommands()
{
    TrafficLight light(ControllerId, nullptr);
    light.setConnected(true);
    Recorder recorder(light);

    light.setPhase(3);
    // -1 is sent as its 32-bit pattern, le32(0xFFFFFFFF).
    light.setProgram(-1);
    light.setYF();
    light.setOS();
    light.setLocal();
    light.setEventMask(0x18);
    light.setEventMask(0x18); // unchanged: nothing sent
    QCOMPARE(light.eventMask(), 0x18u);

    QList<QPair<QVariant, QVariant>> sent;
    for (const Recorder::SentRequest &request : recorder.requests)
        sent.append({request.command, request.param});
    const QList<QPair<QVariant, QVariant>> expected{
        {0x1001, le32(3)}, {0x1002, le32(0xFFFFFFFF)}, {0x1004, QVariant()},
        {0x1005, QVariant()}, {0x1000, QVariant()}, {0x100B, le32(0x18)}};
    QCOMPARE(sent, expected);
    for (const auto &[command, param] : expected)
        QCOMPARE(command.userType(), int(QMetaType::Int));
}

void TestLightObject::offLineSendsNothing()
{
    TrafficLight light(ControllerId, nullptr);
    Recorder recorder(light);
    // Off line, sendCommand() returns null and sends nothing.
    QVERIFY(!light.sendCommand(SetPhase, le32(1)));
    light.setEventMask(7); // kept for the next change to on line
    QVERIFY(recorder.requests.isEmpty());
    light.setConnected(true);
    QCOMPARE(recorder.requests.size(), 1);
    // Nothing sent off line used a number, so the first request after going on line is uid 1 and
    // carries the kept mask of 7.
    QCOMPARE(recorder.requests.constFirst().uid, 1);
    QCOMPARE(recorder.requests.constFirst().param, QVariant(le32(7)));
}

void TestLightObject::pendingTableSignals()
{
    TrafficLight light(ControllerId, nullptr);
    light.setConnected(true);
    // Answering SET_EVENT (uid 1) empties the pending table, so the next send makes it busy again.
    QVERIFY(light.message(message(1, 1, replyBody(0x1200, SetEvent)))); // "SET_EVENT" done
    Recorder recorder(light);

    QPointer<Response> first = light.sendCommand(SetPhase, le32(1));
    QPointer<Response> second = light.sendCommand(SetPhase, le32(2));
    // Only the first send emits stateChanged, when the table turns from empty to busy; the second
    // adds to a table that is already busy.
    QCOMPARE(recorder.log, (QStringList{"request(4097,2)", "stateChanged", "request(4097,3)"}));

    QSignalSpy firstFinished(first.data(), &Response::responseFinished);
    light.message(message(1, 2, replyBody(0x1200, SetPhase)));
    QCOMPARE(firstFinished.count(), 1);
    // 4608 is 0x1200, the reply status. Uid 3 is still pending, so no stateChanged follows yet.
    QCOMPARE(recorder.log.mid(3), QStringList{"responseFinished(4608)"});
    light.message(message(1, 3, replyBody(0x1200, SetPhase)));
    // Answering the last pending uid empties the table, which emits stateChanged after
    // responseFinished.
    QCOMPARE(recorder.log.mid(4), (QStringList{"responseFinished(4608)", "stateChanged"}));

    // Completed responses are deleted once control returns to the event loop.
    QTRY_VERIFY(!first && !second);
}

void TestLightObject::errorCompletesThroughSetError()
{
    HookedLight light(ControllerId, nullptr);
    light.setConnected(true);
    QPointer<Response> response = light.sendCommand(0x7777);
    QVERIFY(response);
    QSignalSpy finished(response.data(), &Response::finished);
    QSignalSpy replyFinished(response.data(), &Response::responseFinished);
    light.hookCalls = 0;

    // A message with id 5 for uid 2 completes the response with error 5 through setError().
    // message() returns false and only finished fires, never responseFinished.
    QVERIFY(!light.message(message(5, 2)));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(replyFinished.count(), 0);
    QCOMPARE(response->error(), 5);
    QCOMPARE(response->errorString(true), QStringLiteral("INVALID_COMMAND(Неверная команда)"));
    // The hooks run before processing and before the response finishes; beforeNotification is not
    // called.
    QCOMPARE(light.hookCalls, 2); // before processing, before responseFinished
    QTRY_VERIFY(!response);
}

void TestLightObject::statusReplyUpdatesProperties_data()
{
    QTest::addColumn<quint32>("status");
    QTest::addColumn<bool>("updates");

    QTest::newRow("device OK") << quint32(0x1200) << true;
    QTest::newRow("server OK") << quint32(0) << true;
    // 0x1207 fails, so the reply values are not applied and every property stays 0.
    QTest::newRow("failure status") << quint32(0x1207) << false;
}

void TestLightObject::statusReplyUpdatesProperties()
{
    QFETCH(quint32, status);
    QFETCH(bool, updates);

    TrafficLight light(ControllerId, nullptr);
    light.setConnected(true);
    Response *response = light.sendCommand(QStringLiteral("GET_STAT"));
    QVERIFY(response);
    QSignalSpy stateChanged(&light, &LightObject::stateChanged);
    QVERIFY(light.message(message(1, 2, statusReply(6, status))));
    // The reply status becomes the response's error code.
    QCOMPARE(response->error(), int(status));

    // One stateChanged for the properties (when they changed); the table is still busy with "SET_EVENT".
    QCOMPARE(stateChanged.count(), updates ? 1 : 0);
    QCOMPARE(light.property("currentPhase"), QVariant(updates ? 6u : 0u));
    QCOMPARE(light.property("damageFlags"), QVariant(updates ? 1u : 0u));
    QCOMPARE(light.property("phaseLength"), QVariant(updates ? 30u : 0u));
    QCOMPARE(light.property("currentProgram"), QVariant(updates ? 4u : 0u));

    // The same values again change nothing.
    light.message(message(1, 99, statusReply(6, status)));
    QCOMPARE(stateChanged.count(), updates ? 1 : 0);
}

void TestLightObject::eventUpdatesProperties()
{
    TrafficLight light(ControllerId, nullptr);
    light.setConnected(true);
    QSignalSpy stateChanged(&light, &LightObject::stateChanged);
    // Event 3: the first position names no property; sources and program follow.
    QVERIFY(light.message(message(0, 0, eventBody(3, uints({9, 2, 1, 5, 1})))));
    QCOMPARE(stateChanged.count(), 1);
    QCOMPARE(light.property("controlSource"), QVariant(2u));
    QCOMPARE(light.property("currentProgram"), QVariant(5u));

    // Event 5 names no properties: nothing changes.
    QVERIFY(light.message(message(0, 0, eventBody(5, uints({1, 2, 3})))));
    QCOMPARE(stateChanged.count(), 1);

    // A plain LightObject has none of the properties: the values are skipped.
    LightObject plain(ControllerId, nullptr);
    plain.setConnected(true);
    QSignalSpy plainChanged(&plain, &LightObject::stateChanged);
    QVERIFY(plain.message(message(0, 0, eventBody(4, uints({6, 25, 0, 1})))));
    QCOMPARE(plainChanged.count(), 0);
}

void TestLightObject::repliesWithoutPendingResponse()
{
    TrafficLight light(ControllerId, nullptr);
    light.setConnected(true);
    Recorder recorder(light);
    // A status reply with no pending response still updates properties, and it emits stateChanged
    // but no responseFinished.
    QVERIFY(light.message(message(1, 500, statusReply(8))));
    QCOMPARE(light.property("currentPhase"), QVariant(8u));
    QCOMPARE(recorder.log, QStringList{"stateChanged"});

    // Id 14 for an unknown number returns false and emits nothing.
    QVERIFY(!light.message(message(14, 500)));
    QCOMPARE(recorder.log.size(), 1);

    // Bodies too short for a reply header change nothing and are never read past.
    for (int size : {0, 5, 12, 15}) {
        const QByteArray body = statusReply(9).left(size);
        QVERIFY(light.message(message(1, 501, QByteArray(body.constData(), body.size()))));
    }
    QCOMPARE(light.property("currentPhase"), QVariant(8u));

    // Too few values for the command's minimum: no update, and the diagnostic says so.
    Tavrix::setDiagnosticsEnabled(true);
    // With diagnostics on, a short GET_STAT reply yields, in this order, a warning naming
    // controller and message number, a debug hex dump and a warning giving the value count.
    QTest::ignoreMessage(QtWarningMsg, "Object::Tavrix::Light: id:42 msg num:502. Invalid response! in "
                                       "..\\TavrixLink\\LightObject:237");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\"0000.*\"$"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\.\\.\\\\TavrixLink\\\\LightObject \\( 100 \\):.*"
                                                          "Missing parameters \\(count = 2 \\)$"));
    // Two values are below the GET_STAT minimum, so the reply is refused and message() returns
    // false.
    QVERIFY(!light.message(message(1, 502, replyBody(0, GetStat, uints({1, 2})))));
}

void TestLightObject::otherDeviceOrProtocolIsIgnored_data()
{
    QTest::addColumn<uint>("remoteId");
    QTest::addColumn<uint>("protocol");

    QTest::newRow("other device") << ControllerId + 1 << TavrixProtocol;
    QTest::newRow("zone control protocol") << ControllerId << 0x29111992u;
}

void TestLightObject::otherDeviceOrProtocolIsIgnored()
{
    QFETCH(uint, remoteId);
    QFETCH(uint, protocol);

    HookedLight light(ControllerId, nullptr);
    Recorder recorder(light);
    // Every message id tried, whether event, reply, on line, off line or other, is dropped before
    // any hook runs, and the proxy stays off line.
    for (uint id : {0u, 1u, 3u, 4u, 9u})
        QVERIFY(!light.message(message(id, 1, eventBody(4, uints({1, 2, 3})), remoteId, protocol)));
    QCOMPARE(light.hookCalls, 0);
    QVERIFY(recorder.log.isEmpty());
    QVERIFY(!light.isConnected());
}

void TestLightObject::eventWithoutData()
{
    TrafficLight light(ControllerId, nullptr);
    Recorder recorder(light);
    // An event without data still brings the proxy on line, but message() returns false and no
    // notification is made.
    QVERIFY(!light.message(message(0, 0, QVariant())));
    QVERIFY(light.isConnected());
    QVERIFY(!recorder.log.contains("notification(0)"));
}

void TestLightObject::goingOnLineDropsPendingResponses()
{
    TrafficLight light(ControllerId, nullptr);
    light.setConnected(true);
    QPointer<Response> response = light.sendCommand(SetPhase, le32(1));
    QSignalSpy finished(response.data(), &Response::finished);
    // Pending responses survive going off line.
    light.setConnected(false); // pending responses stay while off line
    QVERIFY(response);
    light.setConnected(true);
    // Going on line again deletes them without emitting finished.
    QTRY_VERIFY(!response);
    QCOMPARE(finished.count(), 0);
}

void TestLightObject::metaObjectInterface()
{
    const QMetaObject &meta = LightObject::staticMetaObject;
    QStringList methods;
    // Starting at methodOffset() lists only what LightObject declares itself: five signals, then
    // the message slot and three command slots.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << QString::fromLatin1(meta.method(i).methodSignature());
    QCOMPARE(methods, (QStringList{"request(const Request*)", "responseFinished(Response*)",
                                   "notification(Notification*)", "connected(bool)", "stateChanged()",
                                   "message(Tavrix::Command::Message)", "setLocal()", "setOS()", "setYF()"}));
    // LightObject declares no properties of its own; currentPhase and the others live in
    // TrafficLight.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
}

QTEST_GUILESS_MAIN(TestLightObject)
#include "tst_lightobject.moc"
