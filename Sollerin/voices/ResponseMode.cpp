/*
 * Keeps one response mode per host in the defaults, as a raw word under a key such as
 * "speech.response.divu".
 */
#include "Sollerin/voices/ResponseMode.h"

namespace sollerin {
namespace {

QString modeKey(LocalHost host)
{
    return "speech.response." + localHostWords.word(host);
}

} // namespace

QString titleOf(ResponseMode mode)
{
    return mode == ResponseMode::responsive ? "Responsive · recognize during pauses"
                                            : "Standard · wait until capture ends";
}

ResponseMode currentResponseMode(LocalHost host, const Defaults& defaults)
{
    // A stored word that does not parse falls back to responsive, so reading always yields a mode.
    return responseModeWords.parse(defaults.text(modeKey(host))).value_or(ResponseMode::responsive);
}

void storeResponseMode(ResponseMode mode, LocalHost host, Defaults& defaults)
{
    defaults.set(modeKey(host), responseModeWords.word(mode));
}

} // namespace sollerin
