// Reads arbitrary login challenges (whole login messages, header included) and
// answers those that parse, as the connection does when the server sends one.

#include <TavrixLink/Srp_p.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of exactly the input's size, so that reads past the message are caught.
    const QByteArray message(reinterpret_cast<const char *>(data), int(size));
    Tavrix::Srp::Challenge challenge;
    if (!Tavrix::Srp::parseChallenge(message, challenge))
        return 0;
    Tavrix::Srp::Answer answer;
    Tavrix::Srp::answer(challenge, "operator", "secret", answer);
    return 0;
}
