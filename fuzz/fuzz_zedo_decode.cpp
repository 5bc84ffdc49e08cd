// Feeds arbitrary bytes to ZedoCodec::decode in chunks whose sizes the input
// chooses (or all at once), with a small pending bound so that the overflow
// path runs too.
// The fast decoding and the plain one must agree, and whatever decodes must
// encode and decode back to itself.

#include <TavrixLink/Zedo.h>
#include <TavrixLink/Zedo_p.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const auto decodeAll = [&stream, data](bool fast, qsizetype &pending) {
        setZedoFastDecodingAllowed(fast);
        ZedoCodec codec;
        codec.setMaxPendingSize(1 + (data[0] >> 1) * 32);
        QList<QByteArray> messages;
        int pos = 0;
        int step = data[0] & 1 ? stream.size() : 1;
        while (pos < stream.size()) {
            const int chunk = qMin(stream.size() - pos, step);
            messages += codec.decode(stream.mid(pos, chunk));
            pos += chunk;
            step = step * 3 % 97 + 1;
        }
        if (codec.pendingSize() > codec.maxPendingSize())
            std::abort();
        pending = codec.pendingSize();
        return messages;
    };
    qsizetype pending = 0;
    qsizetype plainPending = 0;
    const QList<QByteArray> messages = decodeAll(true, pending);
    if (decodeAll(false, plainPending) != messages || plainPending != pending)
        std::abort();
    setZedoFastDecodingAllowed(true);

    ZedoCodec checker;
    for (const QByteArray &message : messages) {
        if (checker.decode(checker.encode(message)) != QList<QByteArray>{message})
            std::abort();
    }
    return 0;
}
