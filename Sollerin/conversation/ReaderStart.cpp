/*
 * Starts listening on a one-time handoff as soon as the paired chat is waiting. setReaderStart()
 * stores the validator and the profile it was approved for, readerWaitChanged() opens listening,
 * checkReaderStart() tests whether session, profile, permission and route still agree, and
 * consumeReaderHandoff() spends the validator once the input is known. Failures end up in
 * failReaderStart(), which ends the session and reports a single reason.
 */
#include "Sollerin/conversation/LiveVoice.h"

#include "Sollerin/conversation/SessionTerms.h"

namespace sollerin {

void LiveVoice::setReaderStart(std::function<bool()> validate)
{
    validateReaderStart_ = std::move(validate);
    if (hasReaderStart())
        readerProfile_ = profileNext_ ? profileNext_ : profileActive_;
}

void LiveVoice::cancelReaderStart()
{
    if (readerPending())
        failReaderStart(ListeningBlock::handoffExpired);
}

// An empty value leaves assistantWaiting_ as it was, yet fails a pending handoff just as false
// does.
void LiveVoice::readerWaitChanged(std::optional<bool> waiting)
{
    if (waiting) {
        assistantWaiting_ = *waiting;
        notify(onReaderChange);
    }
    if (waiting != true) {
        if (readerPending())
            failReaderStart(ListeningBlock::readerLost);
    } else if (hasReaderStart() && !readerOpening_) {
        // Set before listen(), because consumeReaderHandoff() requires it; it also keeps a
        // repeated wait message from opening a second time.
        readerOpening_ = true;
        openStarted_ = openZoom();
        listen();
    }
}

bool LiveVoice::consumeReaderHandoff(const CaptureRoute::Input& input)
{
    if (!readerOpening_ || !hasReaderStart())
        return false;
    // Taking the validator out before the tests spends it even when the route is wrong, so a
    // second call is turned away.
    const auto validate = std::exchange(validateReaderStart_, nullptr);
    if (!std::holds_alternative<AudioDeviceId>(input))
        failReaderStart(ListeningBlock::routeUnavailable);
    else if (!validate())
        failReaderStart(ListeningBlock::handoffExpired);
    return readerOpening_;
}

bool LiveVoice::checkReaderStart()
{
    const auto block = readerBlock();
    if (block)
        failReaderStart(*block);
    return !block;
}

auto LiveVoice::readerBlock() const -> std::optional<ListeningBlock>
{
    // A profile handshake comes between the first check and the second.
    const bool atStart = phase_ == Phase::ready || (phase_ == Phase::settling && soloStarted_);
    const bool sameSession = directZoom() && consentedAddressing_ == addressing && completed_ == 0;
    if (!atStart || !sameSession || launchSettings().offscreen || !pairedAssistantTitle())
        return ListeningBlock::sessionChanged;
    if (!assistantWaiting_)
        return ListeningBlock::readerLost;
    // During a handshake the profile moves from next to sent to active. Looking in that order
    // finds an approved B at each stage, and a different profile queued later counts as a change.
    if (readerProfile_ != (profileNext_ ? profileNext_ : profileSent_ ? profileSent_ : profileActive_))
        return ListeningBlock::profileChanged;
    if (const auto block = permissionBlock())
        return block;
    if (!onConsentedRoute() || !pairReady())
        return ListeningBlock::routeUnavailable;
    return std::nullopt;
}

auto LiveVoice::permissionBlock() -> std::optional<ListeningBlock>
{
    switch (permissionStatus(Permission::microphone)) {
    case PermissionStatus::authorized:
        return std::nullopt;
    case PermissionStatus::notDetermined:
        return ListeningBlock::inputPermissionRequired;
    case PermissionStatus::denied:
        return ListeningBlock::inputPermissionDenied;
    case PermissionStatus::restricted:
        break;
    }
    return ListeningBlock::inputPermissionRestricted;
}

void LiveVoice::failReaderStart(ListeningBlock block)
{
    using enum ListeningBlock;
    struct Row {
        ListeningBlock block;
        const char* key;
        const char* sentence;
    };
    static constexpr Row rows[] = {
        {inputPermissionRequired, "inputPermissionRequired",
         "macOS microphone permission is required to read the virtual speaker."},
        {inputPermissionDenied, "inputPermissionDenied",
         "Microphone access is off for Sollerin in macOS Privacy & Security."},
        {inputPermissionRestricted, "inputPermissionRestricted",
         "macOS restricts microphone access for the virtual speaker."},
        {readerLost, "readerLost", "The selected chat stopped waiting before listening started."},
        {sessionChanged, "sessionChanged", "The paired chat or the solo session changed."},
        {routeUnavailable, "routeUnavailable", "The approved virtual microphone and speaker could not be verified."},
        {handoffExpired, "handoffExpired", "The one-time listening handoff expired or was withdrawn."},
        {profileChanged, "profileChanged", "The approved host profile could not be confirmed."},
    };

    if (phase_ == Phase::finished || listeningFailure_)
        return;
    const auto alive = shared_from_this();
    // The result is dereferenced unchecked, so a new ListeningBlock needs its own row.
    const Row& row = *std::ranges::find(rows, block, &Row::block);
    // Set before end(), so that a failure raised while the session winds down stops at the guard
    // above and the first reason stands.
    listeningFailure_ = row.key;
    end(row.sentence);
    notify(onListeningFailure, *listeningFailure_);
}

} // namespace sollerin
