#pragma once

#include "platform/ui/View.h"

#include <vector>

namespace sollerin {

// Graphs the preview's peak load over the last 15 seconds against one full frame interval.
class GPUTrend : public ui::View {
public:
    GPUTrend();

    // `target` is the tier's label, `reason` the title of the governor's reason.
    void refresh(const std::vector<int>& values, bool paused, const QString& target, const QString& reason);

protected:
    void draw(QPainter& painter) override;

private:
    std::optional<int> newest() const;
    void drawSeries(QPainter& painter, const QRectF& plot) const;

    std::vector<int> series_;
};

} // namespace sollerin
