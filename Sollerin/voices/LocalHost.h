#pragma once

#include "platform/core/Words.h"
#include "platform/speech/Synthesis.h"

namespace sollerin {

// The two built-in personas. Settings for each host are keyed by its raw word.
enum class LocalHost { divu, zudiva };

inline constexpr auto localHostWords = words<LocalHost>({{LocalHost::divu, "divu"}, {LocalHost::zudiva, "zudiva"}});

inline QString nameOf(LocalHost host)
{
    return host == LocalHost::divu ? "Divu" : "Zudiva";
}

// The raw word of the camera scene that shows the host.
inline QString sceneWordOf(LocalHost host)
{
    return "avatar:" + localHostWords.word(host);
}

inline SystemVoice::Gender voiceGenderOf(LocalHost host)
{
    return host == LocalHost::divu ? SystemVoice::Gender::female : SystemVoice::Gender::male;
}

// The host's default system voice, if it is installed and of the host's gender.
inline std::optional<SystemVoice> voiceOf(LocalHost host)
{
    auto voice = SystemVoice::find(host == LocalHost::divu ? "com.apple.voice.compact.en-US.Samantha"
                                                           : "com.apple.voice.compact.en-GB.Daniel");
    return voice && voice->gender == voiceGenderOf(host) ? voice : std::nullopt;
}

} // namespace sollerin
