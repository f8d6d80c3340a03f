#pragma once

#include "Sollerin/voices/NeuralVoice.h"
#include "platform/core/Clock.h"

namespace sollerin {

// The headless checks of the local voices. Each prints its report and answers the exit status: 0 when it passed, 8 when
// it failed and 9 when it did not finish in time. Main thread; it needs an application object but no display.
class LocalVoiceCheck {
public:
    static inline const QStringList lines = {"I’d go with blue. What made you think of that?",
                                             "We moved it from Tuesday to Thursday. The time stays the same."};
    static constexpr int failed = 8;
    static constexpr int unfinished = 9;

    // Both lines with every engine, for both hosts.
    int run();
    // Whether the mouth rests exactly during the silences of timed speech.
    int checkTiming();

private:
    // Through the worker if there is one, else with the host's system voice. None also when the deadline has passed.
    std::optional<AvatarVoice::Take> render(const QString& text, LocalHost host, const Deadline& deadline);

    std::unique_ptr<NeuralVoice> worker_;
};

} // namespace sollerin
