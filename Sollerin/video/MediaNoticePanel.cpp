/*
 * Lays out and paints the notice that tells viewers which recording or live audio is in use.
 * `create` turns the mode into one or two rows, picks a font size at which they fit, and fixes the
 * box; `draw` then only places icons and labels from those stored measures. An unknown mode yields
 * no panel, and a language other than "fr" gets English.
 */
#include "Sollerin/video/MediaNoticePanel.h"

#include "Sollerin/video/Panel.h"

#include <QPainterPath>

namespace sollerin {
namespace {

constexpr double maxWidth = 272;
constexpr int smallestFontSize = 14;
const QColor liveColor = QColor::fromRgbF(0.36F, 0.94F, 0.85F);

QStringList rowsOf(const QString& mode, const QString& language)
{
    const bool french = language == "fr";
    const QString recording = french ? "Enregistrement" : "Recording";
    const QString live = french ? "Audio en direct · OpenAI" : "Live audio · OpenAI";
    if (mode == "recording")
        return {recording};
    if (mode == "liveAudio")
        return {live};
    if (mode == "localAudio")
        return {french ? "Audio local" : "Local audio"};
    if (mode == "recordingAndLive")
        return {recording, live};
    return {};
}

void drawRecordingDot(QPainter& painter)
{
    drawPanel(painter, {-9, -9, 18, 18}, 9, QColor::fromRgbF(1, 0.23F, 0.24F));
}

// Drawn around the origin, like the dot, so `draw` can move and scale either icon to its row.
void drawMicrophone(QPainter& painter)
{
    drawPanel(painter, {-4.6, -12, 9.2, 15}, 4.6, liveColor);
    QPainterPath stand({-8.5, -2});
    // Qt's angles run counter-clockwise, so this half circle goes from the left through the bottom
    // to the right, forming the cradle under the capsule.
    stand.arcTo({-8.5, -8.5, 17, 17}, 180, 180);
    stand.lineTo(8.5, -2);
    stand.addPolygon(QList<QPointF>{{0, 9}, {0, 13}});
    stand.addPolygon(QList<QPointF>{{-5, 13}, {5, 13}});
    painter.strokePath(stand, QPen(liveColor, 2.4, Qt::SolidLine, Qt::RoundCap));
}

} // namespace

std::optional<MediaNoticePanel> MediaNoticePanel::create(const QString& mode, const QString& style,
                                                         const QString& language)
{
    const QStringList rows = rowsOf(mode, language);
    if (rows.isEmpty())
        return std::nullopt;

    const bool compact = style == "compact";
    const double extraWidth = compact ? 53 : 65;
    std::vector<TextLine> labels;
    int size = compact ? 18 : 23;
    // The size falls by one only while the text is too wide. At 14 the second test fails and the
    // labels of size 14 stay, even if they are still too wide; `draw` squeezes those.
    do {
        labels.clear();
        for (const QString& row : rows)
            labels.emplace_back(row, size, TextLine::Face::bold);
    } while (extraWidth + widest(labels) > maxWidth && --size >= smallestFontSize);

    const double rowHeight = compact ? 30 : 38;
    const double width = std::min(extraWidth + widest(labels), maxWidth);
    // Two rows give 2 * 38 + 14 = 90, or 2 * 30 + 10 = 70 when compact.
    const double height = rowHeight * static_cast<double>(rows.size()) + (compact ? 10 : 14);
    // The right edge stays at 1252 and the box grows to the left: a width of 200 starts at 1052.
    return MediaNoticePanel{
        {1252 - width, 28, width, height}, mode.startsWith("recording"), labels, rowHeight, compact};
}

QString MediaNoticePanel::caption() const
{
    QStringList rows;
    for (const TextLine& label : labels)
        rows.append(label.text());
    return rows.join(", ");
}

void MediaNoticePanel::draw(QPainter& painter) const
{
    painter.save();
    drawPanel(painter, box, 15, QColor::fromRgbF(0.035F, 0.1F, 0.14F, 0.97F),
              QPen(recording ? QColor::fromRgbF(1, 0.4F, 0.4F) : liveColor, 1.6));
    painter.setClipRect(box.adjusted(2, 2, -2, -2), Qt::IntersectClip);

    const double textStart = box.left() + (compact ? 38 : 47);
    // The middle of the first row. Two rows of 38 lie 19 above and 19 below the centre of the box.
    double middle = box.center().y() - static_cast<double>(labels.size() - 1) * rowHeight / 2;
    // The rows are told apart by address: the first one of a recording gets the dot, and `rowsOf`
    // puts the recording first.
    for (const TextLine& label : labels) {
        painter.save();
        painter.translate(box.left() + (compact ? 20 : 25), middle);
        if (compact)
            painter.scale(0.8, 0.8);
        (recording && &label == &labels.front() ? drawRecordingDot : drawMicrophone)(painter);
        painter.restore();
        // The full-size layout uses 47 + 9 of the 65 reserved in `create`, so a label is short of
        // room only when the width was capped. At 272 it has 216.
        label.drawSqueezed(painter, {textStart, middle + label.baselineBelowMiddle()}, box.right() - textStart - 9);
        middle += rowHeight;
    }
    painter.restore();
}

} // namespace sollerin
