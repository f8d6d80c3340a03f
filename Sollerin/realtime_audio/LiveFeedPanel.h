#pragma once

#include "Sollerin/devices/HandoverAttention.h"
#include "Sollerin/realtime/LivePlan.h"
#include "platform/ui/Forward.h"

namespace sollerin {

// The private card of a realtime session, laid over the main window: the user's review of a request, the running
// session with its stop buttons, and why a session failed. The user's decisions leave it only through its callbacks.
// The window must outlive it. Main thread.
class LiveFeedPanel {
public:
    struct TimePlan {
        int total = 0;
        int ceiling = 0;
    };

    struct Session {
        QString text;
        // A window is being shared, replies are being spoken, the assistant is linked.
        bool screen = false;
        bool speak = false;
        bool assistant = false;
        LivePlan::Activity activity = LivePlan::Activity::off;
        // A question is waiting for the assistant's answer.
        bool awaiting = false;
        std::optional<TimePlan> timePlan = {};
    };

    struct Identity {
        QString name;
        QString voice;
        std::optional<QString> progress;
        QString readiness;
        bool rename = false;
    };

    struct Setup {
        bool virtualRoute = false;
        // "open", "muted" or anything else.
        QString mic;
        QString reason;
        std::optional<int> count;
    };

    struct Failure {
        QString detail;
        QString code = "unknown";
        QString parameter = "unknown";
        bool paid = false;
    };

    explicit LiveFeedPanel(ui::Window* window);
    ~LiveFeedPanel();

    // At most once for each review, with the typed key; that is empty when none was asked for.
    std::function<void(const QString& key)> approved;
    // "stop", "stop_screen", "revoke_paid", "withdraw_chat" or "mute".
    std::function<void(const QString& word)> command;
    std::function<void()> onReveal;

    // Opens a review; without a plan it is about the stored key.
    void show(LiveMode mode, const std::optional<LivePlan>& plan, const QString& client, const QString& name);
    // False when no review is waiting.
    bool focusReview();
    void showRemaining(std::optional<int> seconds, LiveMode mode, bool waitingForMic);

    void update(const Session& session);
    void identity(const Identity& identity);
    void setupStatus(const Setup& setup);
    // The form for a paid session that the assistant started, which lasts until `show` or `hide`.
    void delegatedSession(const QString& name);
    void showFailure(const Failure& failure);
    void hide();

    bool reviewing() const { return reviewing_; }
    bool hasNotice() const { return showingFailure_; }

private:
    enum class Layout { review, compact };

    void buildSpine();
    void buildControls();
    void mount(Layout layout);
    void showCompact();
    void setDetail(const QString& text, const std::optional<TimePlan>& timePlan = {});
    void setDelegated(bool delegated);
    void reveal();
    void grant();

    ui::Window* const window_;
    // Set while the card is mounted.
    std::optional<QString> originalTitle_;
    QPointer<ui::View> card_;

    ui::View* spine_ = nullptr;
    ui::Label* heading_ = nullptr;
    ui::Label* sub_ = nullptr;
    ui::Label* timer_ = nullptr;

    ui::Label* kind_ = nullptr;
    ui::Label* title_ = nullptr;
    ui::Label* summary_ = nullptr;
    ui::Label* detail_ = nullptr;
    ui::Label* planned_ = nullptr;
    ui::TextField* key_ = nullptr;
    ui::Button* accept_ = nullptr;
    ui::Button* stop_ = nullptr;
    ui::Button* cut_ = nullptr;
    ui::Button* stopScreen_ = nullptr;
    ui::Button* unlink_ = nullptr;

    HandoverAttention attention_;
    Layout layout_ = Layout::compact;
    bool reviewing_ = false;
    bool showingFailure_ = false;
    bool delegated_ = false;
};

} // namespace sollerin
