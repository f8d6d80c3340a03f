#pragma once

#include "Sollerin/common/Reply.h"
#include "platform/core/Clock.h"

#include <QUuid>

namespace sollerin {

// Whether everyone in a meeting has agreed that one realtime session may send its audio to the provider. It is filled
// person by person or all at once, consumed once, and lives only in memory. Every `now` is seconds of a monotonic
// clock. For one thread.
class ConsentLedger {
public:
    struct Scope {
        int people = 0;
        int seconds = 0;
        bool avatar = false;
        // The notice that was read to the group.
        QString noticeVersion = "gpt-live-return-v1";

        bool operator==(const Scope&) const = default;
    };

    enum class Method { spokenWithHostAttribution, privateWithHostConfirmation, hostConfirmedEveryone };
    enum class Answer { affirmative, refused, uncertain };

    struct Receipt {
        QString session;
        // The person's number, from 1, in the order of asking.
        int slot = 0;
        Scope scope;
        Method method;
        // Seconds since 1970.
        double confirmedAt = 0;
    };

    // From `refused` on a ledger is closed: it holds no receipts and can only be cleared.
    enum class Phase {
        collecting,
        listening,
        review,
        uncertain,
        ready,
        active,
        refused,
        withdrawn,
        changed,
        expired,
        cleared
    };

    // Nothing unless there are 1 to 16 people and 15 to 7,200 seconds.
    static std::optional<ConsentLedger> create(const Scope& scope, double now, std::function<double()> date = wallTime);

    const QString& id() const { return id_; }
    const Scope& scope() const { return scope_; }
    // Grows with every move, so that a decision made on an older state is refused.
    int revision() const { return revision_; }
    const std::vector<Receipt>& receipts() const { return receipts_; }
    Phase phase() const { return phase_; }
    bool open() const { return phase_ < Phase::refused; }
    bool ready() const { return phase_ == Phase::ready; }
    std::optional<int> nextSlot() const;
    std::vector<int> missing() const;

    // Applies the clock. Everything below but `clear` does so first.
    void expire(double now);

    // Starts listening to one person, and answers the ticket that their answer must carry.
    std::optional<QUuid> begin(int slot, double now);
    bool heard(Answer answer, const QUuid& ticket, double now);
    // The user attributes an agreement that was heard, or vouches for one given privately.
    bool confirm(int slot, int revision, double now);
    bool privateConfirmation(int slot, int revision, double now);
    // Only on a ledger that nothing has happened to.
    bool confirmAll(double now);
    bool retry(double now);
    // A session with another scope closes the ledger.
    bool consume(const Scope& scope, double now);

    void changed(double now) { close(Phase::changed, now); }
    void withdraw(double now) { close(Phase::withdrawn, now); }
    void clear();

    Reply status(double now);

private:
    ConsentLedger(const Scope& scope, double now, std::function<double()> date);

    void move(Phase phase, std::optional<double> stepEnd = std::nullopt);
    void close(Phase phase, double now);
    void addReceipts(int count, Method method, double now);

    QString id_;
    Scope scope_;
    std::function<double()> date_;
    int revision_ = 1;
    std::vector<Receipt> receipts_;
    Phase phase_ = Phase::collecting;
    std::optional<QUuid> ticket_;
    double last_;
    double deadline_;
    std::optional<double> stepEnd_;
};

} // namespace sollerin
