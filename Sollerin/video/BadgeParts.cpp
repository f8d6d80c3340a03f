/*
 * Checks the settings behind the badge's extras and lays their texts out ahead of time, so that
 * drawing only has to place finished lines. BadgeDetails::create tests each value by its own rule,
 * leaves out what fails, and builds the flag, the version footer and the assistant panel from the
 * rest. BadgeText picks its font size and VersionFooter its number of lines, and both record the
 * room they need, from which the badge box is sized.
 */
#include "Sollerin/video/BadgeParts.h"

#include "platform/core/Bundle.h"
#include "platform/core/Text.h"
#include "platform/core/Words.h"
#include "platform/language/Language.h"

#include <QPainter>
#include <QSvgRenderer>

namespace sollerin {
namespace {

constexpr double narrowLimit = 228;
constexpr double panelTextLimit = 258;
constexpr double footerLineLimit = 244;
constexpr std::size_t maxCaptionLines = 4;
constexpr qsizetype maxVersionBytes = 24;
constexpr int maxBuild = 999'999'999;
const QColor footerColor = QColor::fromRgbF(0.68F, 0.94F, 0.89F);
// Twice the size at which it is drawn.
constexpr int iconPixels = 88;

bool hasFlag(const QString& code)
{
    return isoCountryCodes().contains(code) || isOneOf(code, "EU", "UN");
}

// Needs a code of two capital letters, so create asks hasFlag first. Each letter becomes a
// regional indicator, as F (70) becomes 127,467, and an emoji font shows the pair as one flag.
TextLine flagOf(const QString& code)
{
    constexpr char32_t indicatorOffset = 127'397;
    const char32_t indicators[] = {code[0].unicode() + indicatorOffset, code[1].unicode() + indicatorOffset};
    return {QString::fromUcs4(indicators, 2), 22, TextLine::Face::emoji};
}

bool isFitModelLabel(const QString& label)
{
    return matchesWhole(label, "[A-Za-z0-9 ._/-]{1,28}") && containsMatch(label, "[A-Za-z0-9]") &&
           label == label.simplified();
}

std::vector<TextLine> panelLines(const QString& agent, const std::optional<QString>& model)
{
    const TextLine agentLine(agent, 20, TextLine::Face::medium);
    if (!model)
        return {agentLine};
    if (TextLine joined(agent + "  ·  " + *model, 20, TextLine::Face::medium); joined.width() <= panelTextLimit)
        return {joined};

    // A model name that does not fit in two lines is left out whole instead of being shown cut
    // off, and the panel then names the assistant alone.
    auto lines = TextLine::wrap(*model, 18, panelTextLimit, TextLine::Breaks::anywhere, 2);
    if (coveredLength(lines) < model->size())
        lines.clear();
    lines.insert(lines.begin(), agentLine);
    return lines;
}

// Our own icon for the Codex assistant, made once for the life of the process. None when it cannot be read.
const std::optional<QImage>& codexIcon()
{
    static const std::optional<QImage> icon = []() -> std::optional<QImage> {
        QSvgRenderer renderer(Bundle::main().resource("icon/assistant-codex.svg"));
        if (!renderer.isValid())
            return std::nullopt;
        QImage image(iconPixels, iconPixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage starts with undefined pixels, which would show wherever the drawing leaves
        // gaps.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }();
    return icon;
}

} // namespace

// Takes the largest font at which the whole caption fits. Lines break only between words down to
// size 20; at 18 they may break anywhere, and what still does not fit is dropped.
BadgeText::BadgeText(QString text, double limit)
    : caption(std::move(text))
{
    for (const int size : {24, 22, 20, 18}) {
        const auto breaks = size == 18 ? TextLine::Breaks::anywhere : TextLine::Breaks::betweenWords;
        lines = TextLine::wrap(caption, size, limit, breaks, maxCaptionLines);
        if (coveredLength(lines) == caption.size())
            break;
    }
    width = std::min(widest(lines), limit);
    // The inner layout is at most 228 wide, so it fails this test itself and the nesting ends
    // there.
    if (width > narrowLimit)
        narrow = std::make_shared<const BadgeText>(caption, narrowLimit);
}

VersionFooter::VersionFooter(const QStringList& parts)
{
    const auto line = [](const QString& text) { return TextLine(text, 17, TextLine::Face::medium, footerColor); };
    lines = {line(parts.join("   ·   "))};
    if (parts.size() == 2 && widest(lines) > footerLineLimit)
        lines = {line(parts[0]), line(parts[1])};
    height = lines.size() == 1 ? 39 : 62;
    width = std::min(widest(lines) + 36, 280.0);
}

void VersionFooter::draw(QPainter& painter, const QRectF& box) const
{
    const QRectF inner = box.adjusted(18, 0, -18, 0);
    painter.fillRect(QRectF(inner.left(), box.bottom() - height - 3, inner.width(), 1),
                     QColor::fromRgbF(0.6F, 0.85F, 0.87F, 0.27F));
    // The last line sits at the foot and the first 26 units above it. A single line is both, so it
    // is drawn once.
    lines.back().drawSqueezed(painter, {inner.left(), box.bottom() - 15}, inner.width());
    if (lines.size() == 2)
        lines.front().drawSqueezed(painter, {inner.left(), box.bottom() - 41}, inner.width());
}

std::optional<BadgeDetails> BadgeDetails::create(const Settings& settings)
{
    BadgeDetails details;
    const bool french = settings.language.toLower().split('-', Qt::SkipEmptyParts).value(0) == "fr";

    QStringList footerParts;
    if (settings.appVersion.size() <= maxVersionBytes &&
        matchesWhole(settings.appVersion, R"([0-9]+(?:\.[0-9]+){0,2})")) {
        details.appVersion = settings.appVersion;
        footerParts.append("v" + settings.appVersion);
    }
    if (settings.appBuild >= 1 && settings.appBuild <= maxBuild) {
        details.appBuild = settings.appBuild;
        footerParts.append((french ? "Nº " : "Build ") + QString::number(settings.appBuild));
    }
    if (!footerParts.isEmpty())
        details.footer.emplace(footerParts);

    if (settings.countryCode && hasFlag(*settings.countryCode)) {
        details.countryCode = settings.countryCode;
        details.flag = flagOf(*settings.countryCode);
    }

    // An assistant not listed here gets no panel and its model is not looked at, but a flag or a
    // footer is still enough for a result.
    if (!isOneOf(settings.agentLabel.value_or(QString()), "Codex", "Claude Code", "OpenAI"))
        return details.flag || details.footer ? std::optional(details) : std::nullopt;

    details.agentLabel = settings.agentLabel;
    std::optional<QString> model;
    if (settings.showModel) {
        if (settings.modelLabel && isFitModelLabel(*settings.modelLabel))
            details.modelLabel = settings.modelLabel;
        // Only the shown line falls back to a fixed text; modelLabel stays empty when the label
        // was missing or refused.
        model = details.modelLabel.value_or(french ? "Modèle IA : inconnu" : "AI model: unknown");
    }
    details.lines = panelLines(*details.agentLabel, model);
    if (details.agentLabel == "Codex")
        details.clientIcon = codexIcon();
    // The text starts at 58 behind an icon and at 20 without one, so both sums leave 21 units to
    // its right.
    details.width = widest(details.lines) + (details.clientIcon ? 79 : 41);
    return details;
}

} // namespace sollerin
