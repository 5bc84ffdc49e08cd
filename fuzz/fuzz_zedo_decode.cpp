// Feeds arbitrary bytes to ZedoCodec::decode in chunks whose sizes the input
// chooses, with a small pending bound so that the overflow path runs too.
// Whatever decodes must encode and decode back to itself.

#include <TavrixLink/Zedo.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    ZedoCodec codec;
    codec.setMaxPendingSize(1 + data[0] * 16);
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), int(size - 1));

    QList<QByteArray> messages;
    int pos = 0;
    int step = 1;
    while (pos < stream.size()) {
        const int chunk = qMin(stream.size() - pos, step);
        messages += codec.decode(stream.mid(pos, chunk));
        pos += chunk;
        step = step * 3 % 97 + 1;
    }
    if (codec.pendingSize() > codec.maxPendingSize())
        std::abort();

    ZedoCodec checker;
    for (const QByteArray &message : messages) {
        if (checker.decode(checker.encode(message)) != QList<QByteArray>{message})
            std::abort();
    }
    return 0;
}
