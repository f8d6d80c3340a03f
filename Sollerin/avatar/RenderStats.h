#pragma once

#include "platform/ui/View.h"

#include <array>
#include <map>
#include <optional>

namespace sollerin {

// Shows the preview's size and rate, and where the time of the last spoken turn went.
class RenderStats : public ui::View {
public:
    // Milliseconds by key: "voiceInMs", "pauseMs", "asrMs", "chatMs", "voiceMs", "reviewMs".
    using Timing = std::map<QString, int>;

    RenderStats();

    // A plausible measured rate, to one decimal.
    static std::optional<double> rate(std::optional<double> measured);
    static QString timing(std::optional<int> milliseconds);

    void refresh(std::optional<int> height, int targetFPS, std::optional<double> measured, const Timing& timing);

protected:
    void draw(QPainter& painter) override;

private:
    QString quality_ = "—";
    QString rate_ = "—";
    QString target_ = "—";
    std::array<QString, 6> labels_;
};

} // namespace sollerin
