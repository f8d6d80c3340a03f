#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace sollerin {

// Draws the eye to the button that answers a pending request: a pulsing ring on it, a badge on the application's
// icons, and one alert of its window while another application is in front. One for each window; main thread.
class HandoverAttention {
public:
    struct State {
        // Whether this request is new enough to be worth an alert.
        bool begin(const QString& id);
        void end() { pending.reset(); }

        std::optional<QString> pending;
        std::optional<QString> lastShown;
    };

    HandoverAttention() = default;
    ~HandoverAttention() { clear(); }
    HandoverAttention(const HandoverAttention&) = delete;
    HandoverAttention& operator=(const HandoverAttention&) = delete;

    // An empty identifier is the same as `clear`.
    void show(QWidget* button, const QString& requestID);
    void clear();
    const State& state() const { return state_; }

    // The badge is shared by every instance and by the update notice.
    static void setUpdateAvailable(bool available);
    static bool badgeShown();
    static inline std::function<void()> badgeChanged;

private:
    State state_;
    QPointer<QWidget> ring_;
};

} // namespace sollerin
