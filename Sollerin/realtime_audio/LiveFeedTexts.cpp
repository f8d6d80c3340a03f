/*
 * Builds the sentences the user reads before consenting to a plan and after a session fails. The
 * functions keep no state: reviewSummary walks through the plan and joins one line for each term
 * that applies, relayNotice covers what may reach the client's chat, and failureExplanation looks
 * a failure word up in a fixed table. The terms follow the plan's fields, so a new field that
 * changes what is sent, kept or billed needs a line here as well.
 */
#include "Sollerin/realtime_audio/LiveFeedTexts.h"

#include "Sollerin/realtime_audio/LiveBudget.h"

namespace sollerin {
namespace {

// clang-format off
constexpr auto explanations = std::to_array<std::pair<const char*, const char*>>({
    {"physical_route_required", "This Mac needs an available physical microphone and audio output for a solo test."},
    {"virtual_pair_required", "Check the meeting receiver’s virtual microphone and speaker before handover."},
    {"avatar_unavailable", "The selected camera renderer is unavailable. Check the avatar preview."},
    {"voice_unavailable", "The selected local speech engine is unavailable."},
    {"permission_denied", "Microphone permission is missing. Check Privacy & Security in System Settings."},
    {"key_unavailable", "The dedicated key is unavailable. Check access to the saved Keychain item."},
    {"route_changed", "The approved audio route changed. Verify your devices."},
    {"route_lost", "The selected audio connection is no longer available."},
    {"zoom_mic_muted", "Your Zoom participant is muted. Check the virtual microphone in Zoom before you start again."},
    {"zoom_mic_unknown", "Could not confirm an open Zoom microphone. Check the Zoom toolbar and this app’s Accessibility access."},
    {"protocol", "The live voice change could not be verified. No answer was replayed."},
    {"stream_lost", "The local audio stream was interrupted. Check the selected input and output."},
    {"input_failed", "Local audio input could not start. Check the selected input and microphone permission."},
    {"output_failed", "The local reply audio stopped. Check the selected microphone and speaker before another test."},
    {"worker_lost", "The local voice process stopped responding. No automatic reconnect was attempted."},
    {"worker_unavailable", "The local voice process could not start. Check the app installation."},
    {"voice_failed", "The local voice could not play a reply. Check the installed voice and output."},
    {"mic_underrun", "The virtual microphone ran out of audio during a reply. Playback stopped to avoid repeating speech."},
    {"network", "The provider connection was lost."},
    {"access_denied", "OpenAI did not authorize this request. Check the project and its live model access."},
    {"rate_limited", "The project reached a provider limit."},
    {"start_timeout", "No startup confirmation arrived in time."},
    {"unconfirmed", "The provider did not confirm the end of the session."},
    {"balance", "The OpenAI API organization has no available credits. Check API Billing for a subscription credit grant or add credits."},
    {"quota", "Check the OpenAI project’s billing and available quota."},
    {"authentication", "Check that the project key is active and valid for this project."},
    {"model", "Check that the project can use GPT-Live 1.1."},
    {"permissions", "Check the project’s permissions for live sessions."},
    {"rate", "The project reached a request or concurrency limit."},
    {"service", "OpenAI reported a service error."},
    {"configuration", "OpenAI rejected a session parameter."},
    {"format", "OpenAI rejected the session audio format."},
    {"voice", "OpenAI rejected the selected voice."},
    {"delegation", "OpenAI rejected the session’s delegation setting."},
    {"storage", "OpenAI rejected the session storage setting."},
    {"instructions", "OpenAI rejected the session instructions."},
});
// clang-format on

std::optional<QString> explanationOf(const QString& word)
{
    // Compares whole words, case included, and takes the first match, so a second row with the
    // same word would never be used. Qt reads the row's text as UTF-8, which carries its curly
    // apostrophes through. An unknown word gives nothing, and the caller picks the next source.
    const auto row = std::ranges::find_if(explanations, [&](const auto& entry) { return word == entry.first; });
    return row == explanations.end() ? std::nullopt : std::optional<QString>(row->second);
}

// The first line of a review. One person who listens with no avatar gives Solo, the duration,
// Listen only and no camera; with 4 people the line begins with 4 people.
QString overview(const LivePlan& plan)
{
    static constexpr auto floors = words<LivePlan::Floor>({
        {LivePlan::Floor::granted, "15-second speaking grants"},
        {LivePlan::Floor::listen, "Listen only"},
        {LivePlan::Floor::conversation, "Interactive replies"},
    });
    const QStringList parts = {plan.people == 1 ? "Solo" : QString::number(plan.people) + " people",
                               LiveBudget::durationLabel(plan.seconds), floors.word(plan.floor),
                               plan.avatar ? "virtual camera on" : "no camera"};
    return parts.join(" · ");
}

// Called for plans with profileSwitch. Without allowReconnect the value of retainContext makes no
// difference, since the text about carrying an exchange belongs to a reconnect.
QString switchTerms(const LivePlan& plan)
{
    if (!plan.allowReconnect)
        return "Switch hosts in place · Local voice may speak replies.";
    return plan.retainContext ? "Switch hosts · May reconnect and carry a brief in-memory exchange."
                              : "Switch hosts · May reconnect voice without previous conversation.";
}

QStringList paidTerms(const LivePlan& plan, const QString& client)
{
    QStringList lines = {"OpenAI receives all incoming audio and may retain data. Voice estimate " +
                         LiveBudget::estimateLabel(plan.seconds) + " USD including silence."};
    // Appears just when the ceiling lies above the planned time. With 600 seconds planned and a
    // ceiling of 1800, the first line estimates 600 and this one the full 1800, not the extra
    // 1200, so the user sees the whole possible cost before consenting.
    if (plan.seconds < plan.ceiling()) {
        lines << client + " can extend to " + LiveBudget::durationLabel(plan.ceiling()) + " in total, estimated " +
                     LiveBudget::estimateLabel(plan.ceiling()) + " USD.";
    }
    if (plan.profileSwitch)
        lines << switchTerms(plan);
    return lines;
}

// A plan on the Mac's own devices is settled first, and micPolicy is not looked at. Elsewhere a
// policy other than verify falls to the compatibility wording, so an unknown policy never claims a
// verified microphone.
QString routeTerms(const LivePlan& plan)
{
    if (plan.mac())
        return "Uses this Mac’s physical microphone and audio output. Wear headphones. Stop if anyone joins.";
    return plan.micPolicy == "verify" ? "Verified mic required · 16ch in, 2ch out. Stop if anyone joins."
                                      : "Compatibility · 16ch in, 2ch out. Stop if anyone joins.";
}

// What is neither save nor stored reads as a key for one use.
QString credentialTerms(LivePlan::Credential credential)
{
    if (credential == LivePlan::Credential::save)
        return "Save this key in Mac Keychain for future tests.";
    return credential == LivePlan::Credential::stored ? "Use your saved Mac Keychain entry." : "Use this key once.";
}

} // namespace

// Lines come in a fixed order, from the overview down to the credential. A paid plan with audio at
// its ceiling, without profile switch, window or visual brief, gives four lines: overview, cost,
// route and credential. The panel picks its font by the length of this text, so longer wording
// here can shrink the whole summary.
QString reviewSummary(const LivePlan& plan, const QString& client, const QString& hostName)
{
    QStringList lines = {overview(plan)};
    // Paid is tested before audio because a plan can be both. Such a plan must not say that speech
    // is recognized on this Mac, as its audio goes to OpenAI. The rehearsal line is for plans that
    // are neither.
    if (plan.paid()) {
        lines << paidTerms(plan, client);
    } else if (plan.audio()) {
        lines << "Speech is recognized on this Mac. Only questions addressed to " + hostName + " are sent to " +
                     client + ", whose chat history may retain them.";
    } else if (plan.mode == LiveMode::rehearsal) {
        lines << "Local simulation. No microphone, camera, screen or paid API.";
    }

    // A test of its own, outside the chain above, so that paid and local audio plans both state
    // their route.
    if (plan.audio())
        lines << routeTerms(plan);
    if (plan.window != LivePlan::Window::off) {
        const QString what = plan.window == LivePlan::Window::image ? "Frames and text" : "Text only";
        lines << "One chosen window. " + what + " can go to " + client + " on request.";
    }
    if (plan.visualBrief)
        lines << "Your agent can send a short visual summary to OpenAI.";
    if (plan.paid())
        lines << credentialTerms(plan.credential);
    return lines.join('\n');
}

// Gives nothing for an unpaid plan or one that relays nothing, and the panel then shows its
// general advice. Proactive relay is tested before assistant, because its broader wording must win
// when both hold.
std::optional<QString> relayNotice(const LivePlan& plan, const QString& client)
{
    QStringList parts;
    if (plan.proactiveRelay())
        parts << "Short questions may go to " + client + " without “ask my chat”. Replies may be spoken aloud.";
    else if (plan.assistant)
        parts << "Named questions can go to this " + client + " chat. Its short answers may be spoken aloud.";

    if (plan.activity == LivePlan::Activity::events)
        parts << "Share activity events with " + client + '.';
    else if (plan.activity == LivePlan::Activity::captions)
        parts << "Share live speech captions from both sides with " + client + '.';

    // Two sentences can meet here: an assistant with captions gives the one on named questions and
    // the one on captions, then the note on chat history.
    if (!plan.paid() || parts.isEmpty())
        return std::nullopt;
    return parts.join(' ') + " Chat history may retain them.";
}

QString failureExplanation(const QString& detail, const QString& code, const QString& parameter)
{
    // As a code this word is the provider's, and has nothing to do with the microphone.
    const auto byCode = code == "permission_denied" ? std::nullopt : explanationOf(code);
    // The code is asked first, then the detail, then the general sentence. Code quota with detail
    // stream_lost explains the quota. Code permission_denied with detail access_denied skips the
    // code and explains the detail.
    const QString sentence = byCode.value_or(explanationOf(detail).value_or(
        "The session stopped without a confirmed cause. Check the connection before trying again."));

    QStringList technical = {code, parameter};
    // The word unknown is the default of both fields and would tell the user nothing. Code quota
    // with parameter unknown adds quota below the sentence; with both unknown the sentence stands
    // alone. A code without a row in the table is still shown here.
    technical.removeAll("unknown");
    return technical.isEmpty() ? sentence : sentence + "\n\n" + technical.join(" · ");
}

} // namespace sollerin
