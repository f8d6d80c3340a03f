/*
 * Shows preview quality and the timings of a voice turn as a small panel. refresh() turns raw
 * readings into finished texts, gives the same texts to accessibility and the tooltip, and asks
 * for a repaint. draw() only lays those stored texts out, so it can run again at another size
 * without the readings. Missing readings and implausible rates or times become dashes along the
 * way.
 */
#include "Sollerin/avatar/RenderStats.h"

#include "platform/ui/AccessibleRole.h"
#include "platform/ui/Drawing.h"

#include <QPainter>

#include <cmath>

namespace sollerin {
namespace {

using ui::Weight;

// The order of rows is also the order of labels_ and of the grid, three to a line; labels_ has
// room for exactly six.
struct Row {
    const char* key;
    const char* title;
};
constexpr Row rows[] = {{"voiceInMs", "Voice in"}, {"pauseMs", "Pause"},      {"asrMs", "Recognition"},
                        {"chatMs", "Chat"},        {"voiceMs", "Voice prep"}, {"reviewMs", "Review"}};

} // namespace

RenderStats::RenderStats()
{
    labels_.fill(timing({}));
    ui::setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName("Preview quality and voice timing");
}

std::optional<double> RenderStats::rate(std::optional<double> measured)
{
    // An empty optional compares as less than 0, so it fails the first test and isn't
    // dereferenced; 29.97 becomes 30.0.
    return measured > 0 && measured <= 240 ? std::optional(std::round(*measured * 10) / 10) : std::nullopt;
}

QString RenderStats::timing(std::optional<int> milliseconds)
{
    if (!milliseconds || *milliseconds < 0 || *milliseconds > 300'000)
        return "—";
    if (*milliseconds < 1000)
        return QString::number(*milliseconds) + " ms";
    // Precision drops as the time grows: 1234 gives 1.23 s and 12345 gives 12.3 s.
    return QString::asprintf(*milliseconds < 10'000 ? "%.2f s" : "%.1f s", *milliseconds / 1000.0);
}

void RenderStats::refresh(std::optional<int> height, int targetFPS, std::optional<double> measured,
                          const Timing& timings)
{
    const auto fps = rate(measured);
    quality_ = height ? QString::number(*height) + "p" : "—";
    rate_ = fps ? QString::asprintf("%.1f fps", *fps) : "— fps";
    target_ = "Target " + QString::number(targetFPS);

    QStringList readings;
    for (std::size_t index = 0; const auto& row : rows) {
        const auto found = timings.find(row.key);
        // A key absent from the timings reads as a dash, so no value of an earlier turn stays on
        // show.
        labels_[index] = timing(found == timings.end() ? std::nullopt : std::optional(found->second));
        readings.append(QString(row.title) + " " + labels_[index++]);
    }
    setAccessibleDescription("Preview " + quality_ + ", measured " + rate_ + ", target " + QString::number(targetFPS) +
                             " fps. " + readings.join(", ") + ".");
    setToolTip(
        accessibleDescription() +
        " Preview frames exclude camera exports. Voice in estimates speech end to the first voiced playback frame on this Mac. Pause measures final silence. Recognition counts only the remaining wait. Chat measures the reply wait. Voice prep measures the first audio segment. Review measures manual confirmation. A dash means no reading.");
    update();
}

void RenderStats::draw(QPainter& painter)
{
    const QRectF area = bounds();
    // At the smallest size, 295 by 102, each of the two timing rows is 31 high; below that nothing
    // is drawn.
    if (area.width() < 295 || area.height() < 102)
        return;
    const auto ink = QColor::fromRgbF(0.07, 0.19, 0.23);
    const auto teal = QColor::fromRgbF(0, 0.4, 0.36);
    const auto mute = QColor::fromRgbF(0.25, 0.37, 0.41);
    const auto divider = QColor::fromRgbF(0.86, 0.91, 0.90);
    const double columnWidth = (area.width() - 8) / 3;
    const double rowHeight = (area.height() - 40) / 2;
    const auto centred = [&](const QString& text, int column, double y, const QFont& font, const QColor& color) {
        // y is the middle of the text, since the box reaches 14 to either side of it.
        const QRectF box(4 + column * columnWidth, y - 14, columnWidth, 28);
        ui::drawTextBox(painter, text, box, font, color, {.alignment = Qt::AlignCenter, .wraps = false});
    };

    ui::fillRounded(painter, area, 12, Qt::white);
    centred(quality_, 0, 18, ui::digitFont(17, Weight::bold), ink);
    centred(rate_, 1, 18, ui::digitFont(16, Weight::bold), teal);
    // Sits 8 inside the third column on both sides, and its middle at 18 matches the text line.
    ui::fillRounded(painter, {2 * columnWidth + 12, 7, columnWidth - 16, 22}, 11, ui::withAlpha(teal, 0.08));
    centred(target_, 2, 18, ui::digitFont(12, Weight::semibold), teal);

    painter.fillRect(QRectF(13, 35, area.width() - 26, 1), divider);
    for (const int column : {1, 2})
        painter.fillRect(QRectF(4 + column * columnWidth, 44, 1, area.height() - 54), divider);
    for (int index = 0; index < std::ssize(rows); ++index) {
        // Index 4, Voice prep, lands in the second row and middle column.
        const double top = 37 + rowHeight * (index / 3);
        centred(rows[index].title, index % 3, top + 0.28 * rowHeight, ui::digitFont(11, Weight::medium), mute);
        centred(labels_[index], index % 3, top + 0.7 * rowHeight, ui::digitFont(13, Weight::semibold),
                index == 0 ? teal : ink);
    }
}

} // namespace sollerin
