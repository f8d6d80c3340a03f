/*
 * Renders overlays onto plain test pictures through `AvatarFeed::pixels` and judges the result by
 * counting and comparing pixels. One `OverlayCheck` holds two reference frames, one without
 * options and one with a long name, and the checks compare new frames with them. `compose` also
 * fills `measured_`, which describes only the latest frame, so a check must read it before it
 * composes another. The checks run in the table's order and stop at the first failure.
 */
#include "Sollerin/video/OverlayCheck.h"

#include "Sollerin/video/AvatarFeed.h"
#include "webcam_shared/Webcam.h"

#include <QPainter>
#include <QSet>

namespace sollerin {
namespace {

using enum AvatarBadgeCorner;
using enum AvatarSignalBadge;

// Pixels from the top left; the end is not included.
struct Range {
    int begin;
    int end;
};

constexpr Range badgeColumns{26, 270};

// The rows in which a corner's badge may draw. The bands are all 266 rows tall; the middle one is
// centred on row 360, as (227 + 493) / 2 = 360, and both bottom corners share the last.
Range bandOf(AvatarBadgeCorner corner)
{
    return corner == middleLeft ? Range{227, 493} : corner == topRight ? Range{26, 292} : Range{360, 626};
}

bool isLeft(AvatarBadgeCorner corner)
{
    return corner == middleLeft || corner == bottomLeft;
}

QRgb pixelAt(const AvatarFrame& frame, int x, int y)
{
    // The bytes B, G, R, A read as one little-endian word give the 0xAARRGGBB that `qRed` and its
    // siblings expect. There is no bounds check, so the frame must have its full size.
    return reinterpret_cast<const QRgb*>(frame.constData())[y * Webcam::width + x];
}
int brightest(QRgb pixel)
{
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
}
int darkest(QRgb pixel)
{
    return std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
}

int countPixels(const AvatarFrame& frame, Range columns, Range rows, bool (*matches)(QRgb))
{
    int count = 0;
    for (int y = rows.begin; y < rows.end; ++y) {
        for (int x = columns.begin; x < columns.end; ++x)
            count += matches(pixelAt(frame, x, y));
    }
    return count;
}

// Compares the frames byte for byte except in the given rectangle. A frame of the wrong size, such
// as the empty one that `compose` gives on failure, counts as changed and is not read.
bool unchangedOutside(const AvatarFrame& one, const AvatarFrame& other, Range columns, Range rows)
{
    if (one.size() != Webcam::bytes || other.size() != Webcam::bytes)
        return false;
    for (int y = 0; y < Webcam::height; ++y) {
        const auto same = [&](int begin, int end) {
            const qsizetype offset = y * Webcam::stride + 4 * begin;
            return std::memcmp(one.constData() + offset, other.constData() + offset,
                               4 * static_cast<std::size_t>(end - begin)) == 0;
        };
        // A row that crosses the rectangle is compared in two pieces: with columns 26 to 270,
        // pixels 0–25 and 270–1279 must match.
        const bool mayDiffer = y >= rows.begin && y < rows.end;
        if (!(mayDiffer ? same(0, columns.begin) && same(columns.end, Webcam::width) : same(0, Webcam::width)))
            return false;
    }
    return true;
}

// Whether the corner's band shows `count` dark pills of that width on the red picture, each with legible text.
bool checkRows(const AvatarFrame& frame, AvatarBadgeCorner corner, int width, int count)
{
    if (frame.size() != Webcam::bytes)
        return false;
    // Badges keep 28 pixels from the frame's side: on the right, a width of 160 starts at 1252 -
    // 160 = 1092 and ends at 1252.
    const int left = isLeft(corner) ? 28 : 1252 - width;
    // The red picture has a red value of 255, so a low one means that something dark covers it.
    // This holds on no darker background.
    const auto isPill = [&](int x, int y) { return qRed(pixelAt(frame, x, y)) < 105; };

    std::vector<Range> pills;
    std::optional<int> top;
    // Walks down one column near the pills' left edge, short of the text. A dark row opens a pill
    // and the next light row closes it; one still open at the band's end is not counted, so it
    // fails the check.
    for (int y = bandOf(corner).begin; y < bandOf(corner).end; ++y) {
        if (isPill(left + 4, y))
            top = top.value_or(y);
        else if (top)
            pills.push_back({*std::exchange(top, std::nullopt), y});
    }
    return std::ssize(pills) == count && std::ranges::all_of(pills, [&](Range rows) {
               const int middle = rows.begin + (rows.end - rows.begin) / 2;
               const int text = countPixels(frame, {left + 12, left + width - 10}, {rows.begin + 2, rows.end - 2},
                                            [](QRgb pixel) { return darkest(pixel) > 200; });
               // Tests two pixels inside and just outside both edges, which pins the width. For a
               // left pill of width 160, columns 30 and 185 must be dark and 26 and 189 must not.
               return rows.end - rows.begin >= 14 && isPill(left + 2, middle) && isPill(left + width - 3, middle) &&
                      !isPill(left - 2, middle) && !isPill(left + width + 1, middle) && text >= 36;
           });
}

QImage picture(const QColor& background, const QRect& subject = {}, const QColor& subjectColor = Qt::blue)
{
    QImage image(Webcam::width, Webcam::height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(background);
    // The default subject is an empty rectangle, which paints nothing. The temporary painter ends
    // with this statement, before the image is returned.
    QPainter(&image).fillRect(subject, subjectColor);
    return image;
}

QColor gray(float level)
{
    return QColor::fromRgbF(level, level, level);
}

class OverlayCheck {
public:
    bool legibleNames() { return legibleName(0) && legibleName(1); }

    // The test for emptiness matters: two failed compositions would be equal as well.
    bool repeatable() { return !baseline_.isEmpty() && baseline_ == compose({}); }

    // The widest name plate spans columns 28 to 28 + 324 + 34 = 386, so nothing beyond that may
    // change. A name with a line break must be refused.
    bool names()
    {
        const AvatarFrame orla = compose({.name = AvatarFeed::makeName("Orla")});
        const AvatarFrame cora = compose({.name = AvatarFeed::makeName("Cora")});
        return longName_ && orla != baseline_ && orla != cora && !AvatarFeed::makeName("Orla\nOther") &&
               std::ranges::all_of(std::array{orla, cora, named_}, [this](const AvatarFrame& frame) {
                   return unchangedOutside(frame, baseline_, {28, 386}, {120, 172});
               });
    }

    bool icons()
    {
        const QStringList expected = {"\U0001F7E2", "\U0001F9E0", "\U0001F442", "\u23F8\uFE0F", "\U0001F4AD",
                                      "\U0001F50A", "\u270B",     "\u26AA",     "\u23F8\uFE0F"};
        // The size is tested first, so that `first` stays within the list. The nine icons must
        // match in this order.
        return allSignalBadges().size() >= 38 &&
               std::ranges::equal(expected, allSignalBadges().first(expected.size()), {}, {}, &SignalBadgeInfo::icon);
    }

    bool detailRecords()
    {
        // A missing record passes too, so for a bad model label it does not matter whether the
        // label or the whole record is refused.
        const auto hasNoModel = [](const std::optional<BadgeDetails>& details) {
            return !details || !details->modelLabel;
        };
        const auto europe = BadgeDetails::create({"EU"});
        return full_ && full_->modelLabel == "Demo model" && hasNoModel(noModel_) && longest_ &&
               longest_->countryCode == "UN" && hasNoModel(french_) && hasNoModel(hiddenModel_) && europe &&
               europe->countryCode == "EU" && !BadgeDetails::create({"ZZ", "Unpaired", "Private"}) &&
               !BadgeDetails::create({"us", std::nullopt, "Orphan"}) &&
               hasNoModel(BadgeDetails::create({std::nullopt, "Codex", "Bad\nLabel"}));
    }

    // Without a badge, details must draw nothing. With the disconnected badge, the agent and the
    // model must make no difference to the picture, so a record with the country alone gives the
    // same frame.
    bool detailsNeedBadge()
    {
        return compose({.name = longName_, .details = full_}) == named_ &&
               compose({.badge = disconnected, .name = longName_, .details = full_}) ==
                   compose({.badge = disconnected, .name = longName_, .details = BadgeDetails::create({"US"})});
    }

    bool badgeWithDetails()
    {
        QSet<AvatarFrame> frames;
        for (const auto& details :
             {full_, noModel_, BadgeDetails::create({std::nullopt, "Codex"}), hiddenModel_, french_}) {
            const AvatarFrame frame = compose({.badge = preparing, .name = longName_, .details = details});
            if (!showsAtMiddleLeft(frame, 2, bandOf(middleLeft)))
                return false;
            frames.insert(frame);
        }
        // Equal frames are kept once, so five entries prove that the five records all look
        // different.
        return frames.size() == 5;
    }

    // Covers right-to-left text, accents, and long runs without a space. The covered length must
    // equal the caption's, which proves that the four lines at most left nothing out; the longest
    // details make the badge as crowded as possible.
    bool captions()
    {
        const QStringList captions = {"أُحضّر الردّ الآن", "Préparation de la réponse", QString("界").repeated(42),
                                      wide_.caption};
        return std::ranges::all_of(captions, [this](const QString& caption) {
            const BadgeText text(caption);
            return !text.lines.empty() && text.lines.size() <= 4 && coveredLength(text.lines) == caption.size() &&
                   showsAtMiddleLeft(
                       compose({.badge = preparing, .name = longName_, .text = text, .details = longest_}), 2,
                       bandOf(middleLeft));
        });
    }

    bool cornersAndWidths()
    {
        for (const AvatarBadgeCorner corner : badgeCornerWords.cases()) {
            for (const int maxWidth : {90, 240, 900}) {
                // The values are given by position, so they must follow the order of the members
                // of `Overlays`.
                const AvatarFrame frame = compose({preparing, longName_, corner, wide_, longest_, maxWidth});
                // The expected width is at least 160 and at most 184 at the bottom or 280
                // elsewhere. A `maxWidth` of 90 thus gives 160 in any corner, while 900 gives 184
                // or 280.
                const int width =
                    std::min(isOneOf(corner, bottomLeft, bottomRight) ? 184 : 280, std::max(maxWidth, 160));
                // Allows two pixels around the pill for its soft edge and border: a left one of
                // width 160 covers 28 to 188 and may touch 26 to 190.
                const Range columns = isLeft(corner) ? Range{26, width + 30} : Range{1250 - width, 1254};
                if (measured_.placement != BadgePlacement{corner, width} || !checkRows(frame, corner, width, 2) ||
                    !unchangedOutside(frame, named_, columns, bandOf(corner)))
                    return false;
            }
        }
        return true;
    }

    bool everyBadge()
    {
        QSet<std::size_t> hashes;
        for (const SignalBadgeInfo& info : allSignalBadges()) {
            const AvatarFrame frame = compose({.badge = info.badge, .name = longName_});
            if (info.icon.isEmpty() || info.caption.isEmpty() || !showsAtMiddleLeft(frame, 1, {275, 445}))
                return false;
            // Keeps a hash in place of the frame's megabytes. If two badges look alike, the set
            // ends up smaller than the list and the check fails.
            hashes.insert(qHash(frame));
        }
        return hashes.size() == std::ssize(allSignalBadges());
    }

    bool spinner()
    {
        const AvatarFrame start = compose({.badge = thinking, .spinner = 0});
        const AvatarFrame half = compose({.badge = thinking, .spinner = 0.5});
        // Half a turn may change only a small square around row 360, where the icon is. A badge
        // other than the thinking one, here listening, must ignore the spinner.
        return start != half && unchangedOutside(start, half, {33, 84}, {334, 386}) &&
               compose({.badge = listening, .spinner = 0.5}) == compose({.badge = listening});
    }

    // The subject starts at column 208, so the badge must stay at the middle left and shrink well
    // below the 280 it may have. Even at 170 it ends at 28 + 170 = 198, short of the subject.
    bool narrowSubject()
    {
        const QImage image = picture(Qt::red, {208, 0, 858, 720});
        return changesOnly(image, {.badge = preparing, .details = full_, .maxWidth = 280}, {26, 202},
                           bandOf(middleLeft)) &&
               measured_.placement->corner == middleLeft && measured_.placement->width >= 152 &&
               measured_.placement->width <= 170;
    }

    // The subject leaves 114 columns on either side. The badge is then left out, which is reported
    // as a placement of width 0 and not as a missing one.
    bool noRoom()
    {
        const QImage image = picture(Qt::red, {114, 0, 1052, 720});
        const AvatarFrame plain = compose({}, image);
        return compose({.badge = preparing, .details = full_}, image) == plain && measured_.placement &&
               measured_.placement->width == 0;
    }

    bool relocation()
    {
        // The subject covers the middle left band and differs from its background by only 0.06,
        // about 15 of 255 levels. The badge must still notice it and move to the top right.
        const QImage image = picture(gray(0.23F), {130, 190, 640, 340}, gray(0.29F));
        return changesOnly(image, {.badge = preparing, .details = full_}, {1010, 1255}, {25, 291}) &&
               measured_.placement->corner == topRight && measured_.placement->width >= 1;
    }

    bool frameFormat()
    {
        // Red in BGRA order is 0, 0, 255, 255; the explicit length keeps the leading zero bytes.
        // The pixel at (36, 50) lies in the identity panel, which must be drawn even when no
        // overlay is asked for.
        return baseline_.size() == Webcam::bytes && baseline_.first(4) == QByteArray("\0\0\xff\xff", 4) &&
               qRed(pixelAt(baseline_, 36, 50)) != 255;
    }

private:
    // Empty when no frame was made.
    AvatarFrame compose(const Overlays& overlays, const QImage& image)
    {
        // Cleared first, so that a placement from an earlier frame cannot pass for this one's.
        measured_ = {};
        return AvatarFeed::pixels(image, overlays, &measured_).value_or(AvatarFrame());
    }

    AvatarFrame compose(const Overlays& overlays) { return compose(overlays, red_); }

    // Runs on black and on white, the two extremes behind a translucent panel. The first probe,
    // left of the name's first letter, must find the plate dark on both.
    bool legibleName(float background)
    {
        const AvatarFrame frame = compose({.name = AvatarFeed::makeName("Orla")}, picture(gray(background)));
        if (frame.isEmpty() || brightest(pixelAt(frame, 37, 146)) >= 90)
            return false;
        // The mark, the title, the disclosure and the name.
        constexpr std::pair<Range, Range> regions[] = {
            {{42, 101}, {41, 99}}, {{111, 313}, {37, 66}}, {{111, 276}, {70, 98}}, {{45, 108}, {129, 162}}};
        // Each region needs many dark and many bright pixels, since a panel without text, or text
        // without its panel, would give only one kind.
        return std::ranges::all_of(regions, [&](const auto& region) {
            return countPixels(frame, region.first, region.second, [](QRgb pixel) { return brightest(pixel) < 90; }) >
                       600 &&
                   countPixels(frame, region.first, region.second, [](QRgb pixel) { return darkest(pixel) > 220; }) >
                       100;
        });
    }

    // Expects the frame composed last, because the placement comes from `measured_`, and one with
    // the long name, because it is compared with `named_`.
    bool showsAtMiddleLeft(const AvatarFrame& frame, int pills, Range rows) const
    {
        const auto& placement = measured_.placement;
        return placement && placement->corner == middleLeft && placement->width <= 240 &&
               checkRows(frame, middleLeft, placement->width, pills) &&
               unchangedOutside(frame, named_, badgeColumns, rows);
    }

    bool changesOnly(const QImage& image, const Overlays& overlays, Range columns, Range rows)
    {
        // The plain frame comes first, so that `measured_` describes the one with overlays when
        // the callers go on to read it.
        const AvatarFrame plain = compose({}, image);
        const AvatarFrame frame = compose(overlays, image);
        return measured_.placement && frame != plain && unchangedOutside(frame, plain, columns, rows);
    }

    // Members are initialised in this order, and the two frames at the end call `compose`, which
    // writes `measured_` and reads `red_`. Both must therefore stay above them, as must
    // `longName_`.
    BadgeMeasurement measured_;
    const QImage red_ = picture(Qt::red);
    const std::optional<TextLine> longName_ = AvatarFeed::makeName(QString(32, 'W'));
    const BadgeText wide_{QString(44, 'W')};
    const std::optional<BadgeDetails> full_ = BadgeDetails::create({"US", "Codex", "Demo model"});
    const std::optional<BadgeDetails> noModel_ = BadgeDetails::create({"US", "Codex"});
    const std::optional<BadgeDetails> french_ =
        BadgeDetails::create({.countryCode = "US", .agentLabel = "Codex", .language = "fr-FR"});
    const std::optional<BadgeDetails> hiddenModel_ = BadgeDetails::create(
        {.countryCode = "US", .agentLabel = "Codex", .modelLabel = "Demo model", .showModel = false});
    const std::optional<BadgeDetails> longest_ = BadgeDetails::create({"UN", "Claude Code", QString(28, 'W')});
    const AvatarFrame baseline_ = compose({});
    const AvatarFrame named_ = compose({.name = longName_});
};

} // namespace

std::optional<QString> firstFailedOverlayCheck()
{
    constexpr std::pair<const char*, bool (OverlayCheck::*)()> checks[] = {
        {"legibility", &OverlayCheck::legibleNames},
        {"baseline", &OverlayCheck::repeatable},
        {"names", &OverlayCheck::names},
        {"icons", &OverlayCheck::icons},
        {"detail records", &OverlayCheck::detailRecords},
        {"details need a badge", &OverlayCheck::detailsNeedBadge},
        {"badge with details", &OverlayCheck::badgeWithDetails},
        {"captions", &OverlayCheck::captions},
        {"corners and widths", &OverlayCheck::cornersAndWidths},
        {"every badge", &OverlayCheck::everyBadge},
        {"spinner", &OverlayCheck::spinner},
        {"narrow subject", &OverlayCheck::narrowSubject},
        {"no room", &OverlayCheck::noRoom},
        {"relocation", &OverlayCheck::relocation},
        {"frame format", &OverlayCheck::frameFormat},
    };
    OverlayCheck check;
    // The checks share one object, so the reference frames are composed once.
    for (const auto& [name, passes] : checks) {
        if (!(check.*passes)())
            return name;
    }
    return std::nullopt;
}

} // namespace sollerin
