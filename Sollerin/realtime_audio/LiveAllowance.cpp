/*
 * Keeps each client's ledger in the store together with a check record that holds its month, usage
 * and digest, and trusts the ledger only while the two agree. Reads go from the check record to
 * the ledger and then to the phase that the caller needs; changes edit that copy and end in one
 * commit routine. The public operations do their store work inside one lock, and the private
 * helpers rely on being called there. A client whose write fails stays blocked in this process
 * until a later write succeeds or nothing of it is found stored.
 */
#include "Sollerin/realtime_audio/LiveAllowance.h"

#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"

#include <QDateTime>

namespace sollerin {
namespace {

using Phase = AllowanceLedger::Phase;

// Clients whose last write did not finish, guarded by the store's lock. They cannot be read in this process even if
// what is stored happens to agree.
std::set<QString> blocked;

bool known(const QString& client)
{
    return MacTrust::clients.contains(client);
}

// The keyring's item and the check record can each be replaced by an older one, so the later month counts, and within
// a month the larger usage.
void keepUsage(AllowanceLedger& ledger, const QString& period, std::int64_t used)
{
    // With 0 seconds in "2026-03" in the ledger, a record of 600 in "2026-03" raises it to 600,
    // while 5000 in "2026-02" is ignored because the month is compared first.
    if (std::tie(period, used) > std::tie(ledger.period, ledger.used)) {
        ledger.period = period;
        ledger.used = used;
    }
}

} // namespace

LiveAllowance::LiveAllowance()
    : LiveAllowance(MacTrust::Store::system(MacTrust::Backend::current(), MacTrust::Store::Purpose::liveAllowance),
                    wallTime)
{
}

LiveAllowance::LiveAllowance(MacTrust::Store store, std::function<double()> clock)
    : store_(std::move(store))
    , clock_(std::move(clock))
    , directory_(folders::applicationSupport() + "/Sollerin Live Allowance")
{
}

template <typename Result, typename Body>
Result LiveAllowance::locked(Result fallback, Body body) const
{
    return MacTrust::withStoreLock([&]() -> Result {
        // The folder's lock object lives until the body has returned. Without it the body does not
        // run and the caller gets the fallback.
        const auto folder = lockPrivateFolder(directory_);
        return folder ? body() : fallback;
    });
}

QString LiveAllowance::period() const
{
    constexpr double endOfYear9999 = 253'402'300'800;
    const double now = clock_();
    // Written as a negation so that NaN fails too. The empty result sorts before every month, so
    // callers that compare months treat it like a clock set back.
    if (!(now >= 0 && now < endOfYear9999))
        return {};
    const QDate date = QDateTime::fromSecsSinceEpoch(qint64(now), Qt::UTC).date();
    return QString::asprintf("%04d-%02d", date.year(), date.month());
}

std::expected<std::optional<AllowanceCheck>, MacTrust::Failure> LiveAllowance::check(const QString& client) const
{
    // Three outcomes are kept apart: no record, a readable record, and a failure. A record that
    // cannot be decoded counts as a failure, because taking it for absent would lose its usage.
    const auto bytes = store_.load(client);
    if (bytes && !*bytes)
        return std::nullopt;
    if (const auto record = bytes ? Check::decode(**bytes) : std::nullopt)
        return record;
    return std::unexpected(MacTrust::Failure::unavailable);
}

std::optional<AllowanceLedger> LiveAllowance::read(const QString& client, const Check& record) const
{
    if (blocked.contains(client) || !record.digest)
        return std::nullopt;
    const auto bytes = store_.read(client).value_or(std::nullopt);
    // The digest is compared before the bytes are decoded, and the month and usage must then match
    // the record as well.
    const auto ledger =
        bytes && store_.digest(client, *bytes) == record.digest ? Ledger::decode(*bytes, client) : std::nullopt;
    return ledger && ledger->period == record.period && ledger->used == record.used ? ledger : std::nullopt;
}

std::optional<AllowanceLedger> LiveAllowance::verified(const QString& client) const
{
    // Failure and absence both become nothing here; callers that must tell them apart use check()
    // directly.
    const auto record = known(client) ? check(client).value_or(std::nullopt) : std::nullopt;
    return record ? read(client, *record) : std::nullopt;
}

std::optional<AllowanceLedger> LiveAllowance::ready(const QString& client) const
{
    const QString month = period();
    auto ledger = verified(client);
    if (!ledger || month < ledger->period || ledger->phase != Phase::ready)
        return std::nullopt;
    ledger->rollOver(month);
    // Each write gets its own nonce. commit() recognises its ledger by it, and reserve() hands it
    // out as the receipt.
    ledger->nonce = QUuid::createUuid();
    return ledger;
}

std::optional<AllowanceLedger> LiveAllowance::holding(const Reservation& reservation) const
{
    const auto ledger = verified(reservation.client);
    // An uncertain ledger does not match, so a reservation that ended without confirmed usage
    // cannot be settled again.
    const bool holds = ledger && ledger->phase == Phase::pending && ledger->nonce == reservation.receipt &&
                       ledger->reserved == reservation.seconds;
    return holds ? ledger : std::nullopt;
}

bool LiveAllowance::journal(const QString& client, const Check& record) const
{
    return store_.save(client, record.encode());
}

bool LiveAllowance::commit(const Ledger& ledger) const
{
    const auto bytes = ledger.encode();
    if (!bytes)
        return false;

    // The usage goes on record first and without a digest, so that an interruption anywhere leaves it counted and the
    // allowance unusable.
    const Check unbound{ledger.period, ledger.used};
    // Blocked before the first write, so that a failure at any step leaves the client unreadable.
    blocked.insert(ledger.client);
    if (journal(ledger.client, unbound) && writeBound(ledger, *bytes)) {
        // Lifted before the check, because verified() refuses a blocked client; the nonce then
        // shows that this very ledger was stored.
        blocked.erase(ledger.client);
        if (const auto stored = verified(ledger.client); stored && stored->nonce == ledger.nonce)
            return true;
        blocked.insert(ledger.client);
    }
    // The bound record may already have been written when the final check fails, so its digest is
    // taken away again.
    journal(ledger.client, unbound);
    return false;
}

bool LiveAllowance::writeBound(const Ledger& ledger, const QByteArray& bytes) const
{
    const QString& client = ledger.client;
    // The digest is recorded last, after the new item has been read back unchanged. A stop between
    // erase and add loses the item, but its usage is already in the check record.
    return store_.erase(client) && store_.add(client, bytes) && store_.read(client).value_or(std::nullopt) == bytes &&
           journal(client, {ledger.period, ledger.used, store_.digest(client, bytes)});
}

LiveAllowance::Status LiveAllowance::status(const QString& client) const
{
    const QString month = period();
    const auto without = [&](const char* reason) { return Status{.reason = reason, .period = month}; };
    if (!known(client) || month.isEmpty())
        return without(known(client) ? "clock" : "invalid");

    return locked(without("unavailable"), [&] {
        const auto record = check(client);
        // No check record means that nothing was ever enabled or it left no trace, which is "off";
        // a failed read goes on and ends as "unavailable".
        if (record && !*record)
            return without("off");
        auto ledger = record ? read(client, **record) : std::nullopt;
        if (!ledger || month < ledger->period)
            return without(ledger ? "clock" : "unavailable");

        // Only this copy rolls over; the stored ledger takes the new month with its next write.
        ledger->rollOver(month);
        // 2000 cents give 24000 seconds. With 23950 used, 50 remain, which is below the shortest
        // session and so "exhausted". An unlimited allowance shows 0 for both limit and remaining,
        // so its flag has to be read first.
        const std::int64_t limit = ledger->cents * Ledger::secondsPerCent;
        const std::int64_t remaining = std::max<std::int64_t>(limit - ledger->used, 0);
        const bool enabled = ledger->phase != Phase::off;
        const bool exhausted = ledger->phase == Phase::ready && limit != 0 && remaining < Ledger::minSessionSeconds;
        return Status{.enabled = enabled,
                      .limitSeconds = limit,
                      .remainingSeconds = remaining,
                      .pending = ledger->unsettled(),
                      .reason = exhausted ? "exhausted" : ledger->phaseWord(),
                      .unlimited = enabled && limit == 0,
                      .usedSeconds = ledger->used,
                      .period = ledger->period,
                      .ceilingCents = ledger->ceiling,
                      .adjustable = ledger->adjustable};
    });
}

bool LiveAllowance::enable(const QString& client, std::int64_t monthlyCents, bool adjustable)
{
    return known(client) && Ledger::validAmount(monthlyCents) && locked(false, [&] {
               const QString month = period();
               const auto record = check(client);
               const auto item = store_.read(client);
               if (month.isEmpty() || !record || !item)
                   return false;

               // Approval starts a fresh ledger with the limit at the ceiling. Neither the digest
               // nor the block is consulted, so it can replace an allowance left unusable by an
               // unfinished write, while usage from the item and the record is carried over.
               Ledger ledger{client, month, 0, monthlyCents, monthlyCents, adjustable, Phase::ready};
               if (*item) {
                   // An open session must be settled or withdrawn first, or its reservation would
                   // be lost.
                   const auto stored = Ledger::decode(**item, client);
                   if (!stored || stored->unsettled())
                       return false;
                   keepUsage(ledger, stored->period, stored->used);
               }
               if (*record)
                   keepUsage(ledger, (*record)->period, (*record)->used);
               // A later month on record means that the clock has been set back.
               return ledger.period == month && commit(ledger);
           });
}

bool LiveAllowance::configure(const QString& client, std::int64_t monthlyCents)
{
    return locked(false, [&] {
        auto ledger = ready(client);
        if (!ledger || !ledger->adjustable)
            return false;
        // An amount above the ceiling makes the ledger invalid, and an invalid one is never written.
        ledger->cents = monthlyCents;
        return commit(*ledger);
    });
}

std::optional<LiveAllowance::Reservation> LiveAllowance::reserve(const QString& client, std::int64_t seconds,
                                                                 double rate)
{
    using Result = std::optional<Reservation>;
    if (seconds < Ledger::minSessionSeconds || seconds > Ledger::maxSessionSeconds || rate != ratePerMinuteUSD)
        return std::nullopt;

    return locked(Result(), [&]() -> Result {
        auto ledger = ready(client);
        if (!ledger)
            return std::nullopt;
        // Without a limit, the largest valid usage stands in for one, so the sum below stays
        // valid.
        const std::int64_t limit = ledger->cents == 0 ? Ledger::maxUsedSeconds : ledger->cents * Ledger::secondsPerCent;
        // 100 cents give 1200 seconds; with 900 used, 300 still fit and 301 do not. A limit
        // lowered below the usage gives a negative difference and refuses.
        if (limit - ledger->used < seconds)
            return std::nullopt;
        // The whole time counts from now on, so a session that never reports back stays counted.
        ledger->used += seconds;
        ledger->reserved = seconds;
        ledger->phase = Phase::pending;
        return commit(*ledger) ? Result({client, ledger->nonce, seconds}) : std::nullopt;
    });
}

bool LiveAllowance::isCurrent(const Reservation& reservation) const
{
    return locked(false, [&] {
        const auto ledger = holding(reservation);
        // A session may run into the next month, but not on with a clock set back before its own.
        return ledger && period() >= ledger->period;
    });
}

bool LiveAllowance::settle(const Reservation& reservation, std::optional<double> confirmedSeconds)
{
    return locked(false, [&] {
        auto ledger = holding(reservation);
        if (!ledger)
            return false;
        // A missing value compares below 0.0 and NaN fails both tests, so either leaves the
        // session uncertain, as does more time than was reserved.
        const bool usable =
            confirmedSeconds >= 0.0 && confirmedSeconds <= double(ledger->reserved) && period() >= ledger->period;
        ledger->nonce = QUuid::createUuid();
        ledger->phase = usable ? Phase::ready : Phase::uncertain;
        // With 1000 used, 600 reserved and 42.3 confirmed, 43 seconds stay counted and the usage
        // becomes 443. When uncertain, usage and reservation both stay as they are.
        if (usable)
            ledger->used -= std::exchange(ledger->reserved, 0) - std::int64_t(std::ceil(*confirmedSeconds));
        return commit(*ledger) && usable;
    });
}

bool LiveAllowance::revoke(const QString& client)
{
    return known(client) && locked(false, [&] { return disable(client); });
}

bool LiveAllowance::revokeAll()
{
    return locked(false, [&] {
        bool allDisabled = true;
        // disable() stands first in the condition, so one failure does not spare the remaining
        // clients.
        for (const QString& client : MacTrust::clients)
            allDisabled = disable(client) && allDisabled;
        return allDisabled;
    });
}

bool LiveAllowance::disable(const QString& client) const
{
    // Blocking comes first, so the allowance is unusable in this process whatever fails below.
    blocked.insert(client);
    const auto checked = check(client);
    const auto item = store_.read(client);
    const auto unbind = [&](const Check& record) { return journal(client, {record.period, record.used}); };

    // With the item or the record unreadable, the record is tried once more and loses its digest,
    // which keeps its usage but stops any item from verifying. This path still reports failure.
    if (!checked || !item) {
        if (const auto record = check(client).value_or(std::nullopt))
            unbind(*record);
        else
            store_.save(client, MacTrust::withdrawing);
    } else if (!*item && *checked) {
        return unbind(**checked);
    } else if (!*item) {
        blocked.erase(client);
        return true;
    } else if (const auto stored = Ledger::decode(**item, client)) {
        // The defaults leave it off, without a ceiling or reservation. Usage is kept, so
        // withdrawing and approving again within a month does not reset it.
        Ledger off{client, stored->period, stored->used};
        if (*checked)
            keepUsage(off, (*checked)->period, (*checked)->used);
        if (commit(off))
            return true;
    }
    // Reached when no off ledger could be committed. Erasing the item is the last resort, and the
    // result stays false even if it works.
    store_.erase(client);
    return false;
}

} // namespace sollerin
