/*
 * Exercises ZedoCodec, which wraps each message in a frame and turns a byte stream back into
 * messages, keeping an unfinished frame's bytes pending between decode calls. The tests check
 * exact encodings, the block layout of long messages, splitting the stream at any point, how a
 * malformed frame is reported through diagnostics and skipped without losing its neighbours, the
 * bound on pending bytes, copying, the handler form of decode, and agreement between fast and
 * plain decoding. Diagnostics are switched on before each test and off after it, and a
 * MessageCapture collects the printed text so it can be compared verbatim.
 */
#include <TavrixLink/Diagnostics.h>
#include <TavrixLink/Zedo.h>
#include <TavrixLink/Zedo_p.h>

#include "../common/MessageCapture.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Builds a byte array from small integers so frames can be written as hex lists; each value is
// narrowed to char, so only its low byte is kept.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(char(value));
    return result;
}

// Produces size bytes of (i*7+3) mod 256. Since 7 is odd, any 256 consecutive indices hit every
// byte value once, and 0x11 already appears at i=2 (2*7+3=17), so longer messages exercise
// escaping.
QByteArray sequence(int size)
{
    QByteArray result(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        result[i] = char(i * 7 + 3); // touches every reserved value
    return result;
}

// Formats the expected diagnostic text as a fixed prefix, the given number and the reason, which
// is compared verbatim against the captured message.
QString diagnosticLine(int line, const char *reason)
{
    return QStringLiteral("..\\TavrixLink\\Zedo ( %1 %2").arg(line).arg(QLatin1String(reason));
}

// Encoded "abc": start 0x11, length byte 0x02 (three bytes minus one), the data, checksum, end
// 0x11 and terminator 0x0D. The checksum is the negated low byte of length plus data:
// 0x02+0x61+0x62+0x63 = 0x128, and 0x100-0x28 = 0xD8.
const QByteArray abcFrame = bytes({0x11, 0x02, 0x61, 0x62, 0x63, 0xD8, 0x11, 0x0D});

} // namespace

class TestZedoCodec : public QObject
{
    Q_OBJECT

private slots:
    // Diagnostics are a global switch; turning them on for each test lets the failure tests see
    // the text, and cleanup turns them off again so the state does not leak into later tests.
    void init() { Tavrix::setDiagnosticsEnabled(true); }
    void cleanup() { Tavrix::setDiagnosticsEnabled(false); }

    void encode_data();
    void encode();
    void blockStructure_data();
    void blockStructure();
    void splitAtEveryPoint();
    void badFrameDropsOnlyItself_data();
    void badFrameDropsOnlyItself();
    void emptyMessageIsLost();
    void diagnosticsOffStaysSilent();
    void randomRoundTrip();
    void pendingBound();
    void pendingBelowBoundIsKept();
    void copyDuplicatesPending();
    void handlerGetsMessagesInOrder();
    void handlerStopsDecoding();
    void fastAndPlainDecodingAgree();
};

void TestZedoCodec::encode_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("abc") << QByteArray("abc") << abcFrame;
    QTest::newRow("ping") << bytes({0x00, 0x03, 0x00, 0x00})
                          << bytes({0x11, 0x11, 0x04, 0x00, 0x11, 0x04, 0x00, 0x00, 0xFA, 0x11, 0x0D});
    QTest::newRow("pong") << bytes({0x01, 0x03, 0x00, 0x00})
                          << bytes({0x11, 0x11, 0x04, 0x01, 0x11, 0x04, 0x00, 0x00, 0xF9, 0x11, 0x0D});
    QTest::newRow("device list 0x100")
        << bytes({0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF})
        << bytes({0x11, 0x07, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0x11, 0x0D});
    QTest::newRow("device list 0x101")
        << bytes({0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF})
        << bytes({0x11, 0x07, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0x11, 0x0D});
    // Reserved values in the data and in the checksum (one byte b: checksum -b).
    QTest::newRow("data 0x11") << bytes({0x11}) << bytes({0x11, 0x00, 0x11, 0x11, 0xEF, 0x11, 0x0D});
    QTest::newRow("data 0x03") << bytes({0x03}) << bytes({0x11, 0x00, 0x11, 0x04, 0xFD, 0x11, 0x0D});
    QTest::newRow("checksum 0x0D") << bytes({0xF3}) << bytes({0x11, 0x00, 0xF3, 0x11, 0x05, 0x11, 0x0D});
    QTest::newRow("checksum 0x03") << bytes({0xFD}) << bytes({0x11, 0x00, 0xFD, 0x11, 0x04, 0x11, 0x0D});
    QTest::newRow("checksum 0x10") << bytes({0xF0}) << bytes({0x11, 0x00, 0xF0, 0x11, 0x06, 0x11, 0x0D});
    QTest::newRow("checksum 0x11") << bytes({0xEF}) << bytes({0x11, 0x00, 0xEF, 0x11, 0x11, 0x11, 0x0D});
    // Block sizes whose length byte is reserved.
    const QByteArray zeros4(4, 0), zeros14(14, 0), zeros17(17, 0), zeros18(18, 0);
    // A 4-byte block has length byte 0x03, which is reserved and so goes out as the escape pair
    // 0x11 0x04; the other rows map 0x0D, 0x10 and 0x11 to 0x05, 0x06 and 0x11 in the same way.
    QTest::newRow("length 0x03") << zeros4 << bytes({0x11, 0x11, 0x04}) + zeros4 + bytes({0xFD, 0x11, 0x0D});
    QTest::newRow("length 0x0D") << zeros14 << bytes({0x11, 0x11, 0x05}) + zeros14 + bytes({0xF3, 0x11, 0x0D});
    QTest::newRow("length 0x10") << zeros17 << bytes({0x11, 0x11, 0x06}) + zeros17 + bytes({0xF0, 0x11, 0x0D});
    QTest::newRow("length 0x11") << zeros18 << bytes({0x11, 0x11, 0x11}) + zeros18 + bytes({0xEF, 0x11, 0x0D});
}

void TestZedoCodec::encode()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, frame);

    ZedoCodec codec;
    // Checks both directions: the exact bytes produced, and that decoding them gives back exactly
    // one message with nothing left pending.
    QCOMPARE(codec.encode(message), frame);
    QCOMPARE(codec.decode(frame), QList<QByteArray>{message});
    QCOMPARE(codec.pendingSize(), 0);
}

void TestZedoCodec::blockStructure_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("lengthBytes");

    // A block carries at most 256 data bytes and its length byte is the count minus one, so 257
    // bytes become a full block (0xFF) followed by a one-byte block (0x00).
    QTest::newRow("1") << 1 << QList<int>{0x00};
    QTest::newRow("255") << 255 << QList<int>{0xFE};
    QTest::newRow("256") << 256 << QList<int>{0xFF};
    QTest::newRow("257") << 257 << QList<int>{0xFF, 0x00};
    QTest::newRow("512") << 512 << QList<int>{0xFF, 0xFF};
    QTest::newRow("513") << 513 << QList<int>{0xFF, 0xFF, 0x00};
}

void TestZedoCodec::blockStructure()
{
    QFETCH(int, size);
    QFETCH(QList<int>, lengthBytes);

    ZedoCodec codec;
    const QByteArray message = sequence(size);
    const QByteArray frame = codec.encode(message);

    // Walk the blocks: start char, length, escaped data and checksum, end char.
    QList<int> found;
    int pos = 0;
    // Reads one logical byte, undoing an escape pair: 0x11 followed by 0x04, 0x05 or 0x06 stands
    // for 0x03, 0x0D or 0x10, and any other follower is taken as 0x11.
    auto readEscaped = [&frame, &pos] {
        const uchar raw = uchar(frame.at(pos++));
        if (raw != 0x11)
            return int(raw);
        const uchar code = uchar(frame.at(pos++));
        return code == 0x04 ? 0x03 : code == 0x05 ? 0x0D : code == 0x06 ? 0x10 : 0x11;
    };
    // The last byte is the frame terminator, so the walk stops just before it.
    while (pos < frame.size() - 1) {
        QCOMPARE(uchar(frame.at(pos++)), uchar(0x11));
        const int length = readEscaped();
        found.append(length);
        // Makes length+2 reads, which are the length+1 data bytes followed by the checksum.
        for (int i = 0; i <= length + 1; ++i)
            readEscaped();
        QCOMPARE(uchar(frame.at(pos++)), uchar(0x11));
    }
    QCOMPARE(found, lengthBytes);
    QCOMPARE(frame.back(), '\x0D');
    // A single 0x0D shows that the reserved values in this frame's lengths, data and checksums
    // were escaped, leaving the raw terminator only at the end.
    QCOMPARE(frame.count('\x0D'), 1);
    QCOMPARE(codec.decode(frame), QList<QByteArray>{message});
}

void TestZedoCodec::splitAtEveryPoint()
{
    ZedoCodec encoder;
    // The third message is made only of reserved values, so every one of its bytes needs escaping.
    const QList<QByteArray> messages{QByteArray("abc"), sequence(300), bytes({0x0D, 0x11, 0x03, 0x10}), sequence(1)};
    QByteArray stream;
    for (const QByteArray &message : messages)
        stream += encoder.encode(message);

    // Every first cut from 0 to the stream's end is paired with a second cut at the same place,
    // halfway through the rest, or at the end, which produces empty pieces as well as pieces
    // spanning several frames.
    for (int first = 0; first <= stream.size(); ++first) {
        for (int second : {first, (first + stream.size()) / 2, stream.size()}) {
            ZedoCodec codec;
            QList<QByteArray> decoded = codec.decode(stream.left(first));
            decoded += codec.decode(stream.mid(first, second - first));
            decoded += codec.decode(stream.mid(second));
            QCOMPARE(decoded, messages);
            QCOMPARE(codec.pendingSize(), 0);
        }
    }

    ZedoCodec byteByByte;
    QList<QByteArray> decoded;
    for (char c : stream) {
        const QList<QByteArray> completed = byteByByte.decode(QByteArray(1, c));
        // A decode call returns messages only on the byte that ends a frame; no other single byte
        // completes one.
        QVERIFY(completed.isEmpty() || c == '\x0D');
        decoded += completed;
    }
    QCOMPARE(decoded, messages);
}

void TestZedoCodec::badFrameDropsOnlyItself_data()
{
    QTest::addColumn<QByteArray>("badFrame");
    QTest::addColumn<QString>("diagnostic");

    // Each bad frame is paired with the single diagnostic it must produce, and the reason text
    // tells which part of the frame was rejected.
    QTest::newRow("wrong start char") << bytes({0x12, 0x02, 0x61, 0x62, 0x63, 0xD8, 0x11, 0x0D})
                                      << diagnosticLine(133, "):Invalid packet start char");
    QTest::newRow("empty packet") << bytes({0x0D}) << diagnosticLine(133, "):Invalid packet start char");
    QTest::newRow("raw reserved length") << bytes({0x11, 0x03, 0x61, 0x62, 0x63, 0x61, 0xD8, 0x11, 0x0D})
                                         << diagnosticLine(142, "):Invalid packet length char");
    QTest::newRow("bad escape in length") << bytes({0x11, 0x11, 0x07, 0x61, 0x11, 0x0D})
                                          << diagnosticLine(142, "):Invalid packet length char");
    QTest::newRow("raw reserved data") << bytes({0x11, 0x02, 0x61, 0x10, 0x63, 0xD8, 0x11, 0x0D})
                                       << diagnosticLine(159, "):Invalid packet data char");
    QTest::newRow("bad escape in data") << bytes({0x11, 0x02, 0x61, 0x11, 0x00, 0x63, 0xD8, 0x11, 0x0D})
                                        << diagnosticLine(159, "):Invalid packet data char");
    QTest::newRow("wrong checksum") << bytes({0x11, 0x02, 0x61, 0x62, 0x63, 0xD9, 0x11, 0x0D})
                                    << diagnosticLine(166, "):Invalid packet checksum");
    // With the terminator where the checksum belongs, the checksum reason is reported, while a
    // frame that ends inside its data gets the generic reason.
    QTest::newRow("no checksum") << bytes({0x11, 0x02, 0x61, 0x62, 0x63, 0x0D})
                                 << diagnosticLine(166, "):Invalid packet checksum");
    QTest::newRow("wrong end char") << bytes({0x11, 0x02, 0x61, 0x62, 0x63, 0xD8, 0x12, 0x0D})
                                    << diagnosticLine(173, "):Invalid packet end char");
    QTest::newRow("ends inside data") << bytes({0x11, 0x02, 0x61, 0x62, 0x0D}) << diagnosticLine(187, "):Invalid packet");
    QTest::newRow("ends before end char") << bytes({0x11, 0x02, 0x61, 0x62, 0x63, 0xD8, 0x0D})
                                          << diagnosticLine(187, "):Invalid packet");
    QTest::newRow("escape char last") << bytes({0x11, 0x02, 0x61, 0x11, 0x0D}) << diagnosticLine(187, "):Invalid packet");
    // A valid block (checksum 0xBF = -0x41) followed by a byte that neither opens another block
    // nor ends the frame.
    QTest::newRow("garbage after a block") << bytes({0x11, 0x00, 0x41, 0xBF, 0x11, 0x99, 0x0D})
                                           << diagnosticLine(133, "):Invalid packet start char");
}

void TestZedoCodec::badFrameDropsOnlyItself()
{
    QFETCH(QByteArray, badFrame);
    QFETCH(QString, diagnostic);

    ZedoCodec codec;
    const QByteArray good = codec.encode(sequence(40));
    MessageCapture capture;
    // The bad frame sits between two good ones, and both must come through, so only the bad frame
    // is lost and exactly one diagnostic appears.
    QCOMPARE(codec.decode(good + badFrame + abcFrame), (QList<QByteArray>{sequence(40), "abc"}));
    QCOMPARE(capture.messages(), QStringList{diagnostic});
    QCOMPARE(codec.pendingSize(), 0);

    // The same frame as the last bytes of a read, with nothing after it.
    MessageCapture alone;
    // Decoded by a fresh codec with nothing after it, the same diagnostic must appear at once
    // rather than wait for more input.
    QVERIFY(ZedoCodec().decode(badFrame).isEmpty());
    QCOMPARE(alone.messages(), QStringList{diagnostic});
}

void TestZedoCodec::emptyMessageIsLost()
{
    ZedoCodec codec;
    const QByteArray frame = codec.encode(QByteArray());
    // An empty message encodes to the bare terminator, which the decoder rejects as a bad start,
    // so an empty message does not survive a round trip.
    QCOMPARE(frame, bytes({0x0D}));
    MessageCapture capture;
    QVERIFY(codec.decode(frame).isEmpty());
    QCOMPARE(capture.messages(), QStringList{diagnosticLine(133, "):Invalid packet start char")});
}

void TestZedoCodec::diagnosticsOffStaysSilent()
{
    Tavrix::setDiagnosticsEnabled(false);
    QVERIFY(!Tavrix::diagnosticsEnabled());
    ZedoCodec codec;
    MessageCapture capture;
    // Two bad frames come before abcFrame; with diagnostics off they are still skipped, only
    // silently.
    QCOMPARE(codec.decode(bytes({0x0D, 0x12, 0x0D}) + abcFrame), QList<QByteArray>{"abc"});
    QVERIFY(capture.messages().isEmpty());
}

void TestZedoCodec::randomRoundTrip()
{
    // The fixed seed keeps any failure reproducible.
    QRandomGenerator random(20261212);
    for (int round = 0; round < 50; ++round) {
        ZedoCodec encoder;
        QList<QByteArray> messages;
        QByteArray stream;
        const int count = random.bounded(1, 20);
        for (int i = 0; i < count; ++i) {
            // The upper limit of bounded is exclusive, so messages are 1 to 1499 bytes and chunks
            // 1 to 699, which splits frames at arbitrary places.
            QByteArray message(random.bounded(1, 1500), Qt::Uninitialized);
            for (char &c : message)
                c = char(random.bounded(256));
            messages.append(message);
            stream += encoder.encode(message);
        }

        ZedoCodec decoder;
        QList<QByteArray> decoded;
        // The last chunk may reach past the end; mid returns only what is left.
        for (int pos = 0; pos < stream.size();) {
            const int chunk = random.bounded(1, 700);
            decoded += decoder.decode(stream.mid(pos, chunk));
            pos += chunk;
        }
        QCOMPARE(decoded, messages);
    }
}

void TestZedoCodec::pendingBound()
{
    ZedoCodec codec;
    // The default bound is 64 MiB.
    QCOMPARE(codec.maxPendingSize(), qsizetype(64 * 1024 * 1024));
    codec.setMaxPendingSize(100);

    MessageCapture capture;
    // An endless frame: its first 150 bytes overflow the bound and are dropped.
    QVERIFY(codec.decode(QByteArray(60, 'x')).isEmpty());
    QCOMPARE(codec.pendingSize(), 60);
    // 60 pending bytes plus 90 new ones is 150, which is over the bound of 100, so all of it is
    // dropped with one diagnostic and pending goes back to 0.
    QVERIFY(codec.decode(QByteArray(90, 'x')).isEmpty());
    QCOMPARE(codec.pendingSize(), 0);
    QCOMPARE(capture.messages().size(), 1);
    QVERIFY(capture.messages().constFirst().startsWith(QLatin1String("..\\TavrixLink\\Zedo (")));

    // The rest of it, up to its terminator, is discarded too; then decoding resumes.
    QVERIFY(codec.decode(QByteArray(500, 'x')).isEmpty());
    QCOMPARE(codec.pendingSize(), 0);
    // The 0x0D after 20 more bytes ends the dropped frame, and the next frame decodes normally;
    // the count staying at 1 shows the tail was never reported.
    QCOMPARE(codec.decode(QByteArray(20, 'x') + '\x0D' + abcFrame), QList<QByteArray>{"abc"});
    QCOMPARE(capture.messages().size(), 1);
}

void TestZedoCodec::pendingBelowBoundIsKept()
{
    ZedoCodec codec;
    const QByteArray frame = codec.encode(sequence(90));
    // The bound equals what will be pending, so holding exactly the bound is allowed, and the one
    // remaining byte then completes the frame.
    codec.setMaxPendingSize(frame.size() - 1);
    QVERIFY(codec.decode(frame.left(frame.size() - 1)).isEmpty());
    QCOMPARE(codec.pendingSize(), frame.size() - 1);
    QCOMPARE(codec.decode(frame.right(1)), QList<QByteArray>{sequence(90)});
}

void TestZedoCodec::copyDuplicatesPending()
{
    ZedoCodec original;
    original.setMaxPendingSize(1000);
    QVERIFY(original.decode(abcFrame.left(4)).isEmpty());

    // The copy takes over the bound and the four pending bytes, then decodes on its own without
    // touching the original's pending bytes.
    ZedoCodec copy(original);
    QCOMPARE(copy.maxPendingSize(), qsizetype(1000));
    QCOMPARE(copy.decode(abcFrame.mid(4)), QList<QByteArray>{"abc"});
    QCOMPARE(original.pendingSize(), 4); // the copy consumed its own bytes only

    ZedoCodec assigned;
    // Assignment copies the pending state too, so both objects finish the same frame from the same
    // point.
    assigned = original;
    QCOMPARE(assigned.decode(abcFrame.mid(4)), QList<QByteArray>{"abc"});
    QCOMPARE(original.decode(abcFrame.mid(4)), QList<QByteArray>{"abc"});
}

void TestZedoCodec::handlerGetsMessagesInOrder()
{
    ZedoCodec encoder;
    const QList<QByteArray> messages{sequence(300), "abc", sequence(17)};
    const QByteArray stream = encoder.encode(messages[0]) + encoder.encode(messages[1]) + encoder.encode(messages[2]);

    // Cut inside the first frame and inside the last, so that both the pending
    // bytes and frames standing whole in a chunk are decoded.
    ZedoCodec codec;
    QList<QByteArray> decoded;
    // The handler receives each message as a pointer and a size; returning true lets decode go on.
    const ZedoCodec::MessageHandler collect = [&decoded](const char *message, int size) {
        decoded.append(QByteArray(message, size));
        return true;
    };
    // In this form, decode returns true while the handler never asked it to stop.
    QVERIFY(codec.decode(stream.left(100), collect));
    QVERIFY(decoded.isEmpty());
    // This chunk completes the first frame from the pending bytes and also holds the second frame
    // whole.
    QVERIFY(codec.decode(stream.mid(100, stream.size() - 105), collect));
    QCOMPARE(decoded, messages.mid(0, 2));
    QVERIFY(codec.decode(stream.right(5), collect));
    QCOMPARE(decoded, messages);
    QCOMPARE(codec.pendingSize(), 0);
}

void TestZedoCodec::handlerStopsDecoding()
{
    ZedoCodec codec;
    // Only the first three bytes of a frame, so that frame stays unfinished.
    const QByteArray unfinished = codec.encode("tail").left(3);
    int calls = 0;
    // The handler agrees on its first call and refuses on its second (++calls is 2, not below 2).
    // That makes decode return false and drop the rest of this input, including the third message
    // and the unfinished frame.
    const bool finished = codec.decode(abcFrame + codec.encode("second") + abcFrame + unfinished,
                                       [&calls](const char *, int) { return ++calls < 2; });
    QVERIFY(!finished);
    QCOMPARE(calls, 2); // the third message is not decoded
    QCOMPARE(codec.pendingSize(), 0); // nor the unfinished frame kept
    // After stopping, the codec decodes fresh input normally.
    QCOMPARE(codec.decode(abcFrame), QList<QByteArray>{"abc"});
}

// Where the processor allows, frames are decoded 16 bytes at a time, and
// anything irregular is decoded again byte by byte to tell what is wrong.
// Both ways must give the same messages and the same diagnostics, whatever
// the bytes: valid frames of every size, frames cut short or with bytes
// changed or inserted, each standing inside a read or at its end.
void TestZedoCodec::fastAndPlainDecodingAgree()
{
    QRandomGenerator random(1212);
    // These are the four values that are escaped on the wire; putting them into one byte in four
    // drives the escape paths hard.
    const char reserved[] = {0x03, 0x0D, 0x10, 0x11};
    ZedoCodec encoder;
    for (int round = 0; round < 2000; ++round) {
        QByteArray stream;
        for (int frames = random.bounded(1, 4); frames > 0; --frames) {
            QByteArray message(random.bounded(1, 600), Qt::Uninitialized);
            for (char &c : message)
                c = random.bounded(4) == 0 ? reserved[random.bounded(4)] : char(random.bounded(256));
            stream += encoder.encode(message);
        }
        // Applies one corruption per round: overwrite a byte, insert a reserved value, delete a
        // byte, or leave the stream valid.
        switch (random.bounded(4)) {
        case 0: stream[random.bounded(stream.size())] = char(random.bounded(256)); break;
        case 1: stream.insert(random.bounded(stream.size()), reserved[random.bounded(4)]); break;
        case 2: stream.remove(random.bounded(stream.size()), 1); break;
        default: break; // left valid
        }
        // The cut falls anywhere from 0 to the full size, so a bad frame can land at the end of
        // the first read.
        const int cut = random.bounded(stream.size() + 1);

        // Indexed by the bool: [1] holds the fast result and [0] the plain one.
        QList<QByteArray> decoded[2];
        QStringList diagnostics[2];
        for (bool fast : {true, false}) {
            setZedoFastDecodingAllowed(fast);
            MessageCapture capture;
            ZedoCodec codec;
            decoded[fast] = codec.decode(stream.left(cut)) + codec.decode(stream.mid(cut));
            diagnostics[fast] = capture.messages();
        }
        // The switch is global, so it is set back to true before the comparisons, any of which may
        // return early on failure.
        setZedoFastDecodingAllowed(true);
        QCOMPARE(decoded[true], decoded[false]);
        QCOMPARE(diagnostics[true], diagnostics[false]);
    }
}

QTEST_GUILESS_MAIN(TestZedoCodec)
#include "tst_zedocodec.moc"
