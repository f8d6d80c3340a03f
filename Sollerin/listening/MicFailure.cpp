/*
 * Gives each capture failure its own fixed sentence, through a switch without a default case so
 * that compilers can warn about a forgotten one.
 */
#include "Sollerin/listening/MicFailure.h"

#include <utility>

namespace sollerin {

QString message(MicFailure failure)
{
    switch (failure) {
    case MicFailure::permission:
        return "Allow microphone access in System Settings to ask a question.";
    case MicFailure::busy:
        return "A question is already being captured.";
    case MicFailure::route:
        return "Select a physical microphone as the Mac input and start again.";
    case MicFailure::changed:
        return "Microphone access or the input changed. The question was discarded.";
    case MicFailure::unavailable:
        return "The microphone could not deliver audio. Check the input and try again.";
    case MicFailure::quiet:
        return "The microphone delivered audio, but I didn’t detect a voice.";
    case MicFailure::noBuffers:
        return "The Mac started capture but delivered no audio. Check the microphone connection.";
    case MicFailure::continuationLimit:
        // The limit is written out here, so it has to change together with `questionTime` and
        // `MicTurn::maxBytes`.
        return "The combined question reached the 20-second limit. It was discarded. Please ask a shorter question.";
    }
    // Reaching this point is undefined behaviour, so a new failure needs its own case above.
    std::unreachable();
}

} // namespace sollerin
