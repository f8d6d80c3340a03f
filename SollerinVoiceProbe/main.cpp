#include "SollerinVoiceProbe/VoiceProbe.h"
#include "platform/audio/AudioServer.h"

#include <cstdio>

using namespace sollerin;

namespace {

constexpr int usageStatus = 2;

} // namespace

// Prints one line that says whether the compatibility pair could carry a chat's voice privately. It changes nothing.
int main(int argumentCount, char**)
{
    if (argumentCount > 1)
        return usageStatus;
    const QByteArray line = voiceProbeLine(*audioGraph());
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    return 0;
}
