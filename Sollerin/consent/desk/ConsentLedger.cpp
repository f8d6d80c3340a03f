/*
 * Keeps a group's consent as a state machine whose phase changes all go through `move`, which
 * raises the revision and voids the ticket and the step limit. Timed calls run `expire` first, so
 * a late answer meets the phase that the clock has already imposed. The spoken path goes from
 * `begin` through `heard` to `confirm` for one slot after another. Once no slot is missing,
 * `consume` turns the ready ledger active.
 */
#include "Sollerin/consent/desk/ConsentLedger.h"

namespace sollerin {
namespace {

using Phase = ConsentLedger::Phase;

constexpr int maxPeople = 16;
constexpr int minSessionSeconds = 15;
constexpr int maxSessionSeconds = 7200;
constexpr double lifeSeconds = 600;
constexpr double listeningSeconds = 30;
constexpr double reviewSeconds = 45;
constexpr double readySeconds = 90;
// Beyond this a double no longer counts single seconds.
constexpr double endOfTime = 0x1p53;

constexpr auto phaseWords = words<Phase>({
    {Phase::collecting, "collecting"},
    {Phase::listening, "listening"},
    {Phase::review, "review"},
    {Phase::uncertain, "uncertain"},
    {Phase::ready, "ready"},
    {Phase::active, "active"},
    {Phase::refused, "refused"},
    {Phase::withdrawn, "withdrawn"},
    {Phase::changed, "changed"},
    {Phase::expired, "expired"},
    {Phase::cleared, "cleared"},
});

} // namespace

std::optional<ConsentLedger> ConsentLedger::create(const Scope& scope, double now, std::function<double()> date)
{
    // A NaN clock fails these comparisons and is refused too.
    const bool inRange = scope.people >= 1 && scope.people <= maxPeople && scope.seconds >= minSessionSeconds &&
                         scope.seconds <= maxSessionSeconds && now >= 0 && now < endOfTime;
    return inRange ? std::optional(ConsentLedger(scope, now, std::move(date))) : std::nullopt;
}

ConsentLedger::ConsentLedger(const Scope& scope, double now, std::function<double()> date)
    : id_(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , scope_(scope)
    , date_(std::move(date))
    , last_(now)
    , deadline_(now + lifeSeconds)
{
}

std::optional<int> ConsentLedger::nextSlot() const
{
    // Relies on the order of `Phase`: the four phases before `ready` still wait for somebody.
    // Slots fill without gaps, so two receipts make the next slot 3.
    return phase_ < Phase::ready ? std::optional(int(receipts_.size()) + 1) : std::nullopt;
}

std::vector<int> ConsentLedger::missing() const
{
    std::vector<int> numbers;
    for (int slot = int(receipts_.size()) + 1; slot <= scope_.people; ++slot)
        numbers.push_back(slot);
    return numbers;
}

void ConsentLedger::move(Phase phase, std::optional<double> stepEnd)
{
    phase_ = phase;
    ++revision_;
    // A ticket or limit of the phase being left must not act on the new one.
    ticket_.reset();
    stepEnd_ = stepEnd;
    if (!open())
        receipts_.clear();
}

void ConsentLedger::expire(double now)
{
    if (!open())
        return;
    // Negated so that a NaN clock expires the ledger, as does one that runs backwards.
    if (!(now >= last_ && now < deadline_))
        return move(Phase::expired);
    last_ = now;
    // Only the step is lost here: after `begin` at 100, an answer at 130 is too late, but `retry`
    // can still resume collecting.
    if (stepEnd_ && now >= *stepEnd_)
        move(Phase::uncertain);
}

std::optional<QUuid> ConsentLedger::begin(int slot, double now)
{
    expire(now);
    if (phase_ != Phase::collecting || slot != nextSlot())
        return std::nullopt;
    move(Phase::listening, now + listeningSeconds);
    // Set after `move`, which would clear it.
    ticket_ = QUuid::createUuid();
    return ticket_;
}

bool ConsentLedger::heard(Answer answer, const QUuid& ticket, double now)
{
    expire(now);
    // An empty `ticket_` differs from every ticket, so a second or late answer is refused.
    if (ticket_ != ticket)
        return false;
    if (answer == Answer::affirmative)
        move(Phase::review, now + reviewSeconds);
    else
        move(answer == Answer::refused ? Phase::refused : Phase::uncertain);
    return true;
}

void ConsentLedger::addReceipts(int count, Method method, double now)
{
    const double date = date_();
    while (count-- > 0)
        receipts_.push_back({id_, int(receipts_.size()) + 1, scope_, method, date});
    if (!missing().empty())
        return move(Phase::collecting);
    // Becoming ready can only shorten the ledger's life. For one created at 0, ready at 100 ends
    // it at 190, while ready at 550 still ends it at 600.
    deadline_ = std::min(deadline_, now + readySeconds);
    move(Phase::ready);
}

bool ConsentLedger::confirm(int slot, int revision, double now)
{
    expire(now);
    // `heard` has raised the revision, so the caller must quote the one from after the answer.
    if (phase_ != Phase::review || revision != revision_ || slot != nextSlot())
        return false;
    addReceipts(1, Method::spokenWithHostAttribution, now);
    return true;
}

bool ConsentLedger::privateConfirmation(int slot, int revision, double now)
{
    expire(now);
    if (phase_ != Phase::collecting || revision != revision_ || slot != nextSlot())
        return false;
    addReceipts(1, Method::privateWithHostConfirmation, now);
    return true;
}

bool ConsentLedger::confirmAll(double now)
{
    expire(now);
    // Revision 1 means that no `move` has happened. Even a step that was begun and retried rules
    // this path out.
    if (revision_ != 1)
        return false;
    addReceipts(scope_.people, Method::hostConfirmedEveryone, now);
    return true;
}

bool ConsentLedger::retry(double now)
{
    expire(now);
    if (!isOneOf(phase_, Phase::listening, Phase::review, Phase::uncertain))
        return false;
    // Receipts of earlier slots stay; only the current person is asked again.
    move(Phase::collecting);
    return true;
}

bool ConsentLedger::consume(const Scope& scope, double now)
{
    expire(now);
    // A mismatch closes an open ledger in whatever phase it is, and the test for `ready` then
    // fails.
    if (scope != scope_)
        changed(now);
    if (!ready())
        return false;
    // The session's length replaces the earlier deadline: 3,600 seconds consumed at 200 expire at
    // 3,800.
    deadline_ = now + scope_.seconds;
    move(Phase::active);
    return true;
}

void ConsentLedger::close(Phase phase, double now)
{
    expire(now);
    // A closed ledger keeps the phase that closed it first.
    if (open())
        move(phase);
}

void ConsentLedger::clear()
{
    if (phase_ != Phase::cleared)
        move(Phase::cleared);
}

Reply ConsentLedger::status(double now)
{
    expire(now);
    // `expiresIn` runs to the nearer of the two limits and rounds up, so 0.2 seconds left read as
    // 1.
    Reply reply = succeed({
        {"session", id_},
        {"revision", revision_},
        {"phase", phaseWords.word(phase_)},
        {"people", scope_.people},
        {"seconds", scope_.seconds},
        {"avatar", scope_.avatar},
        {"missing", missing()},
        {"expiresIn", open() ? int(std::ceil(std::min(deadline_, stepEnd_.value_or(deadline_)) - now)) : 0},
    });
    if (const auto slot = nextSlot())
        reply["nextSlot"] = *slot;
    return reply;
}

} // namespace sollerin
