/*
 * Turns the terms of a handover into the sentences shown for consent. The constructor settles
 * whether Zoom control is included, then fills one string for each topic and a single paragraph
 * that sums them up. The helpers choose between fixed wordings and keep no state, so equal terms
 * give equal text. `controlsZoom` decides both the flag and the wording, which keeps the two in
 * agreement.
 */
#include "Sollerin/devices/HandoffScope.h"

namespace sollerin {
namespace {

using Terms = HandoffScope::Terms;

bool controlsZoom(const Terms& terms)
{
    // A tick outranks the current permission: with the mic kept open and access granted, an
    // unticked box still gives false. Without a tick, the permission decides.
    return terms.keepOpen && terms.requestControl.value_or(terms.accessibility);
}

QString muteSentence(const Terms& terms)
{
    if (controlsZoom(terms))
        return "With host permission, " + terms.client + " can mute or unmute only my AI in Zoom.";
    return terms.keepOpen && !terms.accessibility ? "Accessibility is off. Zoom mute stays manual."
                                                  : "Zoom mute stays manual.";
}

QString interruptionSentence(const QString& mode)
{
    if (mode == "natural")
        return "A brief local buffer lets you interrupt by speaking.";
    if (mode == "command")
        return "A brief local buffer listens for the AI’s name followed by “pause”.";
    // Modes other than these two, such as "off", get this sentence.
    return "Listening pauses during replies.";
}

QString addressSentence(const Terms& terms)
{
    if (!terms.contextual)
        return "Use the AI’s name.";
    return terms.dyad ? "Direct follow-ups count." : "Clear requests only.";
}

QString cameraSentences(const Terms& terms)
{
    if (!terms.webcam)
        return "Video is off. No avatar, camera or identity badge will be shared.";
    const QString picture = "OBS Virtual Camera shows the avatar, AI label, name and agent gestures.";
    // Without the badge the model setting has no effect, so it isn't mentioned.
    if (!terms.showAgent)
        return picture + " The assistant and model badge is off.";
    return picture + " The badge can show " + terms.client +
           (terms.showModel ? " and its model if disclosed, otherwise “unknown”." : ". Model display is off.");
}

QString receiverSentences(const Terms& terms)
{
    // `!terms.requestControl` asks whether a tick exists, not whether it is set; an unticked box
    // has already failed `controlsZoom`. Past this point the terms are a proposal with the mic
    // kept open and control ticked.
    if (!controlsZoom(terms) || !terms.requestControl)
        return (terms.keepOpen ? "Keep the AI mic open between replies. " : "Mute between replies. ") +
               muteSentence(terms) + " Mute when you stop.";
    const QString access = terms.accessibility ? "Accessibility is on. "
                           : terms.askedBefore ? "Accessibility is unverified. "
                                               : "macOS will ask for Accessibility. ";
    return access + "It can control other apps. With host permission, " + terms.client +
           " may mute or unmute only my AI. Keep its mic open between replies.";
}

QString durationLines(const Terms& terms)
{
    // The idle pause is a further limit, so for a whole session it is left out while the limits of
    // 30 stay.
    const QString pause = terms.idle == SoloIdle::session ? "" : " · Pause after " + labelOf(terms.idle);
    return "One session · Up to 30 minutes or 30 replies" + pause + '\n' +
           (terms.remember ? "Save preferences only. Withdraw Consent stops sharing."
                           : "Don’t save preferences. Withdraw Consent stops sharing.");
}

} // namespace

HandoffScope::HandoffScope(const Terms& terms)
    : zoomControl(controlsZoom(terms))
    , audio(
          "Zoom sends sound to BlackHole 16ch and receives replies on BlackHole 2ch. Other apps using these routes can be heard. Your physical mic stays off.")
    , camera(cameraSentences(terms))
    , receiver(receiverSentences(terms))
    , duration(durationLines(terms))
{
    // `speech` and `text` share these two phrases, so the row and the paragraph name the same
    // things as heard.
    const QString heard = terms.contextual ? "speech including asides" : "addressed questions";
    const QString interruption = interruptionSentence(terms.interruptionMode);
    speech =
        terms.client + " receives text of " + heard + " without review. " + addressSentence(terms) + ' ' + interruption;
    text = "Solo · " + terms.client + " may use " + heard + " and selected media. Up to 30 minutes or 30 replies. " +
           muteSentence(terms) + ' ' + interruption +
           " Stage keeps four turns in memory and can present slides. Stop Screen revokes it.";
}

} // namespace sollerin
