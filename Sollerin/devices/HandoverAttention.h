#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace sollerin {

class SystemWatch;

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

    // How long the window asks for the user when nothing withdraws it sooner.
    static constexpr std::chrono::milliseconds standardAlertLife{3000};

    explicit HandoverAttention(std::chrono::milliseconds alertLife = standardAlertLife);
    ~HandoverAttention();
    HandoverAttention(const HandoverAttention&) = delete;
    HandoverAttention& operator=(const HandoverAttention&) = delete;

    // An empty identifier is the same as `clear`.
    void show(QWidget* button, const QString& requestID);
    void clear();
    const State& state() const { return state_; }
    // Reduced motion withdraws the window alert; the ring follows the setting by itself. The watch of the desktop's
    // setting calls it while a request shows.
    void reduceMotionChanged(bool reduce);

    // The badge is shared by every instance and by the update notice.
    static void setUpdateAvailable(bool available);
    static bool badgeShown();
    static inline std::function<void()> badgeChanged;

private:
    void cancelAlert();

    const std::chrono::milliseconds alertLife_;
    State state_;
    // This instance's outstanding window alert.
    std::optional<int> token_;
    std::unique_ptr<SystemWatch> observer_;
    QPointer<QWidget> ring_;
};

} // namespace sollerin
