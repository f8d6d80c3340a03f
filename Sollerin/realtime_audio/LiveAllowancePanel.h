#pragma once

#include "Sollerin/realtime_audio/LiveAllowance.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/Forward.h"

#include <QPointer>
#include <QWidget>

namespace sollerin {

// The sheet in which the user decides whether one assistant client may start paid voice unasked, and up to what
// monthly amount. It stores nothing itself. Main thread.
class LiveAllowancePanel {
public:
    struct Decisions {
        // 0 cents is no limit.
        std::function<bool(std::int64_t cents, bool adjustable)> submit;
        std::function<bool()> revoke;
        // Once, after the sheet has ended in whatever way.
        std::function<void()> closed;
    };

    ~LiveAllowancePanel();

    // Gets the button that the user's eye should be drawn to, and null when the sheet closes.
    std::function<void(ui::Button*)> attention;

    // A status that is pending locks everything but the withdrawal.
    bool present(QWidget* parent, const QString& client, const LiveAllowance::Status& status, Decisions decisions);
    void cancel();
    bool pending() const { return !sheet_.isNull(); }

    // What that many seconds cost.
    static QString money(std::int64_t seconds);
    // Whole dollars from 1 to 1,000, as cents.
    static std::optional<std::int64_t> cents(const QString& text);

private:
    struct Feedback {
        QString text;
        bool warns = false;
    };

    void makeSheet(const LiveAllowance::Status& status);
    void addUsage(const LiveAllowance::Status& status);
    void addControls(const LiveAllowance::Status& status);
    void refresh();
    // The limit that the controls say, where 0 is none.
    std::optional<std::int64_t> chosenCents() const;
    Feedback feedback() const;
    void showFeedback(const Feedback& feedback);
    void decide(ui::Button* sender);
    ui::Window& sheet() const;

    QPointer<QWidget> owner_;
    QPointer<QWidget> sheet_;
    Decisions decisions_;
    QString clientName_;
    std::int64_t used_ = 0;
    bool busy_ = false;
    bool locked_ = false;

    // Children of the open sheet.
    ui::TextField* dollars_ = nullptr;
    ui::CheckBox* unlimited_ = nullptr;
    ui::CheckBox* adjust_ = nullptr;
    ui::Button* accept_ = nullptr;
    ui::Button* withdraw_ = nullptr;
    ui::Label* feedback_ = nullptr;
    ui::Label* explanation_ = nullptr;
    // Revoked with each sheet, whose controls outlive it by a turn of the run loop.
    Lifetime lifetime_;
};

} // namespace sollerin
