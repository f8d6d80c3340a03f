/*
 * Draws the status badge, with the assistant panel under it, into a corner of a video frame and
 * reports where it went. drawBadge lays the whole block out in its own units, asks place for a
 * corner and a width, and then scales the painter so that the block fills that area. When the
 * frame's pixels are given, place lets freeWidth narrow the block or refuse a corner whose
 * background is busy. Only the standard captions outlive a call, in a cache behind a mutex.
 */
#include "Sollerin/video/Overlays.h"
#include "Sollerin/video/Panel.h"
#include "webcam_shared/Webcam.h"

#include <map>
#include <mutex>
#include <numbers>

namespace sollerin {
namespace {

using enum AvatarBadgeCorner;

constexpr int margin = 28;
constexpr int bottomMargin = 96;
constexpr int maxBottomWidth = 184;
constexpr int minNarrowedWidth = 152;
constexpr double panelGap = 8;
constexpr double radius = 17;
const QPen border(QColor::fromRgbF(0.66F, 0.82F, 0.83F, 0.75F), 1.5);

struct StandardBadge {
    BadgeText text;
    TextLine icon;
};

// Lays a badge out on first use and keeps it. The reference stays valid after the lock is
// released, because a std::map does not move its entries when others are added, and none is erased
// or changed here.
const StandardBadge& standardBadge(AvatarSignalBadge badge)
{
    static std::mutex mutex;
    static std::map<AvatarSignalBadge, StandardBadge> badges;
    const std::lock_guard lock(mutex);
    if (!badges.contains(badge)) {
        const SignalBadgeInfo& info = badgeInfo(badge);
        badges.emplace(badge, StandardBadge{BadgeText(info.caption), {info.icon, 28, TextLine::Face::emoji}});
    }
    return badges.at(badge);
}

// The badge box with the assistant panel below it, in its own units, before it is scaled to the width it gets.
class Block {
public:
    explicit Block(const Overlays& overlays)
        : badge_(*overlays.badge)
        , text_(&standardBadge(badge_).text)
    {
        // A caption from the overlays replaces the standard one, but for a badge that reports on
        // the chat only the exact French caption from its table is accepted. Other wording falls
        // back to the standard text.
        if (overlays.text && (!isChatObservation(badge_) || overlays.text->caption == badgeInfo(badge_).french))
            text_ = &*overlays.text;
        if (const auto& details = overlays.details) {
            flag_ = details->flag ? &*details->flag : nullptr;
            footer_ = details->footer ? &*details->footer : nullptr;
            assistant_ = details->agentLabel && badge_ != AvatarSignalBadge::disconnected ? &*details : nullptr;
        }
        // A flag takes 30 units more than the plain margins, and the narrower layout makes up for
        // it: 228 + 109 and 258 + 79 both come to 337.
        if (flag_ && text_->narrow)
            text_ = text_->narrow.get();
        if (badge_ == AvatarSignalBadge::thinking && overlays.spinner && std::isfinite(*overlays.spinner))
            spinner_ = overlays.spinner;

        const double width = std::max(
            {text_->width + (flag_ ? 109 : 79), assistant_ ? assistant_->width : 0, footer_ ? footer_->width : 0});
        box_ = QRectF(0, 0, width, 56 + 30 * (static_cast<double>(text_->lines.size()) - 1) + footerHeight());
        if (assistant_)
            panel_ = QRectF(0, box_.bottom() + panelGap, width,
                            48 + 24 * (static_cast<double>(assistant_->lines.size()) - 1));
    }

    bool isEmpty() const { return text_->lines.empty(); }
    // Without an assistant, panel_ is a null rectangle, which united ignores, so the size is that
    // of the box alone.
    QSizeF size() const { return box_.united(panel_).size(); }

    void draw(QPainter& painter) const
    {
        drawBox(painter);
        if (assistant_)
            drawAssistant(painter);
    }

private:
    double footerHeight() const { return footer_ ? footer_->height : 0; }

    void drawBox(QPainter& painter) const
    {
        painter.save();
        drawPanel(painter, box_, radius, QColor::fromRgbF(0.045F, 0.105F, 0.15F, 0.95F), border);
        painter.setClipRect(box_.adjusted(4, 4, -4, -4), Qt::IntersectClip);

        const double middle = (box_.height() - footerHeight()) / 2;
        const TextLine& icon = standardBadge(badge_).icon;
        icon.draw(painter, {30 - icon.width() / 2, middle + 9});
        if (spinner_)
            drawSpinner(painter, {30, middle});
        drawLines(painter, text_->lines, {58, 36}, 30);
        if (flag_)
            flag_->draw(painter, {box_.width() - 39, middle + 7});
        if (footer_)
            footer_->draw(painter, box_);
        painter.restore();
    }

    // Qt measures arcs counterclockwise in sixteenths of a degree, so the minus sign turns the
    // spinner clockwise. Only the fraction of a turn counts: 2.25 starts the arc at -1440, a
    // quarter turn. The arc spans 4.4 radians, about 252 degrees.
    void drawSpinner(QPainter& painter, const QPointF& centre) const
    {
        constexpr double sixteenthsPerTurn = 360 * 16;
        constexpr double sweep = 4.4 / (2 * std::numbers::pi);
        painter.setPen(QPen(QColor::fromRgbF(0.64F, 0.94F, 0.9F), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(centre - QPointF(20, 20), QSizeF(40, 40)),
                        qRound(-std::fmod(*spinner_, 1) * sixteenthsPerTurn), qRound(sweep * sixteenthsPerTurn));
    }

    void drawAssistant(QPainter& painter) const
    {
        painter.save();
        drawPanel(painter, panel_, radius, QColor::fromRgbF(0.11F, 0.19F, 0.23F, 0.96F), border);
        painter.setClipRect(panel_.adjusted(4, 4, -4, -4), Qt::IntersectClip);
        double textColumn = 20;
        if (const auto& icon = assistant_->clientIcon) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(panel_.left() + 9, panel_.center().y() - 22, 44, 44), *icon);
            textColumn = 58;
        }
        drawLines(painter, assistant_->lines, panel_.topLeft() + QPointF(textColumn, 31), 24);
        painter.restore();
    }

    static void drawLines(QPainter& painter, const std::vector<TextLine>& lines, QPointF baseline, double leading)
    {
        for (const TextLine& line : lines) {
            line.draw(painter, baseline);
            baseline.ry() += leading;
        }
    }

    AvatarSignalBadge badge_;
    // This and the pointers below refer into the Overlays given to the constructor or into the
    // cache, so a block must not outlive those Overlays.
    const BadgeText* text_;
    const TextLine* flag_ = nullptr;
    const VersionFooter* footer_ = nullptr;
    const BadgeDetails* assistant_ = nullptr;
    std::optional<double> spinner_;
    QRectF box_;
    QRectF panel_;
};

bool isLeft(AvatarBadgeCorner corner)
{
    return corner == middleLeft || corner == bottomLeft;
}
bool isBottom(AvatarBadgeCorner corner)
{
    return corner == bottomLeft || corner == bottomRight;
}

// The height follows from the width at the block's own proportions, so natural must be wider than
// 0. Only the top right corner moves down for a notice.
QRectF areaOf(const BadgePlacement& placement, const QSizeF& natural, double noticeHeight)
{
    const double height = natural.height() * placement.width / natural.width();
    const double left = isLeft(placement.corner) ? margin : Webcam::width - margin - placement.width;
    const double top = isBottom(placement.corner)       ? Webcam::height - bottomMargin - height
                       : placement.corner == middleLeft ? (Webcam::height - height) / 2
                                                        : margin + noticeHeight;
    return {left, top, static_cast<double>(placement.width), height};
}

// Compares the first three bytes of two pixels. One large step is enough, and so are small ones
// together: differences of 12, 11 and 10 add up to 33 and count, while 22, 5 and 5 make 32 and do
// not.
bool differs(const uchar* one, const uchar* other)
{
    int sum = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const int difference = std::abs(one[channel] - other[channel]);
        if (difference > 22)
            return true;
        sum += difference;
    }
    return sum >= 33;
}

// How wide the block may be and still lie on plain background; 0 when that is too narrow to read.
int freeWidth(QByteArrayView frame, AvatarBadgeCorner corner, const QRectF& area)
{
    if (frame.size() != Webcam::bytes)
        return 0;
    const int inward = isLeft(corner) ? 1 : -1;
    const int edge = isLeft(corner) ? margin : Webcam::width - margin - 1;
    const int endRow = std::min(Webcam::height, static_cast<int>(std::ceil(area.bottom())) + 8);

    int width = static_cast<int>(area.width());
    for (int row = std::max(0, static_cast<int>(area.top()) - 8); row < endRow; row += 3) {
        const auto* pixels = reinterpret_cast<const uchar*>(frame.data()) + row * Webcam::stride;
        // Each pixel is compared with the one 8 columns nearer the frame's side. The search starts
        // 8 before the block and ends 12 past it, to find detail that would crowd it. Once width
        // has shrunk, later rows are searched only that far.
        for (int offset = -8; offset <= width + 12; offset += 3) {
            const int column = edge + inward * offset;
            if (!differs(pixels + 4 * column, pixels + 4 * (column - 8 * inward)))
                continue;
            if (offset - 16 < minNarrowedWidth)
                return 0;
            // The change lies beyond offset - 8, so ending at offset - 16 keeps a gap of at least
            // 8 pixels. A difference at offset 190 gives 174, rounded down to 168. The minimum is
            // a multiple of 8, so rounding cannot go below it.
            width = (offset - 16) / 8 * 8;
            break;
        }
    }
    return width;
}

// Starts from the placement in the overlays, if there is one, so the badge stays in its corner
// while there is room. That placement's width also limits the other corners, which are tried in
// the order listed. Without a frame no background is checked.
BadgePlacement place(const Overlays& overlays, const QSizeF& natural, double noticeHeight,
                     std::optional<QByteArrayView> frame)
{
    const BadgePlacement start = overlays.placement.value_or(BadgePlacement{overlays.corner, maxBadgeWidth});
    std::vector candidates{middleLeft, topRight, bottomRight, bottomLeft};
    std::erase(candidates, start.corner);
    candidates.insert(candidates.begin(), start.corner);

    for (const AvatarBadgeCorner corner : candidates) {
        // The natural width is one of the limits, so the block is never enlarged.
        BadgePlacement placement{
            corner, std::min({start.width, isBottom(corner) ? maxBottomWidth : maxBadgeWidth,
                              std::max(overlays.maxWidth, minBadgeWidth), static_cast<int>(natural.width())})};
        if (frame && placement.width >= 1)
            placement.width = freeWidth(*frame, corner, areaOf(placement, natural, noticeHeight));
        if (placement.width >= 1)
            return placement;
    }
    return {overlays.corner, 0};
}

} // namespace

std::optional<BadgePlacement> drawBadge(QPainter& painter, const Overlays& overlays,
                                        std::optional<QByteArrayView> frame)
{
    if (!overlays.badge)
        return std::nullopt;
    const Block block(overlays);
    if (block.isEmpty())
        return std::nullopt;

    const double noticeHeight = overlays.notice ? overlays.notice->box.height() + 10 : 0;
    const BadgePlacement placement = place(overlays, block.size(), noticeHeight, frame);
    if (placement.width > 0) {
        const double scale = placement.width / block.size().width();
        painter.save();
        // The move comes before the scaling, so it counts in frame pixels, while the block's own
        // drawing counts in its units.
        painter.translate(areaOf(placement, block.size(), noticeHeight).topLeft());
        painter.scale(scale, scale);
        block.draw(painter);
        painter.restore();
    }
    return placement;
}

} // namespace sollerin
