#include "Sollerin/shell/entry/Application.h"
#include "Sollerin/shell/entry/Commands.h"
#include "Sollerin/voices/LocalVoiceCheck.h"

namespace sollerin {

int checkLocalVoices()
{
    const auto application = makeApplication(Surface::offscreen);
    return LocalVoiceCheck().run();
}

int checkSpeechTiming()
{
    const auto application = makeApplication(Surface::offscreen);
    return LocalVoiceCheck().checkTiming();
}

} // namespace sollerin
