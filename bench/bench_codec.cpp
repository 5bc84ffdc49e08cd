// Encode and decode throughput of the ZEDO framing, next to memcpy of the same
// sizes as the reference. Rates count message (payload) bytes.

#include "GoalReporter.h"

#include <TavrixLink/Zedo.h>

#include <QRandomGenerator>

#include <cstdio>
#include <cstring>

namespace {

// RandomBytes is 0 and NoReservedBytes is 1. These values travel as the second benchmark argument
// and come back through Content(state.range(1)), so the "clean:0" names that main looks up mean
// RandomBytes.
enum Content { RandomBytes, NoReservedBytes };

QByteArray makeMessage(int size, Content content)
{
    // The generator is seeded with the size, so a given size yields the same bytes on every run
    // and in encode, decode and copy alike.
    QRandomGenerator random(size);
    QByteArray message(size, Qt::Uninitialized);
    for (char &c : message) {
        uchar value = uchar(random.bounded(256));
        // In NoReservedBytes mode each of these four byte values becomes 0x20, so the two modes
        // show what those values cost the codec.
        if (content == NoReservedBytes && (value == 0x03 || value == 0x0D || value == 0x10 || value == 0x11))
            value = 0x20;
        c = char(value);
    }
    return message;
}

void encode(benchmark::State &state)
{
    // range(0) is the message size and range(1) the content mode, both set by sizesAndContents.
    const QByteArray message = makeMessage(int(state.range(0)), Content(state.range(1)));
    ZedoCodec codec;
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.encode(message));
    // Only payload bytes are counted, not the encoded frame, so the rates compare directly with
    // copy.
    state.SetBytesProcessed(state.iterations() * message.size());
}

void decode(benchmark::State &state)
{
    const QByteArray message = makeMessage(int(state.range(0)), Content(state.range(1)));
    ZedoCodec codec;
    // A chunk of several frames, as a socket read delivers them.
    const int frames = qMax(1, 64 * 1024 / message.size());
    QByteArray chunk;
    for (int i = 0; i < frames; ++i)
        chunk += codec.encode(message);
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.decode(chunk));
    // Each iteration decodes all frames, which is about 64 KiB of payload for the smaller sizes.
    state.SetBytesProcessed(state.iterations() * frames * message.size());
}

void copy(benchmark::State &state)
{
    const QByteArray message = makeMessage(int(state.range(0)), RandomBytes);
    QByteArray target(message.size(), Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(target.data(), message.constData(), size_t(message.size()));
        // Without ClobberMemory the copy into a buffer that is never read could be optimised away.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * message.size());
}

void sizesAndContents(benchmark::internal::Benchmark *benchmark)
{
    // These names make benchmark names such as "encode/bytes:1024/clean:0", and main reads its
    // counters by exactly these strings.
    benchmark->ArgNames({"bytes", "clean"});
    for (int size : {64, 1024, 64 * 1024})
        for (int content : {RandomBytes, NoReservedBytes})
            benchmark->Args({size, content});
}

} // namespace

BENCHMARK(encode)->Apply(sizesAndContents);
BENCHMARK(decode)->Apply(sizesAndContents);
BENCHMARK(copy)->ArgName("bytes")->Arg(64)->Arg(1024)->Arg(64 * 1024);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double megabyte = 1e6;
    // The strings must match the registered names and arguments exactly. Dividing by 1e6 gives
    // decimal MB/s.
    const double encodeRate = reporter.counter("encode/bytes:1024/clean:0", "bytes_per_second") / megabyte;
    const double decodeRate = reporter.counter("decode/bytes:1024/clean:0", "bytes_per_second") / megabyte;
    const double copyRate = reporter.counter("copy/bytes:1024", "bytes_per_second") / megabyte;
    std::printf("memcpy of 1 KiB: %.0f MB/s (reference)\n", copyRate);
    std::printf("goal codec_encode_1k_random: %.0f MB/s (target >= 1000)\n", encodeRate);
    std::printf("goal codec_decode_1k_random: %.0f MB/s (target >= 1000)\n", decodeRate);
    return 0;
}
