/*
 * Draws recent frame times, as percentages of the target frame interval, in a small chart with a
 * spoken description. refresh stores a cleaned series, rewrites the text and asks for a repaint;
 * draw later lays out the header and plot from that series alone. Unusable readings stay in the
 * series as gaps, so the other points keep their place in time.
 */
#include "Sollerin/avatar/GPUTrend.h"

#include "Sollerin/avatar/PreviewFrameTrend.h"
#include "platform/ui/AccessibleRole.h"
#include "platform/ui/Drawing.h"

#include <QPainter>

namespace sollerin {
namespace {

constexpr int capacity = PreviewFrameTrend::capacity;
constexpr int deadlinePercent = 100;
constexpr int noReading = -1;

QColor colorOf(int percent)
{
    // Reaching the deadline counts as late: 99 is green and 100 is red.
    return percent < deadlinePercent ? QColor::fromRgbF(0.02, 0.52, 0.27) : QColor::fromRgbF(0.81, 0.15, 0.19);
}

void drawDot(QPainter& painter, QPointF centre, double radius, const QColor& color, const QPen& ring = Qt::NoPen)
{
    painter.setPen(ring);
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
}

void drawSegment(QPainter& painter, QPointF from, QPointF to, const QRectF& plot, const QColor& color)
{
    // The gradient spans the whole plot, not one segment, so neighbouring areas have the same
    // strength at the same height.
    QLinearGradient shade(plot.bottomLeft(), plot.topLeft());
    shade.setStops({{0, ui::withAlpha(color, 0.03)}, {1, ui::withAlpha(color, 0.32)}});
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    // Smoothed edges would show as seams between neighbouring areas.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawPolygon(QPolygonF({from, to, {to.x(), plot.bottom()}, {from.x(), plot.bottom()}}));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from, to);
}

} // namespace

GPUTrend::GPUTrend()
{
    ui::setAccessibleRole(this, QAccessible::Graphic);
    setAccessibleName("GPU Usage");
}

void GPUTrend::refresh(const std::vector<int>& values, bool paused, const QString& target, const QString& reason)
{
    // Keeps the latest values up to the capacity. A paused preview takes an empty range, which
    // clears the chart.
    series_.assign(values.end() - (paused ? 0 : std::min<int>(values.size(), capacity)), values.end());
    // Values outside 0 to 200 become gaps, so one wild reading cannot flatten the scale.
    std::ranges::replace_if(
        series_, [](int value) { return value < 0 || value > 200; }, noReading);

    QString state = paused ? "Preview paused" : "Waiting for frames";
    if (const auto percent = newest()) {
        state = *percent < deadlinePercent ? "Frame on time" : "Frame deadline reached";
        state += " · " + QString::number(*percent) + "% of the target frame interval";
    }
    state +=
        ". Peak preview rendering time per half second over the last 15 seconds. The line marks one full frame interval. Target " +
        target + ", " + reason + ". This measures the avatar preview only.";
    setToolTip(state);
    setAccessibleDescription(state);
    update();
}

std::optional<int> GPUTrend::newest() const
{
    // The search runs backwards past gaps, so the result may be older than the last slot.
    const auto found = std::find_if(series_.rbegin(), series_.rend(), [](int value) { return value != noReading; });
    return found == series_.rend() ? std::nullopt : std::optional(*found);
}

void GPUTrend::draw(QPainter& painter)
{
    const QRectF area = bounds();
    if (area.width() < 260 || area.height() <= 44)
        return;
    // A tall area has its header above the plot; a low one has it on the left, hence the wider
    // inset of 154.
    const bool tall = area.height() >= 92;
    const double header = tall ? 20 : area.height() / 2;

    ui::fillRounded(painter, area, 12, Qt::white);
    if (const auto percent = newest())
        drawDot(painter, {20, header}, 5, colorOf(*percent));
    ui::drawText(painter, "GPU Usage", {33, header + 6}, ui::font(16, ui::Weight::semibold),
                 QColor::fromRgbF(0.07, 0.19, 0.23));

    const QRectF plot = area.adjusted(tall ? 16 : 154, tall ? 39 : 10, -17, -11);
    // The margin keeps dots on the plot's edge whole. The clip is set after the header, which lies
    // outside it.
    painter.setClipRect(plot.adjusted(-5, -4, 5, 4));
    drawSeries(painter, plot);
}

void GPUTrend::drawSeries(QPainter& painter, const QRectF& plot) const
{
    // The scale never falls below 135, so the deadline line stays inside the plot. It sits at
    // about 74% of the height, or at half when the peak is 200.
    const double scale = std::max(series_.empty() ? 0 : std::ranges::max(series_), 135);
    const auto level = [&](int percent) { return plot.bottom() - percent / scale * plot.height(); };

    QPen deadline(QColor::fromRgbF(0.27, 0.39, 0.43, 0.38), 1, Qt::CustomDashLine, Qt::FlatCap);
    deadline.setDashPattern({3, 4});
    painter.setPen(deadline);
    painter.drawLine(QLineF(plot.left(), level(deadlinePercent), plot.right(), level(deadlinePercent)));

    QPointF last;
    for (std::size_t index = 0; index < series_.size(); ++index) {
        const int percent = series_[index];
        if (percent == noReading)
            continue;
        // The last slot lies on the right edge and a short series grows leftwards from there. With
        // three values, index 0 is two steps from the edge.
        const QPointF point(plot.right() - (series_.size() - 1 - index) * plot.width() / (capacity - 1),
                            level(percent));
        // Only direct neighbours are joined, so a gap breaks the line and last is already set
        // here.
        if (index > 0 && series_[index - 1] != noReading)
            drawSegment(painter, last, point, plot, colorOf(percent));
        drawDot(painter, point, percent < deadlinePercent ? 1.6 : 3, colorOf(percent));
        last = point;
    }
    // After the loop, last is the point of the same reading that newest finds.
    if (const auto percent = newest())
        drawDot(painter, last, 4.3, colorOf(*percent), QPen(Qt::white, 1.6));
}

} // namespace sollerin
