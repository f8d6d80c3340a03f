#pragma once

#include "Sollerin/common/Reply.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/Forward.h"

#include <memory>

class QWidget;

namespace sollerin {

class Defaults;

// The default length of a realtime session, what a session costs, and the sheet for both. Every estimate in the
// application comes from here. Main thread.
class LiveBudget {
public:
    static constexpr int defaultDuration = 3'600;
    static constexpr int minDuration = 15;
    static constexpr int maxDuration = 7'200;

    explicit LiveBudget(Defaults& defaults);
    ~LiveBudget();

    // Called after "Monthly access…" has closed the sheet. Without it the sheet has no such button.
    std::function<void()> openAllowance;

    int defaultSeconds() const;
    Reply status() const { return quote(Json::object()); }
    Reply quote(const Json& request) const;
    Reply configure(const Json& request);

    static QString estimateLabel(double seconds);
    static QString durationLabel(int seconds);

    // Does nothing while the window has a sheet.
    void open(QWidget* window);

private:
    void makeSheet();
    void addFigures();
    void addDurationControls();
    ui::TextField* addField(const QString& name, double x);
    std::optional<int> currentDuration() const;
    void select(int seconds);
    void refresh();
    void commit();
    void reviewMonthly();

    Defaults& defaults_;
    std::unique_ptr<ui::Window> sheet_;
    ui::Button* monthly_ = nullptr;
    ui::Button* save_ = nullptr;
    ui::Segmented* choices_ = nullptr;
    ui::TextField* minutes_ = nullptr;
    ui::TextField* seconds_ = nullptr;
    ui::Label* amount_ = nullptr;
    ui::Label* interval_ = nullptr;
    ui::Label* saved_ = nullptr;
    ui::Label* hint_ = nullptr;
    Lifetime lifetime_;
};

} // namespace sollerin
