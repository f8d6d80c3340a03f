/*
 * Runs the built-in checks of session rules: profile changes, limits, handoffs, badges and meeting
 * signals. checkProfileBoundaries() runs the scenarios, which put sessions into a state by writing
 * their fields directly, feed them events and read the outcome; checkMeetingSignals() needs no
 * session and compares effectOf() with a table. The scenarios share the applied_ list, so their
 * order is part of the test.
 */
#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/conversation/SessionTerms.h"
#include "Sollerin/conversation/SignalRules.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace sollerin {

// The scenarios of the built-in check, each on real sessions that have no bridge. Offscreen, a session that tries to
// listen ends instead, which is how several of them see that it tried.
class SessionScenarios {
public:
    bool allHold()
    {
        // The order matters and the chain stops at the first failure. profileWaitsAndIsConfirmed()
        // needs applied_ to be empty and leaves one entry; refusedConfirmations() then expects
        // that one entry and no more.
        return badges() && ongoingChat() && stageWindow() && replyLimit() && signedInvitation() && naturalTurns() &&
               retry() && handoffServesOnce() && handoffEndings() && profileWaitsAndIsConfirmed() &&
               refusedConfirmations() && boundaryLimits() && oldNamesEchoed();
    }

private:
    using Phase = VoicePhase;
    using Route = LiveVoice::CaptureRoute;
    using Session = std::shared_ptr<LiveVoice>;

    // Lies before personalDeadline, so a check at this time fails for some other reason than an
    // expired chat.
    static constexpr double now = 100;
    static constexpr double personalDeadline = 500;

    Session fixture();
    Session awaitingConfirmation();
    static Json echoOf(const HostProfile& profile);

    static bool badges();
    bool ongoingChat();
    bool stageWindow();
    bool replyLimit();
    bool signedInvitation();
    bool naturalTurns();
    bool retry();
    bool handoffServesOnce();
    bool handoffEndings();
    bool handoffEndsAs(const QString& reason, const std::function<void(LiveVoice&)>& cause);
    bool profileWaitsAndIsConfirmed();
    bool refusedConfirmations();
    bool boundaryLimits();
    bool oldNamesEchoed();

    const HostProfile first_{"demo-a", "Ada Stone", "Ada", "divu", "2d", "system"};
    const HostProfile second_{"demo-b", "Ben Rivers", "Ben", "zudiva", "3d", "system"};
    // The routes differ only in their input: observed_ and otherMicrophone_ hold different
    // strings, while virtualSpeaker_ holds a device id, the kind of input that
    // consumeReaderHandoff() asks for.
    const Route observed_{nullptr, QString("fixture-a"), 1};
    const Route otherMicrophone_{nullptr, QString("fixture-b"), 1};
    const Route virtualSpeaker_{nullptr, AudioDeviceId(3), 1};
    // Parent of the panel's labels and buttons. As a member it outlives the sessions, which are
    // local to the scenarios and point at these widgets.
    ui::View widgets_;
    std::vector<HostProfile> applied_;
};

SessionScenarios::Session SessionScenarios::fixture()
{
    const auto label = [&] { return widgets_.add(new ui::Label, {}); };
    const auto button = [&] { return widgets_.add(new ui::Button, {}); };
    Session session = LiveVoice::create({.code = "A1B2C3D4E5F6",
                                         .panel = {label(), label(), label(), button(), button()},
                                         .turnLimit = 30,
                                         .practice = PracticeInput::paired});
    // Pinning the observed route lets profileBoundaryCurrent() succeed for observed_, so a
    // scenario can then break one condition on its own.
    session->pinnedCaptureRoute_ = observed_;
    session->personalDeadline_ = personalDeadline;
    session->onHostProfileApplied = [this](const HostProfile& profile) { applied_.push_back(profile); };
    return session;
}

// Mimics the state startProfileHandshake() leaves behind, without its message or deadline: first_
// in force, second_ sent, phase settling.
SessionScenarios::Session SessionScenarios::awaitingConfirmation()
{
    Session session = fixture();
    session->profileActive_ = first_;
    session->profileSent_ = second_;
    session->setPhase(Phase::settling);
    return session;
}

Json SessionScenarios::echoOf(const HostProfile& profile)
{
    return {{"event", "host_identity"}, {"displayName", profile.displayName}, {"wakeName", profile.wakeName}};
}

bool SessionScenarios::badges()
{
    using enum AvatarSignalBadge;
    struct Case {
        Phase phase;
        LiveVoice::BadgeInputs inputs;
        AvatarSignalBadge badge;
    };
    // The listening rows add one input at a time. Without a connection the other inputs count for
    // nothing; fresh input without a reader shows as disconnected, and only both together give
    // listening, which the wait for a name then overrides.
    static constexpr Case cases[] = {
        {Phase::listening, {.freshInput = true, .reader = true}, disconnected},
        {Phase::pairing, {.connected = true}, disconnected},
        {Phase::ready, {.connected = true}, notListening},
        {Phase::listening, {.connected = true, .reader = true}, notListening},
        {Phase::listening, {.connected = true, .freshInput = true}, disconnected},
        {Phase::listening, {.connected = true, .freshInput = true, .reader = true}, listening},
        {Phase::listening, {.connected = true, .freshInput = true, .reader = true, .waiting = true}, waitingForName},
        {Phase::attributing, {.connected = true}, deciding},
        {Phase::privacyPaused, {.connected = true, .paused = true}, privacyPaused},
        {Phase::speaking, {.connected = true}, notListening},
        {Phase::speaking, {.connected = true, .playing = true}, replyAudio},
    };
    return std::ranges::all_of(cases,
                               [](const Case& row) { return LiveVoice::badge(row.phase, row.inputs) == row.badge; });
}

bool SessionScenarios::ongoingChat()
{
    const Session session = fixture();
    session->ongoingRequested = true;
    if (!session->allowsOngoing())
        return false;

    session->ongoingLocal_ = true;
    // Far past the turn limit of 30, as 129,600 is past the deadline of 500: an ongoing chat must
    // ignore both.
    session->completed_ = 512;
    const QString request = session->pairingRequest();
    if (!session->repliesRemain() || !session->withinPersonalChat(129'600) ||
        !request.contains("no local session time or question limit") || request.contains("30 replies") ||
        request.contains("30 minutes") || !session->profileBoundaryCurrent(observed_, true, now) ||
        session->profileBoundaryCurrent(otherMicrophone_, true, now))
        return false;

    // An accepted stage window brings the time limit back, so 501 is refused. Requesting a solo
    // session then rules out an ongoing chat altogether, and even 90, well before the deadline, no
    // longer counts as within it.
    session->stageWindow_ = {.accepted = true, .startBy = 300};
    if (session->withinPersonalChat(personalDeadline + 1))
        return false;
    session->soloRequested = true;
    return !session->allowsOngoing() && !session->withinPersonalChat(90);
}

bool SessionScenarios::stageWindow()
{
    const Session session = fixture();
    session->stageWindow_ = {.accepted = true, .startBy = 300};
    session->setPhase(Phase::ready);
    // Without authorization the call must leave phase and offer untouched. The second call below,
    // authorized and in the permission phase, gets further and has to end the session.
    session->listen();
    if (session->phase_ != Phase::ready || !session->stageWindow_ || !session->stageWindow_->accepted)
        return false;

    session->localVoiceAuthorized_ = true;
    session->setPhase(Phase::permission);
    session->listen();
    return session->phase_ == Phase::finished && !session->localVoiceAuthorized_ &&
           session->panel_.message->text().contains("original input");
}

bool SessionScenarios::replyLimit()
{
    const Session session = fixture();
    // Reaches the turn limit set in fixture() exactly: 30 of 30 leaves no reply.
    session->completed_ = 30;
    return !session->ongoingLocal_ && !session->repliesRemain() && !session->withinPersonalChat(personalDeadline + 1) &&
           session->pairingRequest().contains("30 replies") && !session->identityMessage(first_).contains("avatar");
}

bool SessionScenarios::signedInvitation()
{
    const QString instance = "0123456789abcdef";
    const Session session = fixture();
    session->offerSignedChat(instance);
    const QString request = session->pairingRequest();
    if (!session->invitation_ || session->phase_ != Phase::pairing || session->newPairingCode() ||
        !request.contains("face_express") || !request.contains("sollerin_chat_connect") ||
        request.contains(session->code) || request.contains("or use any other tools"))
        return false;

    const QString challenge = session->invitation_->challenge;
    // The three wrong attempts, in client, instance and challenge, come first to show that a
    // refusal doesn't spend the invitation. The correct one then works once, and its repeat fails.
    return !session->takeInvitation(challenge, instance, "claude") &&
           !session->takeInvitation(challenge, "ff23456789abcdef", "codex") &&
           !session->takeInvitation("wrong", instance, "codex") &&
           session->takeInvitation(challenge, instance, "codex") &&
           !session->takeInvitation(challenge, instance, "codex");
}

bool SessionScenarios::naturalTurns()
{
    const Session session = fixture();
    session->ongoingRequested = session->ongoingLocal_ = session->naturalLocal_ = true;
    if (session->attributionAllowed() || session->authorizedToListen())
        return false;

    session->localVoiceAuthorized_ = true;
    session->personalPeerCurrent = [] { return true; };
    if (!session->attributionAllowed() || !session->authorizedToListen() ||
        textAt(session->identityMessage(second_), "avatar") != "zudiva")
        return false;

    session->setPhase(Phase::decoding);
    session->receive({{"event", "attribution_pending"}});
    const bool attributing = session->phase_ == Phase::attributing;
    // Empty heard text must still lead to thinking.
    session->receive({{"event", "queued"}, {"heard", ""}});
    session->personalPeerCurrent = [] { return false; };
    // Read before end(), which would overwrite the phase.
    const bool holds = attributing && session->phase_ == Phase::thinking && !session->authorizedToListen();
    session->end("Offline check complete");
    return holds;
}

bool SessionScenarios::retry()
{
    const Session session = fixture();
    const LiveVoice::Panel& panel = session->panel_;
    session->retry("Try the sample again.");
    // isVisibleTo() asks whether a widget would show if its parent did. Plain isVisible() would be
    // false throughout, as widgets_ is never shown.
    if (session->phase_ != Phase::ready || session->canOfferStage() || !panel.primary->isVisibleTo(&widgets_) ||
        panel.primary->title() != "Try again")
        return false;
    session->end("The unused pairing expired.");
    return !panel.primary->isVisibleTo(&widgets_) && panel.stop->title() == "Done" && !session->canOfferStage();
}

bool SessionScenarios::handoffServesOnce()
{
    return std::ranges::all_of(std::array{virtualSpeaker_, observed_}, [&](const Route& route) {
        int checks = 0;
        const Session session = fixture();
        session->readerOpening_ = true;
        // Approves each time and counts the calls, so checks tells whether the validator was
        // asked.
        session->setReaderStart([&] { return ++checks > 0; });
        const bool consumed = session->consumeReaderHandoff(route.input);
        if (session->consumeReaderHandoff(route.input))
            return false;
        // The virtual speaker is accepted after one question to the validator; a microphone name
        // is refused before the validator is asked.
        if (route == virtualSpeaker_)
            return consumed && checks == 1;
        return !consumed && checks == 0 && session->listeningFailure_ == "routeUnavailable";
    });
}

bool SessionScenarios::handoffEndings()
{
    const auto waiting = [](bool active) {
        return [active](LiveVoice& session) { session.receive({{"event", "assistant_wait"}, {"active", active}}); };
    };
    const auto leavesDuringProfileChange = [&](LiveVoice& session) {
        session.readerOpening_ = session.soloStarted_ = true;
        session.setPhase(Phase::settling);
        session.profileSent_ = second_;
        waiting(false)(session);
    };
    // With waiting(true) the reason comes from readerBlock(), which reports a changed session
    // whenever it runs offscreen.
    return handoffEndsAs("handoffExpired", &LiveVoice::cancelReaderStart) &&
           handoffEndsAs("readerLost", waiting(false)) && handoffEndsAs("readerLost", leavesDuringProfileChange) &&
           handoffEndsAs("sessionChanged", waiting(true));
}

bool SessionScenarios::handoffEndsAs(const QString& reason, const std::function<void(LiveVoice&)>& cause)
{
    int checks = 0;
    QStringList failures;
    const Session session = fixture();
    // Cleared so that the last check can tell that the failed handoff pinned no route.
    session->pinnedCaptureRoute_.reset();
    session->setReaderStart([&] { return ++checks > 0; });
    session->onListeningFailure = [&](const QString& failure) { failures << failure; };
    session->receive({{"event", "ready"}});
    session->receive({{"event", "paired"}, {"chatId", "codex:fixture"}});
    if (session->phase_ != Phase::ready || session->panel_.primary->isEnabled())
        return false;

    cause(*session);
    // Nothing that comes afterwards may revive the handoff.
    session->receive({{"event", "assistant_wait"}, {"active", true}});
    session->receive(echoOf(second_));
    session->cancelReaderStart();
    // One entry in failures shows that the first reason was reported once, and zero checks that
    // the validator wasn't consulted.
    return session->phase_ == Phase::finished && session->listeningFailure_ == reason &&
           failures == QStringList{reason} && checks == 0 && !session->readerPending() && !session->pinnedCaptureRoute_;
}

bool SessionScenarios::profileWaitsAndIsConfirmed()
{
    constexpr double soloDeadline = 12'345;
    const Session session = fixture();
    LiveVoice& voice = *session;
    voice.profileActive_ = first_;
    voice.completed_ = 1;
    voice.waitingForName_ = true;
    voice.soloDeadline_ = soloDeadline;
    // None of these nine phases is listening, so trySwitchWhileQuiet() must leave the profile
    // queued and the old name in use.
    for (const Phase phase : {Phase::speaking, Phase::decoding, Phase::attributing, Phase::reviewing, Phase::thinking,
                              Phase::preparing, Phase::hand, Phase::privacyPaused, Phase::thoughtHeld}) {
        voice.setPhase(phase);
        if (!voice.installHostProfile(second_) || voice.profileNext_ != second_ || voice.profileSent_ ||
            voice.profileActive_ != first_ || voice.displayName() != first_.displayName || voice.phase_ != phase ||
            !applied_.empty())
            return false;
    }

    bool sessionKept = false;
    voice.setPhase(Phase::settling);
    // Done by hand because startProfileHandshake() can't succeed offscreen: profileRouteVerified()
    // is false there.
    voice.profileSent_ = std::exchange(voice.profileNext_, std::nullopt);
    // Replaces the callback from fixture() to look at the session at the moment of notification:
    // the new names must already hold, while reply count, name gate and solo deadline are
    // unchanged.
    voice.onHostProfileApplied = [&](const HostProfile& profile) {
        applied_.push_back(profile);
        sessionKept = voice.completed_ == 1 && voice.waitingForName_ && voice.soloDeadline_ == soloDeadline &&
                      voice.displayName() == second_.displayName && voice.wakeName() == second_.wakeName &&
                      voice.voiceHost() == second_.voiceHost();
    };
    voice.finishProfileAcknowledgement(echoOf(second_), voice.profileBoundaryCurrent(observed_, true, now));
    // Finished is the expected end here, since a confirmed change goes on to listen(); the
    // applied_ entry tells it from a refusal.
    return applied_ == std::vector{second_} && sessionKept && voice.phase_ == Phase::finished;
}

bool SessionScenarios::refusedConfirmations()
{
    struct Case {
        std::optional<Route> route;
        bool bridgeRunning = true;
        double time = now;
    };
    // One condition is broken per row, among them the same input with a different last route
    // value, and a time equal to the deadline, 500, which is already too late.
    const Case cases[] = {
        {otherMicrophone_}, {Route{nullptr, observed_.input, 2}}, {std::nullopt},
        {observed_, false}, {observed_, true, personalDeadline},  {virtualSpeaker_},
    };
    return std::ranges::all_of(cases, [&](const Case& row) {
        const Session session = awaitingConfirmation();
        const bool verified = session->profileBoundaryCurrent(row.route, row.bridgeRunning, row.time);
        session->finishProfileAcknowledgement(echoOf(second_), verified);
        return session->phase_ == Phase::finished && session->profileActive_ == first_ && applied_.size() == 1;
    });
}

bool SessionScenarios::boundaryLimits()
{
    const Session session = fixture();
    session->pinnedCaptureRoute_ = virtualSpeaker_;
    if (session->profileBoundaryCurrent(observed_, true, now))
        return false;
    session->pinnedCaptureRoute_ = observed_;
    // The deadline itself is excluded: at 100 with a limit of 100 the check fails.
    session->avatarDeadline = now;
    return !session->profileBoundaryCurrent(observed_, true, now);
}

bool SessionScenarios::oldNamesEchoed()
{
    const Session session = awaitingConfirmation();
    // The route is the pinned one, so only the names can cause the refusal. The old profile stays
    // active and the sent one must be cleared.
    session->finishProfileAcknowledgement(echoOf(first_), session->profileBoundaryCurrent(observed_, true, now));
    return session->phase_ == Phase::finished && session->profileActive_ == first_ && !session->profileSent_;
}

bool LiveVoice::checkProfileBoundaries()
{
    // Offscreen is tested first, so on a visible run no scenario is built and the result is false.
    return launchSettings().offscreen && SessionScenarios().allHold();
}

bool LiveVoice::checkMeetingSignals()
{
    using enum SignalEffect;
    for (const Phase phase : {Phase::decoding, Phase::attributing, Phase::thinking, Phase::preparing, Phase::speaking,
                              Phase::hand, Phase::settling}) {
        // In these phases neither signal may pause; both must end the session.
        if (effectOf("privacyPause", {phase}) != endSession || effectOf("holdThought", {phase}) != endSession)
            return false;
    }

    struct Case {
        const char* signal;
        SignalSituation situation;
        SignalEffect effect;
    };
    // waitForName needs a contextual session whose name gate is off. resumeConversation with the
    // gate on depends on the phase: listening lifts the gate, a held thought resumes.
    static constexpr Case cases[] = {
        {"privacyPause", {Phase::listening}, pauseForPrivacy},
        {"privacyPause", {Phase::thoughtHeld}, pauseForPrivacy},
        {"privacyPause", {Phase::privacyPaused}, unavailable},
        {"holdThought", {Phase::ready}, holdThought},
        {"holdThought", {Phase::privacyPaused}, unavailable},
        {"waitForName", {.phase = Phase::listening, .contextual = true}, gateOn},
        {"waitForName", {.phase = Phase::privacyPaused, .contextual = true}, gateOn},
        {"waitForName", {.phase = Phase::listening, .contextual = true, .nameGate = true}, unavailable},
        {"waitForName", {Phase::listening}, unavailable},
        {"resumeConversation", {.phase = Phase::listening, .contextual = true, .nameGate = true}, gateOff},
        {"resumeConversation", {.phase = Phase::thoughtHeld, .contextual = true, .nameGate = true}, resume},
        {"resumeConversation", {.phase = Phase::listening, .contextual = true}, unavailable},
        {"unknown", {Phase::listening}, invalid},
    };
    return std::ranges::all_of(cases,
                               [](const Case& row) { return effectOf(row.signal, row.situation) == row.effect; });
}

} // namespace sollerin
