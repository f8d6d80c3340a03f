/*
 * Carries one audio setup from the assistant's request to the restoration of the user's devices,
 * as a state machine on the main thread. A request opens a review sheet, consent starts a
 * transaction on the receiver queue, and the confirmed result is kept in lease_. The start and end
 * of a session then lead through active and waiting to a second transaction that undoes the first.
 * A timer checks the deadline and the authority once a second. Every finish, good or bad, goes
 * through end(), which voids pending callbacks and clears the lease. Each phase change raises the
 * revision, which requests must quote.
 */
#include "Sollerin/zoom/ReceiverSettings.h"

#include "Sollerin/zoom/WorkplaceReceiver.h"
#include "Sollerin/zoom/ZoomWorkers.h"
#include "platform/core/Uuid.h"
#include "platform/ui/Kit.h"

namespace sollerin {
namespace {

using Phase = ReceiverSettings::Phase;

constexpr double reviewSeconds = 90;
// Counted from the user's consent, so the switch itself uses up part of it.
constexpr double preparedSeconds = 600;
constexpr double activeSeconds = 7500;
constexpr double waitingSeconds = 180;
constexpr double transactionSeconds = 12;
constexpr double probeSeconds = 1.5;
constexpr double nameCheckSeconds = 1.25;
// How long Zoom must have been without a meeting before its devices are restored.
constexpr double settledSeconds = 0.5;

constexpr auto phaseWords = words<Phase>({
    {Phase::idle, "idle"},
    {Phase::review, "review"},
    {Phase::preparing, "preparing"},
    {Phase::prepared, "prepared"},
    {Phase::active, "active"},
    {Phase::waiting, "waiting"},
    {Phase::restoring, "restoring"},
    {Phase::restored, "restored"},
    {Phase::withdrawn, "withdrawn"},
    {Phase::held, "held"},
});

} // namespace

ReceiverSettings::ReceiverSettings(ui::Window* window, std::shared_ptr<ReceiverClient> client,
                                   std::function<double()> clock)
    : window_(window)
    , client_(client ? std::move(client) : std::make_shared<WorkplaceReceiver>())
    , clock_(std::move(clock))
{
}

ReceiverSettings::~ReceiverSettings() = default;

Reply ReceiverSettings::dispatch(const Json& request, const DeviceStartPeer& peer, bool idle,
                                 std::function<bool()> authorized)
{
    if (!authorized())
        return refuse(Refusal::denied);
    const auto action = textAt(request, "action");
    if (!action)
        return refuse(Refusal::invalid);
    // Status needs no revision, since it is how a caller learns the current one. It also isn't
    // tied to the peer that began the setup.
    if (action == "status")
        return request.size() == 1 ? status() : refuse(Refusal::invalid);
    // A missing revision compares unequal too, so it is refused like an outdated one.
    if (!isOneOf(action, "prepare", "restore", "withdraw") || wholeNumberAt(request, "revision") != revision_)
        return refuse(Refusal::stale);
    if (action == "prepare")
        return prepare(request, peer, idle, std::move(authorized));

    // bound_ is empty before the first setup and outlives end(). The peer that began a held setup
    // can therefore still withdraw it, which moves the phase on and lets prepare() run again after
    // an uncertain or partial switch.
    if (bound_ != peer)
        return refuse(Refusal::denied);
    if (action == "restore")
        return restore(idle);
    withdraw();
    return status();
}

Reply ReceiverSettings::prepare(const Json& request, const DeviceStartPeer& peer, bool idle,
                                std::function<bool()> authorized)
{
    // An absent key means yes. A value that isn't a boolean gives no value and is refused below.
    const auto automatic = hasKey(request, "autoRestore") ? boolAt(request, "autoRestore") : true;
    if (!hasOnlyKeys(request, {"action", "revision", "autoRestore"}) || !automatic)
        return refuse(Refusal::invalid);
    if (hasPlan() || !idle || !window_ || ui::attachedSheet(window_))
        return refuse(Refusal::busy);
    // Zoom may be half switched, and the assistant must first show that it knows.
    if (phase_ == Phase::held && isOneOf(reason_, "uncertain", "partial"))
        return refuse(Refusal::stale);

    bound_ = peer;
    authority_ = std::move(authorized);
    automatic_ = *automatic;
    enter(Phase::review, "review");
    expires_ = clock_() + reviewSeconds;
    showReview();
    // Runs through all phases of the setup until end() stops it, so a review that nobody answers
    // also expires, after 90 seconds.
    timer_.repeat(1s, [this] { supervise(); });
    return status();
}

Reply ReceiverSettings::restore(bool idle)
{
    // In the active phase a meeting is under way, so its devices stay. A probe in flight would
    // bring its answer in the middle of the restoration, so the caller has to ask again.
    if (!idle || !isOneOf(phase_, Phase::prepared, Phase::waiting) || checking_ || !lease_)
        return refuse(Refusal::busy);
    if (!mayGoOn())
        return refuse(Refusal::denied);
    transact(Phase::restoring);
    return status();
}

Reply ReceiverSettings::status() const
{
    const auto owns = [this](ReceiverDirection direction) { return lease_ && lease_->owned.contains(direction); };
    return succeed({{"phase", phaseWords.word(phase_)},
                    {"revision", revision_},
                    {"reason", reason_},
                    {"micOwned", owns(ReceiverDirection::microphone)},
                    {"speakerOwned", owns(ReceiverDirection::speaker)},
                    {"automatic", automatic_}});
}

void ReceiverSettings::withdraw()
{
    end(Phase::withdrawn, "none");
}

void ReceiverSettings::shutdown()
{
    // A setup that is already over keeps its phase and reason.
    if (hasPlan())
        withdraw();
}

void ReceiverSettings::showReview()
{
    const auto ink = QColor::fromRgbF(0.06f, 0.18f, 0.22f);
    const QString clientName = bound_->handoffClient() == "claude" ? "Claude Code" : "Codex";
    const QString body =
        "Allow this signed " + clientName +
        " chat to use BlackHole 2ch as Zoom’s microphone and BlackHole 16ch as its speaker for one meeting. Zoom may show its mic meter. No call is joined.";
    const QString note =
        automatic_
            ? "After you leave, restore the previous choices if Zoom is idle and the settings haven’t changed. Withdraw from Meeting path to cancel pending actions."
            : "Keep the original choices in memory for one restoration request. Withdraw from Meeting path to cancel pending actions.";

    review_ = std::make_unique<ui::Window>("Sollerin™ · Receiver audio", QSizeF(620, 360),
                                           ui::WindowStyle{.closable = false});
    review_->content()->setFill(ui::color::white);
    review_->add(new ui::Label("Set up Zoom Workplace audio", ui::font(26, ui::Weight::bold), ink), {28, 279, 564, 46});
    review_->add(new ui::Label(body, ui::font(16), ink), {28, 177, 564, 93});
    review_->add(new ui::Label(note, ui::font(14), ink), {28, 92, 564, 78});
    auto* const allow = review_->add(new ui::Button("Allow this setup", [this] { accept(); }), {295, 23, 297, 45});
    allow->setBezelColor(ui::color::teal);
    auto* const cancel = review_->add(new ui::Button("Cancel", [this] { withdraw(); }), {23, 23, 225, 45});
    cancel->setKeyEquivalent(Qt::Key_Escape);
    cancel->setFocus();

    window_->present();
    // closeReview() empties review_ before it ends the sheet, so the comparison fails after
    // consent. A sheet that ends in some other way still matches and counts as a withdrawal.
    ui::beginSheet(window_, review_.get(), [this, sheet = review_.get()](int) {
        if (review_.get() == sheet)
            withdraw();
    });
    attention_.show(allow, newUuidText());
}

void ReceiverSettings::accept()
{
    // The sheet may have been open for a while, so the deadline and the authority are checked
    // again at the press.
    if (!review_ || !window_ || phase_ != Phase::review || !mayGoOn())
        return withdraw();
    // The press counts only while this sheet is the one attached to the window. Otherwise the
    // review stays as it is.
    if (ui::attachedSheet(window_) != review_.get())
        return;
    closeReview();
    expires_ = clock_() + preparedSeconds;
    transact(Phase::preparing);
}

void ReceiverSettings::closeReview()
{
    attention_.clear();
    // Released first, so that the end-of-sheet callback no longer recognises it. The deletion is
    // deferred because this can run inside the handler of one of the sheet's own buttons.
    if (auto* const sheet = review_.release()) {
        ui::endSheet(sheet);
        sheet->deleteLater();
    }
}

// Serves both directions: lease_ is empty while preparing, which makes the transaction switch to
// the BlackHole pair, and set while restoring, which makes it go back.
void ReceiverSettings::transact(Phase phase)
{
    enter(phase, "none");
    // The transaction can't outlast its phase: with 5 seconds left before expires_, it gets 5 and
    // not 12.
    const double until = std::min(clock_() + transactionSeconds, expires_);
    const std::function<bool()> validOnMain = generation_.guard([this] { return mayGoOn(); });
    // The transaction asks for its authority from the receiver queue, but mayGoOn() reads
    // main-thread state, so the question is passed over. The patience is in uptime(), whatever
    // clock was injected.
    const ReceiverLimits limits{until, [validOnMain, patience = uptime() + transactionSeconds] {
                                    return ZoomWorkers::askMainThread(validOnMain, patience);
                                }};
    // The job gets copies and a shared client, so it doesn't touch this object from the other
    // queue. The guard drops the result if the setup has ended meanwhile.
    ZoomWorkers::receiver().async(
        [limits, client = client_, clock = clock_, lease = lease_] {
            return ReceiverTransaction(*client, clock, limits).perform(lease);
        },
        generation_.guard([this](const ReceiverResult& result) { complete(result); }));
}

void ReceiverSettings::complete(const ReceiverResult& result)
{
    const bool switching = phase_ == Phase::preparing;
    if (!mayGoOn())
        return hold(ReceiverFailure::expired);
    if (result.error) {
        // If the microphone was confirmed and the speaker then failed as busy, the reason becomes
        // partial, because Zoom is half switched. Uncertain is kept, since it says more: a choice
        // was made and its effect isn't known.
        const bool partial = switching && result.plan && !result.plan->owned.empty();
        return hold(partial && result.error != ReceiverFailure::uncertain ? ReceiverFailure::partial : *result.error);
    }
    if (!switching)
        return end(Phase::restored, "verified");
    lease_ = result.plan;
    enter(Phase::prepared, "verified");
}

void ReceiverSettings::didStart()
{
    // A session that starts during a switch or before the restoration is done would run on devices
    // in an unknown state.
    if (isOneOf(phase_, Phase::preparing, Phase::waiting, Phase::restoring))
        return hold(ReceiverFailure::changed);
    if (phase_ != Phase::prepared || !lease_)
        return;
    if (!mayGoOn())
        return hold(ReceiverFailure::expired);
    // Zoom already used both BlackHole devices, so nothing was changed and there is nothing to
    // give back.
    if (lease_->owned.empty())
        return end(Phase::restored, "verified");

    expires_ = clock_() + activeSeconds;
    enter(Phase::active, reason_);
    // Fills room_ with the meeting window, which the waiting phase later needs to tell this
    // meeting from another one.
    probeRoom();
}

void ReceiverSettings::didEnd()
{
    if (phase_ != Phase::active)
        return;
    // Without room_, because the probe hasn't answered yet, a window seen later couldn't be
    // matched to this meeting.
    if (!mayGoOn() || !room_)
        return hold(ReceiverFailure::changed);
    enter(Phase::waiting, "busy");
    // The active deadline still applies: a session that ends after 7400 of its 7500 seconds leaves
    // 100 seconds for waiting, not 180.
    expires_ = std::min(clock_() + waitingSeconds, expires_);
    idleSince_.reset();
}

void ReceiverSettings::probeRoom()
{
    // One probe at a time: the timer ticks every second, but an inspection may take 1.5.
    if (checking_ || !lease_)
        return;
    checking_ = true;
    // The deadline is taken when the job starts, so time spent in the queue doesn't count against
    // it.
    ZoomWorkers::receiver().async(
        [client = client_, clock = clock_] { return client->inspect(clock() + probeSeconds); },
        generation_.guard([this](const ReceiverRead<ReceiverUse>& use) { takeProbe(use); }));
}

void ReceiverSettings::takeProbe(const ReceiverRead<ReceiverUse>& use)
{
    checking_ = false;
    // lease_ is set here, because only end() clears it and that also revokes this callback. An
    // active phase without a meeting window means that the session isn't in the meeting it was set
    // up for.
    if (!mayGoOn() || !use || use->token != lease_->token || (phase_ == Phase::active && !use->room))
        return hold(ReceiverFailure::changed);
    if (phase_ == Phase::active)
        room_ = use->room;
    else if (phase_ == Phase::waiting)
        awaitIdle(use->room);
}

void ReceiverSettings::awaitIdle(const Element& room)
{
    // The meeting's own window may linger for a while after the session. Once Zoom has been seen
    // idle, however, even that window counts as a new meeting.
    if (room) {
        // Another meeting has begun, and its devices are not ours to change.
        if (idleSince_ || !sameElement(room, room_))
            hold(ReceiverFailure::changed);
    } else if (!idleSince_) {
        // The first idle answer only starts the count. If it came at 100.0 and the next at 101.0,
        // the second passes the half-second test and starts the restoration.
        idleSince_ = clock_();
    } else if (automatic_ && clock_() - *idleSince_ >= settledSeconds) {
        transact(Phase::restoring);
    }
}

void ReceiverSettings::supervise()
{
    // Without automatic restoration the waiting phase isn't probed. It lasts until a restore
    // request or the deadline.
    if (!mayGoOn())
        hold(ReceiverFailure::expired);
    else if (phase_ == Phase::waiting && automatic_)
        probeRoom();
}

void ReceiverSettings::readSelfName(const QString& expected, std::function<void(QString)> completion) const
{
    // Independent of any setup, so it isn't guarded by generation_. A client of another type can't
    // read names and gives "unknown", as does a failed read.
    ZoomWorkers::receiver().async(
        [expected, zoom = std::dynamic_pointer_cast<WorkplaceReceiver>(client_)] {
            return zoom ? zoom->selfName(expected, uptime() + nameCheckSeconds).value_or("unknown") : "unknown";
        },
        std::move(completion));
}

bool ReceiverSettings::mayGoOn() const
{
    // end() clears authority_, so this is false once a setup is over, whatever the deadline says.
    return clock_() < expires_ && authority_ && authority_();
}

void ReceiverSettings::enter(Phase phase, const QString& reason)
{
    phase_ = phase;
    reason_ = reason;
    ++revision_;
    // Comes last, so that listeners find the new phase, reason and revision together.
    notify(changed);
}

void ReceiverSettings::hold(ReceiverFailure failure)
{
    end(Phase::held, receiverFailureWords.word(failure));
}

void ReceiverSettings::end(Phase phase, const QString& reason)
{
    // Revoked first, so that no late result can act on the cleared state. The phase changes last,
    // when the lease and the sheet are already gone for whoever listens.
    generation_.revoke();
    closeReview();
    timer_.stop();
    authority_ = nullptr;
    automatic_ = false;
    lease_.reset();
    room_.reset();
    idleSince_.reset();
    checking_ = false;
    enter(phase, reason);
}

} // namespace sollerin
