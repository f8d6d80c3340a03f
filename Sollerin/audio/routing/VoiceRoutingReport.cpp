/*
 * Joins the probe's reading and the helper's check into one report, as JSON and as a sentence for
 * the user. The JSON gives both parts side by side, while sentence() looks at the helper first and
 * turns to the devices only when it has found them. A missing reading has its own answer in both
 * forms.
 */
#include "Sollerin/audio/routing/VoiceRoutingReport.h"

namespace sollerin {

OrderedJson VoiceRoutingReport::toJson() const
{
    OrderedJson report;
    if (devices)
        report["devices"] = devices->toJson();
    // Present even without a reading, when the "devices" key is left out.
    report["condition"] = devices ? voiceConditionWords.word(devices->condition()) : "unavailable";
    report["codex"] = codex.toJson();
    report["chatInput"] = "BlackHole 16ch";
    report["chatOutput"] = "BlackHole 2ch";
    // The check only looks, and says so in every report.
    for (const char* claim : {"chatRouteVerified", "canSelectChatDevices", "audioStarted", "meetingConnected"})
        report[claim] = false;
    return report;
}

QString VoiceRoutingReport::sentence() const
{
    using State = CodexVoiceCheck::State;
    using Condition = VoiceDevices::Condition;
    // clang-format off
    static constexpr auto verdicts = words<Condition>({
        {Condition::available, "Codex found both devices. They were idle at 48 kHz and separate from your Mac defaults."},
        {Condition::checkDevices, "Check both virtual devices. Each must support 48 kHz."},
        {Condition::isolationUnconfirmed, "The virtual paths may overlap each other or your Mac defaults. Keep Voice off."},
        {Condition::busyOrUnknown, "One or both devices may be in use. Check again after other audio sessions end."},
    });
    // clang-format on

    if (codex.state == State::notBundled)
        return "This build has no bundled Codex voice helper.";
    // Kept apart from the failures below: here the helper ran to its end, but its lists did not
    // fit.
    if (codex.state == State::selectionUnavailable)
        return "Codex could not confirm two unique, non-default devices. Keep Voice off.";
    if (codex.state != State::enumerated)
        return "The local Codex voice check failed. Keep Voice off.";
    // Only the state "enumerated" gets this far, which is why the verdict for an available pair
    // may say that Codex found both devices.
    return devices ? verdicts.word(devices->condition()) : "Couldn’t check the virtual devices. Keep Voice off.";
}

} // namespace sollerin
