/*
 * Draws the rehearsal slide for a chosen word, sends its raw pixels through the sandboxed helper
 * and turns what comes back into an image. `choose` picks from the same list that `pixels` checks,
 * so its words are accepted there. Failures on the way, from an unknown word to a helper that
 * times out, end in no image.
 */
#include "Sollerin/listening/PracticeSlide.h"

#include "Sollerin/common/Helper.h"
#include "Sollerin/common/LaunchSettings.h"
#include "platform/system/Sandbox.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Theme.h"

#include <QPainter>
#include <QRandomGenerator>

namespace sollerin {
namespace {

constexpr auto roundTripLimit = 20s;
constexpr QColor mint{141, 232, 200};

template <typename Shape>
Shape fromBottom(const Shape& shape)
{
    return ui::flipped(shape, PracticeSlide::size.height());
}

void drawEmblem(QPainter& painter)
{
    const QPointF centre = fromBottom(QPointF(552, 195));
    painter.setPen(QPen(QColor(33, 71, 88), 1));
    // Eleven rings, from 62 to 282, so the innermost one clears the disc of radius 57 that shares
    // their centre.
    for (double radius = 62; radius <= 282; radius += 22)
        painter.drawEllipse(centre, radius, radius);
    ui::fillRounded(painter, fromBottom(QRectF(495, 138, 114, 114)), 57, QColor(22, 56, 74));

    constexpr QRectF bars[] = {{518, 190, 5, 10}, {527, 183, 5, 25}, {536, 174, 5, 42}, {545, 182, 5, 26},
                               {554, 168, 5, 55}, {563, 178, 5, 35}, {572, 186, 5, 18}, {581, 190, 5, 10}};
    for (const QRectF& bar : bars)
        ui::fillRounded(painter, fromBottom(bar), 2.5, mint);
}

void drawWords(QPainter& painter, const QString& word)
{
    using enum ui::Weight;
    const auto write = [&](const QString& text, int size, ui::Weight weight, QColor color, QPointF baseline) {
        ui::drawText(painter, text, fromBottom(baseline), ui::font(size, weight), color);
    };
    write("Sollerin™", 17, bold, ui::color::white, {36, 309});
    write("SLIDE  01   /   01", 11, medium, {187, 222, 220}, {515, 312});
    write("YOUR TEST WORD", 13, bold, mint, {36, 229});
    write(word, 83, bold, ui::color::white, {32, 131});
    write("Ask your host to read it, then spell it.", 19, medium, {218, 233, 232}, {37, 86});
    // Clear of the AI notice, which the stage lays over the bottom of the slide.
    painter.fillRect(fromBottom(QRectF(37, 59, 26, 3)), mint);
    write("LOCAL REHEARSAL", 11, medium, {203, 223, 229}, {74, 56});
}

} // namespace

QString PracticeSlide::choose(const std::optional<QString>& excluding)
{
    // The words are distinct, so leaving one out still leaves eleven and the bound below cannot be
    // zero.
    QStringList choices = words;
    if (excluding)
        choices.removeAll(*excluding);
    return choices[QRandomGenerator::system()->bounded(int(choices.size()))];
}

std::optional<QByteArray> PracticeSlide::pixels(const QString& word)
{
    QImage slide(size, format);
    if (!words.contains(word) || slide.isNull())
        return std::nullopt;
    slide.fill(QColor(16, 40, 57));
    {
        // The painter must be finished before the pixels are read, hence its own scope.
        QPainter painter(&slide);
        painter.setRenderHint(QPainter::Antialiasing);
        drawEmblem(painter);
        drawWords(painter, word);
    }
    // Four bytes a pixel leave no padding at the row ends, so the 921,600 bytes are contiguous.
    // The array is a copy and outlives the image.
    return QByteArray(reinterpret_cast<const char*>(slide.constBits()), length);
}

std::optional<QImage> PracticeSlide::receive(const QString& word)
{
    return receive(word, launchSettings().sdkHelper);
}

std::optional<QImage> PracticeSlide::receive(const QString& word, const QString& bridge)
{
    const auto sent = pixels(word);
    if (!sent)
        return std::nullopt;
    const auto run = runBounded(sandboxed(helper(bridge, {"--receive-slide"})),
                                {.timeout = roundTripLimit, .maxOutputBytes = length, .input = sent});
    // A short output must not pass, because the image below reads exactly `length` bytes.
    if (!run || run->status != 0 || run->output.size() != length)
        return std::nullopt;
    // The image only wraps the bytes that `run` owns; without the copy it would dangle on return.
    return QImage(reinterpret_cast<const uchar*>(run->output.constData()), size.width(), size.height(), format).copy();
}

} // namespace sollerin
