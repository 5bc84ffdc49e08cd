// Decodes an arbitrary parameter block with an arbitrary type list: the first
// byte gives the list's length, the next bytes its types.

#include <TavrixLink/Utils.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
const QVariant::Type typeChoices[] = {QVariant::Int,      QVariant::UInt, QVariant::String, QVariant::ByteArray,
                                      QVariant::Date,     QVariant::Time, QVariant::Double, QVariant::Invalid,
                                      QVariant::StringList};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t typeCount = qMin<size_t>(data[0] % 16, size - 1);
    QList<QVariant::Type> types;
    for (size_t i = 0; i < typeCount; ++i)
        types.append(typeChoices[data[1 + i] % (sizeof typeChoices / sizeof typeChoices[0])]);

    // The block goes into a buffer of exactly its size, so that any read past
    // its end is caught.
    const size_t blockSize = size - 1 - typeCount;
    std::unique_ptr<uchar[]> block(new uchar[blockSize ? blockSize : 1]);
    std::memcpy(block.get(), data + 1 + typeCount, blockSize);
    const QList<QVariant> values = Zira::getParams(block.get(), int(blockSize), types);
    if (values.size() > types.size())
        std::abort();
    return 0;
}
