#include "Sollerin/maintenance/MacRelease.h"
#include "platform/security/Signing.h"
#include "tests/fuzz/driver/Fuzz.h"

using namespace sollerin;

// The input is tried as a whole document, and then as a body under a good signature so that the template is reached.
void fuzzOne(const QByteArray& input)
{
    static const SigningKey key = SigningKey::generate();
    static const ReleaseChannel channel{"https://example.test/feed.xml", "https://example.test",
                                        "https://example.test/releases", key.publicKey()};
    if (MacRelease::parse(input, channel, std::nullopt))
        std::abort();

    const QByteArray comment = "<!-- update-signatures:\nedSignature: " + key.sign(input).toBase64() +
                               "\nlength: " + QByteArray::number(input.size()) + "\n-->\n";
    const auto release = MacRelease::parse(input + comment, channel, std::nullopt).value_or(std::nullopt);
    if (release && !input.contains('"' + release->url(channel).toUtf8() + '"'))
        std::abort();
}
