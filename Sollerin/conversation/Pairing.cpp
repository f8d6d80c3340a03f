/*
 * Leads a session from waiting to a connected chat. `offerSignedChat` draws an invitation that
 * `takeInvitation` accepts once, while `awaitPairing` shows the session's own code unless a reader
 * start is pending. `chatPaired` handles the bridge's news of a chat: it checks the client, starts
 * the clocks that limit the session and picks the panel. While `invitation_` is held, the copied
 * text is the invitation and `newPairingCode` gives nothing, so the two ways do not mix.
 */
#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/conversation/PairingRequests.h"
#include "Sollerin/conversation/SessionTerms.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUuid>

namespace sollerin {
namespace {

constexpr qsizetype codeLength = 12;
constexpr Seconds pairingTime = 180s;
constexpr Seconds unusedPairingTime = 300s;
constexpr Seconds personalTime = 30min;

QString randomHex()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

QString LiveVoice::drawCode()
{
    // The version digit of a random UUID is its thirteenth hex digit, so the first 12 are all
    // random and give 48 bits.
    return randomHex().toUpper().first(codeLength);
}

bool LiveVoice::validCode(const QString& text)
{
    return isSessionCode(text);
}

std::optional<QString> LiveVoice::newPairingCode() const
{
    // Once a chat has paired, the phase has moved on to ready and the code is no longer given out.
    if (paired() && !invitation_ && isOneOf(phase_, Phase::opening, Phase::pairing))
        return code;
    return std::nullopt;
}

QString LiveVoice::pairingRequest() const
{
    const QString script = launchSettings().runtimeFile("pairing/native-codex.mjs");
    // The invitation goes by what was requested, the script request by `ongoingLocal_`. The voice
    // test uses neither and states its turn limit instead.
    const ChatLength length = ongoingLocal_ ? ChatLength::ongoing : ChatLength::limited;
    if (!paired())
        return VoiceTestRequest{script, code, turnLimit}.text();
    if (invitation_) {
        return InvitationRequest{client, invitation_->instance, invitation_->challenge,
                                 ongoingRequested ? ChatLength::untilStopped : length}
            .text();
    }
    return ScriptRequest{client, script, code, displayName(), length, contextual(), directZoom()}.text();
}

void LiveVoice::copyRequest()
{
    // After the invitation has expired the clipboard keeps what it held, since `takeInvitation`
    // would refuse the copied text.
    if (invitation_ && uptime() >= invitation_->until)
        return;
    QGuiApplication::clipboard()->setText(pairingRequest());
    panel_.detail->setText("Copied. Paste into " + title(client) + " on this Mac. Microphone off.");
}

void LiveVoice::offerSignedChat(const QString& instance)
{
    // The phase leaves opening below, so a second call cannot replace a challenge that may already
    // have been copied.
    if (phase_ != Phase::opening || !privateChat() || !matchesWhole(instance, "[0-9a-f]{16}"))
        return;
    // The owner's callbacks may drop the session during the calls below, so this reference keeps
    // it until the method returns.
    const auto alive = shared_from_this();
    // The expiry is stored as well as timed, so a late timer does not extend the offer. An
    // invitation drawn at uptime 1000 is refused from 1180 on.
    invitation_ = Invitation{instance, randomHex(), uptime() + pairingTime.count()};
    setPhase(Phase::pairing);
    display(
        "Connect " + title(client),
        "Copy the prompt into your chosen chat. Your assistant can use expressions, voice and controls after handover.",
        "Waiting for a signed connection. Microphone and camera off.",
        client == Client::claude ? "Copy Claude prompt" : "Copy Codex prompt");
    endAfter(pairingTime, "The unused invitation expired.");
}

bool LiveVoice::takeInvitation(const QString& challenge, const QString& instance, const QString& clientWord)
{
    const bool offered = phase_ == Phase::pairing && !bridge_ && !verifiedClient_ && localConversation();
    if (!offered || !invitation_ || uptime() >= invitation_->until)
        return false;
    // A mismatch leaves the invitation in place, so the chosen chat can still take it within its
    // time.
    if (instance != invitation_->instance || clientWord != chatClientWords.word(client) ||
        challenge != invitation_->challenge)
        return false;
    // Clearing it makes the invitation good for one use: a repeat with the same values is refused
    // above. The wait must stop too, or it would end the session as unused although a chat has
    // taken it.
    invitation_.reset();
    deadline_.stop();
    return true;
}

void LiveVoice::awaitPairing()
{
    setPhase(Phase::pairing);
    if (paired() && !profileNext_)
        warmEngine();
    if (hasReaderStart()) {
        display("Waiting for " + title(client),
                "Listening will start once the selected assistant connects and waits for questions.",
                "Microphone off. Stop cancels the handoff.");
    } else {
        display("Select a chat", "Paste the copied request into your chosen " + title(client) + " chat on this Mac.",
                "Pairing code  " + code + "   ·   Microphone off", "Copy request");
    }
    endAfter(pairingTime, "Pairing timed out. Open a new voice session to try again.");
}

void LiveVoice::chatPaired(const Json& event)
{
    const QString chatId = textAt(event, "chatId").value_or(QString());
    if (chatId.isEmpty())
        return end("Chat pairing unavailable.");
    // A paired chat's id must start with the client's word and a colon. The voice test has no such
    // rule and takes any id that is not empty.
    if (paired() && !chatId.startsWith(chatClientWords.word(client) + ':'))
        return end("Wrong chat client. Nothing was sent.");

    // Read once, so that the limits below count from the same moment.
    const double now = uptime();
    setPhase(Phase::ready);
    if (paired()) {
        personalDeadline_ = now + personalTime.count();
        verifiedClient_ = true;
    }
    if (directZoom()) {
        // The earlier limit wins. Paired at uptime 1000, the personal time runs to 2800; with an
        // avatar deadline of 2000 the session ends at 2000, and the timer below runs for 1000
        // seconds.
        soloDeadline_ = std::min(personalDeadline_, avatarDeadline.value_or(personalDeadline_));
        if (soloDeadline_ <= now)
            return end("The device session ended. Restart devices to continue.");
        // This limit has its own timer because `deadline_` holds a single wait, which the next one
        // replaces. The weak callback lets the session go while the timer is pending.
        soloTimer_.once(Seconds(soloDeadline_ - now), weakly([this] {
                            end("The chat or avatar session ended. Restart devices and pair again to continue.");
                        }));
    }
    if (hasReaderStart()) {
        display("Chat connected", "Waiting for the selected chat to request a question.",
                "Listening will start automatically on the approved virtual speaker. Stop cancels.");
        // Returning here skips the stage window and the longer wait for an unused pairing; the
        // reader start has 90 seconds instead.
        return after(90s, [this] { cancelReaderStart(); });
    }

    // The window closes together with the wait set below: both count 300 seconds from pairing.
    if (localConversation() && !presentation && !sdkTest)
        stageWindow_ = StageWindow{.accepted = false, .startBy = now + unusedPairingTime.count()};
    // Accepting the handover replaces this wait, and so does listening.
    endAfter(unusedPairingTime, "The unused pairing expired.");
    if (paired())
        showPairedChat();
    else
        showPairedTest(chatId);
}

void LiveVoice::showPairedTest(const QString& chatId)
{
    // Counting graphemes keeps a combined character whole. For an id of 20 the cut starts at 14,
    // which leaves the last six.
    const QString chatEnding = "Chat ending " + graphemes(chatId).mid(graphemeCount(chatId) - 6).join(QString());
    if (presentation) {
        display("Presentation ready", "Share only the AI demo window with sound. Confirm the audience before starting.",
                "Replies will be audible in Zoom. The Mac microphone is off until you start.", "Start demo");
    } else if (sdkTest) {
        display(
            "SDK test ready",
            "Ask up to " + QString::number(turnLimit) +
                " questions in 10 minutes. The test host replies aloud. The Zoom room and hand controls are simulated.",
            chatEnding + "   ·   Mic off until you start. No meeting will open.", "Start SDK test");
    } else {
        display("Chat connected",
                "Say “" + wakeName() + "” and your question. Wait for Listening before your next question.",
                chatEnding + "   ·   Only addressed or confirmed questions go to Codex.", "Start talking");
    }
}

// The order of the branches matters. A contextual chat may also keep the microphone open, so it
// comes before the open one and words both cases itself. An open session is also a direct one and
// must be tested first, or it would get the text that asks for a microphone check each turn.
void LiveVoice::showPairedChat()
{
    const QString chat = title(client);
    if (presentation) {
        display("Presentation ready", "Share only the Sollerin™ Screen window with sound. Confirm who can hear you.",
                "Speak near this Mac. Replies and other computer sounds can be heard in Zoom.", "Start demo");
    } else if (naturalLocal_) {
        display("Natural conversation",
                "Talk normally without saying my name. Final speech, including asides, can go as text to " + chat + ".",
                "Only for you and your AI. Stop before anyone else joins.", "Start talking");
        // The button shows its label but cannot be pressed, so this panel gives no way to start by
        // itself.
        panel_.primary->setEnabled(false);
    } else if (!virtualRoute) {
        display("Chat connected",
                "Say “" + wakeName() +
                    "” and your question. Wait for Listening between replies. Stop ends the session.",
                wholePhrases(chat + (ongoingLocal_ ? "  ·  Ongoing personal chat  ·  Mic off until you start."
                                                   : "  ·  Up to 30 minutes or 30 replies.")),
                "Start talking");
    } else if (contextual()) {
        display("Solo Zoom · Contextual replies",
                "Starting sends final speech, including asides, to " + chat + " to decide when " + displayName() +
                    " should answer.",
                openZoom() ? "Only you and your AI. Keep Zoom’s mic open. Stop if anyone joins."
                           : "Only you and your AI. Check the mic for each reply. Stop if anyone joins.",
                openZoom() ? "Mic open · Start listening" : "Start listening");
    } else if (openZoom()) {
        display("Solo Zoom · Chat connected",
                "Unmute only " + displayName() + " in Zoom. Each clear question by name requests one reply.",
                "Solo test · " + labelOf(soloIdle) + ". Stop if anyone joins. Mute Zoom when done.",
                "Mic open · Start listening");
    } else if (directZoom()) {
        display("Solo Zoom · Chat connected",
                "Address " + wakeName() + " by name. Clear questions go directly to " + chat + ".",
                "Text review off. Verify Zoom’s mic each turn. Stop if anyone joins.", "Start listening");
    } else {
        // Input and output are chosen separately, because either side can be on the virtual route
        // while the other stays on this Mac.
        const QString input = remoteInput() ? "all apps using the selected virtual speaker" : "your Mac microphone";
        const QString output =
            remoteOutput() ? "Send once shares each reply through the virtual mic." : "Replies play on this Mac.";
        display("Chat connected", "Listening uses " + input + ". " + output,
                "Only addressed or confirmed questions go to " + chat + ".", "Start listening");
    }
}

} // namespace sollerin
