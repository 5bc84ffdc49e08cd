// Reads arbitrary parameter text with both readers until they find no value.
// The first byte chooses the typed reading's type.

#include <TavrixLink/Utils.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
const QVariant::Type typeChoices[] = {QVariant::Int,  QVariant::UInt, QVariant::String, QVariant::ByteArray,
                                      QVariant::Date, QVariant::Time, QVariant::Double};

// A zero-terminated copy of exactly the input's size.
std::unique_ptr<char[]> terminatedText(const uint8_t *data, size_t size)
{
    std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = 0;
    return text;
}

void checkInside(const char *pos, const char *begin, size_t size)
{
    if (pos < begin || pos > begin + size)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QVariant::Type type = typeChoices[data[0] % (sizeof typeChoices / sizeof typeChoices[0])];
    ++data;
    --size;

    const std::unique_ptr<char[]> text = terminatedText(data, size);
    const char *pos = text.get();
    // Each valid value consumes at least one character, so this ends.
    for (size_t reads = 0; Zira::getParam(pos).isValid(); ++reads) {
        checkInside(pos, text.get(), size);
        if (reads > size)
            std::abort();
    }
    checkInside(pos, text.get(), size);

    pos = text.get();
    for (size_t reads = 0; Zira::getParam(pos, type).isValid() && reads <= size; ++reads)
        checkInside(pos, text.get(), size);
    checkInside(pos, text.get(), size);
    return 0;
}
