/*
 * Decides requests about paid voice and carries a session from its reservation to its settlement.
 * Once a request is admitted, a fresh receipt is made, and anything but a status request must name
 * the revision that is then in force. The revision rises with each change, so a decision made on
 * old figures is refused. One reservation at most is held at a time, across all clients. A
 * session's callbacks recognise it by its receipt, and the review compares its figures again
 * before it enables anything.
 */
#include "Sollerin/realtime_audio/LiveAccess.h"

#include "platform/core/Text.h"

namespace sollerin {

LiveAccess::LiveAccess(LiveAllowance store)
    : store_(std::move(store))
{
}

std::optional<QString> LiveAccess::running() const
{
    return reserved_ ? std::optional(reserved_->client) : std::nullopt;
}

void LiveAccess::advance()
{
    // Raising the revision makes the ones handed out earlier stale. Forgetting the last receipts
    // keeps the next one from raising it again for the same change.
    ++revision_;
    last_.clear();
}

QString LiveAccess::reason(const Context& context, const LiveAllowance::Status& status) const
{
    // The first match wins, so the order matters: a running session has a pending ledger, which
    // would read as "unavailable" further down.
    if (panel_.pending() && reviewing_ == context.client)
        return "review";
    if (running() == context.client && status.enabled)
        return "active";
    if (failedRevocation_.contains(context.client))
        return "withdrawal_pending";
    if (status.reason == "off" || status.reason == "exhausted")
        return status.reason;
    if (status.reason != "ready")
        return "unavailable";
    // The review or session of another client also ends up here, since there is one panel and one
    // reservation for all.
    if (!context.eligible || panel_.pending() || reserved_)
        return "busy";
    if (!context.key)
        return "key_required";
    return context.mic ? "ready" : "route_unavailable";
}

Reply LiveAccess::receipt(const Context& context)
{
    const auto status = store_.status(context.client);
    const QString word = reason(context, status);
    const QString signature = toBytes(Json{status.period, status.usedSeconds, status.limitSeconds, status.ceilingCents,
                                           status.unlimited, status.adjustable, word});
    // Catches changes that did not go through advance(). If the key disappears after a receipt at
    // revision 5, the word turns from "ready" to "key_required" and the revision becomes 6. A
    // client without an earlier receipt has nothing to compare and raises nothing.
    if (const auto seen = last_.find(context.client); seen != last_.end() && seen->second != signature)
        ++revision_;
    last_[context.client] = signature;

    // Here "pending" means an open review, unlike the status field of that name, which means an
    // unsettled reservation.
    return succeed({
        {"client", context.client},
        {"revision", revision_},
        {"enabled", status.enabled},
        {"remainingSeconds", status.remainingSeconds},
        {"usedSeconds", status.usedSeconds},
        {"period", status.period},
        {"limitSeconds", status.limitSeconds},
        {"unlimited", status.unlimited},
        {"adjustable", status.adjustable},
        {"ceilingCents", status.ceilingCents},
        {"ratePerMinuteUSD", LiveAllowance::ratePerMinuteUSD},
        {"available", word == "ready"},
        {"pending", word == "review"},
        {"active", running() == context.client && status.enabled},
        {"reason", word},
    });
}

Reply LiveAccess::dispatch(const Json& request, const Context& context)
{
    const auto action = textAt(request, "action");
    if (!MacTrust::clients.contains(context.client) || !context.valid() || !action)
        return refuse(Refusal::denied);

    // Must come before the revision is compared, because making the receipt can raise it.
    const Reply before = receipt(context);
    if (action == "status")
        return request.size() == 1 ? before : refuse(Refusal::invalid);
    if (wholeNumberAt(request, "revision") != revision_)
        return refuse(Refusal::stale);

    // A withdrawal with extra keys falls through to the start parser, which refuses its action as
    // invalid.
    if (action == "withdraw" && request.size() == 2)
        return revoke(context.client, context.stop) ? receipt(context) : refuse(Refusal::unavailable);
    if (action == "request") {
        if (request.size() != 2 || !context.eligible || panel_.pending())
            return refuse(Refusal::busy);
        return review(context.client, context.window, context.valid) ? receipt(context) : refuse(Refusal::unavailable);
    }
    if (action == "configure")
        return configure(request, context);

    const auto startRequest = StartRequest::parse(request);
    if (!startRequest)
        return refuse(Refusal::invalid);
    return boolAt(before, "available") == true ? start(*startRequest, context) : refuse(Refusal::denied);
}

Reply LiveAccess::configure(const Json& request, const Context& context)
{
    const auto cents = wholeNumberAt(request, "monthlyCents");
    if (request.size() != 3 || !cents)
        return refuse(Refusal::invalid);
    // The store is asked last, so nothing is written when another condition already refuses.
    if (!context.eligible || panel_.pending() || reserved_ || failedRevocation_.contains(context.client) ||
        !store_.configure(context.client, *cents))
        return refuse(Refusal::denied);
    advance();
    return receipt(context);
}

std::optional<LiveAccess::StartRequest> LiveAccess::StartRequest::parse(const Json& request)
{
    const auto action = textAt(request, "action");
    // A switch needs a proof of 64 lowercase hex digits, while a plain start must not carry one at
    // all.
    const auto proof = textAt(request, "pairingProof");
    const bool wellFormed = action == "switch" ? proof && matchesWhole(*proof, "[0-9a-f]{64}")
                                               : action == "start" && !hasKey(request, "pairingProof");
    if (!wellFormed ||
        !hasOnlyKeys(request, {"action", "revision", "seconds", "pairingProof", "extensionLimitSeconds"}))
        return std::nullopt;

    // Without an extension limit the session cannot grow: 300 seconds alone gives 300 for both.
    // The accepted order is 60 <= seconds <= limit <= 7200, so 300 with a limit of 200 is refused,
    // and both fit an int.
    const auto seconds = wholeNumberAt(request, "seconds");
    const auto limit =
        hasKey(request, "extensionLimitSeconds") ? wholeNumberAt(request, "extensionLimitSeconds") : seconds;
    if (!seconds || !limit || *seconds < AllowanceLedger::minSessionSeconds || *limit < *seconds ||
        *limit > AllowanceLedger::maxSessionSeconds)
        return std::nullopt;
    return StartRequest{int(*seconds), int(*limit), proof};
}

bool LiveAccess::holds(const LiveAllowance::Reservation& reservation) const
{
    return reserved_ && reserved_->receipt == reservation.receipt;
}

Reply LiveAccess::start(const StartRequest& request, const Context& context)
{
    // The context's functions can call back into this object, so the revision is looked at again after each.
    const auto roomIsReady = [&] {
        return request.proof ? !context.idle && context.switchReady && context.switchReady(*request.proof)
                             : context.idle;
    };
    const std::int64_t requested = revision_;
    if (!context.valid() || !roomIsReady() || revision_ != requested || reserved_)
        return refuse(Refusal::denied);

    // The longest that the session could become is reserved, so that no extension can overdraw the month.
    const auto reservation = store_.reserve(context.client, request.extensionLimit, LiveAllowance::ratePerMinuteUSD);
    if (!reservation)
        return refuse(Refusal::denied);
    // Settling with 0 gives the whole reservation back, as nothing was launched.
    if (revision_ != requested || reserved_) {
        store_.settle(*reservation, 0);
        return refuse(Refusal::stale);
    }
    // Set before the launch, because both callbacks below do nothing useful unless this
    // reservation is held.
    reserved_ = reservation;
    advance();

    // The validity function is copied, since the callback can outlive the context. The check in
    // memory comes first and spares a store read once the session has ended.
    const Current current = lifetime_.guard([this, session = *reservation, valid = context.valid] {
        return holds(session) && valid() && store_.isCurrent(session);
    });
    // Clearing the reservation first makes a second call return at once, so a session is settled
    // here no more than once.
    const Settle settle = lifetime_.guard([this, session = *reservation](std::optional<double> seconds) {
        if (!holds(session))
            return;
        reserved_.reset();
        store_.settle(session, seconds);
        advance();
    });

    const std::int64_t recorded = revision_;
    const bool allowed = current() && roomIsReady() && revision_ == recorded && holds(*reservation);
    // If the session already settled itself, the settle(0) below finds no reservation and leaves
    // the recorded usage alone.
    if (!allowed || !context.launch(request.seconds, request.extensionLimit, current, settle)) {
        settle(0);
        return refuse(allowed ? Refusal::unavailable : Refusal::denied);
    }
    // The launch can succeed and the session still end at once; then no reservation is left, and
    // the caller learns that the outcome is uncertain.
    return running() == context.client ? receipt(context) : refuse(Refusal::uncertain);
}

bool LiveAccess::review(const QString& client, QWidget* window, std::function<bool()> valid)
{
    if (panel_.pending() || reserved_ || !valid() || !MacTrust::clients.contains(client))
        return false;

    // The panel drops these functions when its sheet ends, so none can come from an earlier review.
    const auto shown = store_.status(client);
    const auto submit = [this, client, valid = std::move(valid), shown](std::int64_t cents, bool adjustable) {
        // The user decided on the figures in the sheet, so they must still be the true ones.
        auto present = store_.status(client);
        // The reason is left out of the comparison; a change in any other field still refuses the
        // submission.
        present.reason = shown.reason;
        if (reserved_ || !valid() || shown.pending || present != shown || !store_.enable(client, cents, adjustable))
            return false;
        failedRevocation_.erase(client);
        advance();
        return true;
    };
    const auto closed = [this] {
        reviewing_.reset();
        advance();
    };

    // Set before presenting, so that a close during the call clears it instead of being
    // overwritten afterwards.
    reviewing_ = client;
    if (!panel_.present(window, client, shown, {submit, [this, client] { return withdraw(client); }, closed})) {
        reviewing_.reset();
        return false;
    }
    advance();
    return true;
}

bool LiveAccess::withdraw(const QString& client)
{
    // A failed withdrawal is remembered, which blocks configuring and starting for this client
    // until a later withdrawal or a new approval succeeds.
    const bool recorded = store_.revoke(client);
    if (recorded)
        failedRevocation_.erase(client);
    else
        failedRevocation_.insert(client);
    advance();
    return recorded;
}

bool LiveAccess::revoke(const QString& client, const std::function<void()>& stop)
{
    if (reviewing_ == client)
        panel_.cancel();
    // The reservation is cleared only after the stop, because settling needs it. If the stop does
    // not settle, the withdrawal keeps the whole reservation counted as used.
    if (running() == client) {
        // The stop may settle the session, which still counts.
        notify(stop);
        reserved_.reset();
    }
    return withdraw(client);
}

bool LiveAccess::revokeAll(const std::function<void()>& stop)
{
    panel_.cancel();
    if (reserved_) {
        notify(stop);
        reserved_.reset();
    }
    // The single result does not tell which client failed, so a failure marks all of them.
    const bool recorded = store_.revokeAll();
    failedRevocation_.clear();
    if (!recorded)
        failedRevocation_.insert(MacTrust::clients.begin(), MacTrust::clients.end());
    advance();
    return recorded;
}

} // namespace sollerin
