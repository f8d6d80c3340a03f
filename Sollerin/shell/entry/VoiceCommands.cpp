/*
 * Runs the checks of profiles, voices and speech timing, each under an offscreen application, and
 * answers their status.
 */
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/shell/entry/Application.h"
#include "Sollerin/shell/entry/Commands.h"
#include "Sollerin/shell/entry/Output.h"
#include "Sollerin/voices/LocalVoiceCheck.h"

namespace sollerin {
namespace {

bool replyRulesHold()
{
    const QString reply = LocalVoiceCheck::lines.join(' ');
    // Splitting may lose nothing: the first part, a space and the rest must give the reply back.
    // The dot in 3.14 must not count as the end of a sentence.
    const auto [first, rest] = LiveVoice::splitReply(reply);
    // A reply may have 280 characters but not 281. Line breaks, invisible joiners, links and
    // Markdown must each be refused.
    const QStringList unspeakable = {QString(281, 'A'),     "\n",       "Hi\u200Dthere",
                                     "https://example.com", "**bold**", "[test](test)"};
    return rest && first + ' ' + *rest == reply && !LiveVoice::splitReply("The price is 3.14.").rest &&
           !LiveVoice::replyIssue(QString(280, 'A')) && std::ranges::all_of(unspeakable, [](const QString& text) {
               return LiveVoice::replyIssue(text).has_value();
           });
}

} // namespace

int checkProfileBoundaries()
{
    const auto application = makeApplication(Surface::offscreen);
    const bool holds = LiveVoice::checkProfileBoundaries();
    printLine(holds ? "Verified profile turn boundaries, privacy holds and exact identity acknowledgement."
                    : "Profile boundary check failed.");
    return holds ? exitStatus::success : exitStatus::boundaryCheckFailed;
}

int checkLocalVoices()
{
    const auto application = makeApplication(Surface::offscreen);
    // LocalVoiceCheck runs only once the reply rules hold.
    return replyRulesHold() ? LocalVoiceCheck().run() : LocalVoiceCheck::failed;
}

int checkSpeechTiming()
{
    const auto application = makeApplication(Surface::offscreen);
    return LocalVoiceCheck().checkTiming();
}

} // namespace sollerin
