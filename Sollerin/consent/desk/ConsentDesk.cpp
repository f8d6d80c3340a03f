/*
 * Runs one consent check from the assistant's request to the session that uses it up. `prepare`
 * creates the ledger and pins the peer, host profile, audio route and meeting client; the card's
 * buttons then move the ledger on, one person at a time for the spoken method. A starting session
 * passes through `matches`, `attach`, `handover` and `consume`, and `verified` is asked again at
 * each step that relies on the route. `end` closes the ledger and drops the pins, but leaves the
 * ledger readable for its operator.
 */
#include "Sollerin/consent/desk/ConsentDesk.h"

#include "Sollerin/realtime/LivePlan.h"
#include "Sollerin/voices/NeuralVoice.h"

namespace sollerin {
namespace {

using Phase = ConsentLedger::Phase;

std::optional<ConsentLedger::Scope> scopeOf(const Json& params)
{
    const auto people = wholeNumberAt(params, "people");
    const auto seconds = wholeNumberAt(params, "seconds");
    const auto avatar = boolAt(params, "avatar");
    // The range is tested before the casts: 3000000000 seconds is a whole number but does not fit
    // an int. Zero gets through here, and `ConsentLedger::create` has the last word on the scope.
    if (!people || !seconds || !avatar || !std::in_range<int>(*people) || !std::in_range<int>(*seconds))
        return std::nullopt;
    return ConsentLedger::Scope{int(*people), int(*seconds), *avatar};
}

// The notice tells the group of audio that goes to the provider for a fixed time, and of nothing else.
bool isCoveredByNotice(const LivePlan& plan)
{
    return plan.paid() && !plan.mac() && plan.window == LivePlan::Window::off &&
           plan.activity != LivePlan::Activity::captions && !plan.assistant && !plan.extensionLimitSeconds;
}

} // namespace

ConsentDesk::ConsentDesk(ui::Window* window, DeviceController& devices)
    : devices_(devices)
    , card_(window, {[this] { advance(); }, [this] { privateAnswer(); }, [this] { notify(onStop); }})
{
}

ConsentDesk::~ConsentDesk() = default;

Reply ConsentDesk::status(const DeviceStartPeer& peer)
{
    // With no ledger there is nothing to protect, so any peer gets the idle answer. Afterwards
    // only the peer that prepared the check may read it.
    if (!ledger_) {
        return succeed({{"session", ""},
                        {"revision", 0},
                        {"phase", "idle"},
                        {"people", 0},
                        {"seconds", 0},
                        {"avatar", false},
                        {"missing", Json::array()},
                        {"expiresIn", 0}});
    }
    if (operatorPeer_ != peer)
        return refuse(Refusal::denied);
    return merged(ledger_->status(uptime()),
                  {{"method", methodWords.word(method_)}, {"notice", noticeWords.word(notice_)}});
}

Reply ConsentDesk::prepare(const Json& params, const DeviceStartPeer& peer, const HostProfile& profile,
                           const BlackHoleRoutes& route, AudioProcessId external)
{
    // An open check cannot be replaced; it has to be withdrawn, cleared or expired first. A closed
    // one may be.
    if ((ledger_ && ledger_->open()) || !hasOnlyKeys(params, {"people", "seconds", "avatar", "announce", "method"}))
        return refuse(Refusal::invalid);
    const auto scope = scopeOf(params);
    // A missing "announce" means false, while one that is not a boolean leaves this empty and is
    // refused below. "method" works the same way, with host as its default.
    const auto announce = hasKey(params, "announce") ? boolAt(params, "announce") : false;
    const auto method = hasKey(params, "method") ? methodWords.parse(textAt(params, "method")) : Method::host;
    auto ledger = scope ? ConsentLedger::create(*scope, uptime()) : std::nullopt;
    if (!ledger || !announce || !method)
        return refuse(Refusal::invalid);
    if (method == Method::spoken && !ConsentSpeech::available())
        return refuse(Refusal::unavailable);

    // Nothing is stored until every check has passed, so a refused request leaves the previous
    // ledger and its status as they were.
    ledger_ = std::move(ledger);
    operatorPeer_ = peer;
    target_ = profile;
    pinned_ = {route, external};
    attached_ = false;
    method_ = *method;
    notice_ = *announce ? Notice::pending : Notice::off;
    card_.show();
    render();
    return status(peer);
}

Reply ConsentDesk::control(const Json& params, const DeviceStartPeer& peer)
{
    const auto action = textAt(params, "action");
    // Exactly three parameters: the action, the session and the revision.
    if (!ledger_ || operatorPeer_ != peer || params.size() != 3 || !action)
        return refuse(Refusal::denied);
    const double now = uptime();
    // Expire first, so that the request is judged against the state as it is now. The caller must
    // then name the current session and revision, which keeps a command based on an older status
    // from acting on a newer state.
    ledger_->expire(now);
    if (textAt(params, "session") != ledger_->id() || wholeNumberAt(params, "revision") != ledger_->revision())
        return refuse(Refusal::stale);

    if (action == "retry") {
        if (!collecting() || ledger_->phase() != Phase::uncertain || !ledger_->retry(now))
            return refuse(Refusal::denied);
        render();
    } else if (action == "withdraw") {
        if (!ledger_->open())
            return refuse(Refusal::stale);
        ledger_->withdraw(now);
        dismiss();
    } else if (action == "clear") {
        // Unlike withdrawing, clearing also works on a ledger that is already closed, but not
        // twice.
        if (ledger_->phase() == Phase::cleared)
            return refuse(Refusal::stale);
        ledger_->clear();
        dismiss();
    } else {
        return refuse(Refusal::invalid);
    }
    return status(peer);
}

bool ConsentDesk::verified() const
{
    // The current routes are read anew on each call, so a changed device or meeting client shows
    // up at once. `pinned_` is tested first because the later terms dereference it.
    return pinned_ && valid && valid() && BlackHoleRoutes::current() == pinned_->route &&
           pinned_->route.verifiedZoomDuplexPeer() == pinned_->client;
}

bool ConsentDesk::matches(const Json& request, const LivePlan& plan, const DeviceStartPeer& peer,
                          const HostProfile& profile)
{
    if (!ledger_)
        return false;
    ledger_->expire(uptime());
    // A running introduction or listening step also blocks the start, since `attach` does not
    // close media.
    if (!collecting() || media_ != Media::none || operatorPeer_ != peer || target_ != profile ||
        textAt(request, "consentSession") != ledger_->id())
        return false;

    const auto& scope = ledger_->scope();
    const bool sameScope = wholeNumberAt(request, "seconds") == scope.seconds && plan.people == scope.people &&
                           plan.avatar == scope.avatar;
    // Spoken consent needs the whole group confirmed in the ledger. For the host method the ledger
    // must still be at revision 1, because the confirmation itself comes later, in `handover`.
    const bool collected = method_ == Method::spoken ? ledger_->ready() : ledger_->revision() == 1;
    // A notice that was asked for must have been played: pending, playing and failed all block the
    // session.
    return isCoveredByNotice(plan) && sameScope && collected && isOneOf(notice_, Notice::off, Notice::played) &&
           verified();
}

void ConsentDesk::attach()
{
    // This ends `collecting()`, so the buttons do nothing and `render` draws nothing, while the
    // ledger stays open for the two steps that follow.
    attached_ = true;
    card_.remove();
}

bool ConsentDesk::handover()
{
    if (!ledger_ || !attached_ || !verified())
        return false;
    ledger_->expire(uptime());
    // With the host method the user's single handover speaks for the whole group and is recorded
    // here. With the spoken method each answer is already in the ledger, so it is only checked.
    return method_ == Method::host ? ledger_->confirmAll(uptime()) : ledger_->ready();
}

bool ConsentDesk::consume(const LivePlan& plan)
{
    // The ledger comes last, so nothing is used up when the route no longer verifies.
    return ledger_ && attached_ && verified() && ledger_->consume({plan.people, plan.seconds, plan.avatar}, uptime());
}

void ConsentDesk::end(const QString& reason)
{
    // These reasons mean that the circumstances changed; any other one is recorded as a
    // withdrawal.
    if (ledger_ && isOneOf(reason, "changed", "roster_changed", "owner_lost", "route_lost", "route_changed"))
        ledger_->changed(uptime());
    else if (ledger_)
        ledger_->withdraw(uptime());
    dismiss();
    // Without the pin `verified()` stays false until the next `prepare`. The ledger and its
    // operator are kept so that `status` still answers.
    pinned_.reset();
    target_.reset();
    attached_ = false;
}

void ConsentDesk::dismiss()
{
    closeMedia();
    card_.remove();
}

bool ConsentDesk::acceptsButtons() const
{
    return collecting() && media_ == Media::none && verified();
}

void ConsentDesk::advance()
{
    if (!acceptsButtons())
        return;
    if (notice_ == Notice::pending) {
        // Set before the media open: if the step breaks off, `closeMedia` turns playing into
        // failed, which blocks the session. Pending would become off, as if no notice had been
        // asked for.
        notice_ = Notice::playing;
        return openMedia(Media::prepareNotice);
    }

    const auto slot = ledger_->nextSlot();
    if (method_ != Method::spoken || !slot)
        return;
    if (ledger_->phase() == Phase::collecting)
        return openMedia(Media::prepareInput);
    // One button, whose meaning follows the phase. For person 2 of 3, the first press listens, and
    // the next confirms what was heard or resets an unclear answer.
    if (ledger_->phase() == Phase::review)
        ledger_->confirm(*slot, ledger_->revision(), uptime());
    else if (ledger_->phase() == Phase::uncertain)
        ledger_->retry(uptime());
    render();
}

void ConsentDesk::privateAnswer()
{
    if (!acceptsButtons() || method_ != Method::spoken)
        return;
    // While an answer is under review, this button discards it. Otherwise it records that the next
    // person agreed privately, without listening.
    if (ledger_->phase() == Phase::review)
        ledger_->retry(uptime());
    else if (const auto slot = ledger_->nextSlot())
        ledger_->privateConfirmation(*slot, ledger_->revision(), uptime());
    render();
}

} // namespace sollerin
