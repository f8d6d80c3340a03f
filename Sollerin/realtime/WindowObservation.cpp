/*
 * Turns a picture of a window into bounded text, a list of meeting cues and, on request, a JPEG
 * within a byte limit. `analyze` checks the sizes, recognises the lines, filters them by height
 * and confidence and hands the rest to `extract`, which cleans and joins them and looks for cues.
 * The JPEG is made last from the same picture, and a failure or cancellation there discards the
 * text too.
 */
#include "Sollerin/realtime/WindowObservation.h"

#include "platform/core/Text.h"
#include "platform/screen/TextRecognition.h"

#include <QBuffer>
#include <QPainter>
#include <QRegularExpression>

namespace sollerin {
namespace {

constexpr qsizetype mostLines = 96;
constexpr qsizetype maxLineScalars = 512;
constexpr qsizetype maxTextBytes = 4'000;
constexpr double leastConfidence = 0.5;
// A share of the picture's height: in a picture 1000 pixels high, lines lower than 9 pixels are
// left out.
constexpr double leastTextHeightShare = 0.009;
constexpr int jpegQuality = 72;

struct CueRule {
    const char* cue;
    QStringList wholeLines;
    QStringList endings;
};

// Phrases must be written as `cueOf` folds a line: lower case, without accents or outer
// punctuation. An accented phrase here would match nothing. Endings start with a space, so
// something, such as a name, has to precede them.
const CueRule cueRules[] = {
    {"raised_hand_label",
     {"raised hand", "hand raised", "main levee", "mano levantada"},
     {" raised their hand", " raised a hand", " a leve la main", " levanto la mano"}},
    {"applause_label", {"reaction: applause", "reaction: clap", "reaction: applaudissements", "reaccion: aplausos"}},
    {"thumbs_up_label", {"reaction: thumbs up", "reaction: pouce leve", "reaccion: pulgar arriba"}},
    {"thumbs_down_label", {"reaction: thumbs down", "reaction: pouce baisse", "reaccion: pulgar abajo"}},
    {"screen_share_label",
     {"screen sharing started", "partage d’ecran en cours", "partage d'ecran en cours"},
     {" is sharing their screen", " is sharing a screen", " partage son ecran", " esta compartiendo su pantalla"}},
};

std::optional<QString> cueOf(const QString& line)
{
    // Decomposing first splits an accent from its letter, so that it can be removed as a mark:
    // "Main levée!" becomes "main levee".
    static const QRegularExpression ignored(R"(\p{Mn}|\A[!.,:]+|[!.,:]+\z)");
    const QString folded = line.normalized(QString::NormalizationForm_D).toCaseFolded().remove(ignored);
    for (const auto& rule : cueRules) {
        if (rule.wholeLines.contains(folded) ||
            std::ranges::any_of(rule.endings, [&](const QString& ending) { return folded.endsWith(ending); }))
            return rule.cue;
    }
    return std::nullopt;
}

QString wholeCharactersWithin(const QString& line, qsizetype bytes)
{
    QString kept;
    // Cutting between graphemes keeps accents and emoji sequences whole. It stops at the first
    // that does not fit: "aé" within 2 bytes keeps "a", as "é" needs 2 more.
    for (const QString& character : graphemes(line)) {
        bytes -= utf8Count(character);
        if (bytes < 0)
            break;
        kept += character;
    }
    return kept;
}

QByteArray jpegOf(const QImage& image, QSize size)
{
    // JPEG has no transparency, so the picture is painted on white. The painter is a temporary and
    // has finished before the image is saved.
    QImage opaque(size, QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter(&opaque).drawImage(0, 0, image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QBuffer file;
    return opaque.save(&file, "JPEG", jpegQuality) ? file.data() : QByteArray();
}

// The largest of a few sizes that fits.
std::optional<QByteArray> encode(const QImage& image, qsizetype maxBytes, const std::function<bool()>& isCancelled)
{
    const int longest = std::max(image.width(), image.height());
    // One more than the longest side lets the first size through; later ones must be smaller than
    // the last tried. A longest side of 1000 tries 1000, 800, 540 and 320, skipping 1120.
    int tried = longest + 1;
    for (const int side : {longest, 1'120, 800, 540, 320}) {
        if (side >= tried)
            continue;
        tried = side;
        const QByteArray jpeg =
            jpegOf(image, {std::max(1, side * image.width() / longest), std::max(1, side * image.height() / longest)});
        // A failed encoding or a cancellation ends the search; just a file that is too large leads
        // to a smaller size.
        if (jpeg.isEmpty() || isCancelled())
            break;
        if (jpeg.size() <= maxBytes)
            return jpeg;
    }
    return std::nullopt;
}

} // namespace

std::optional<WindowObservation> WindowObservation::analyze(const QImage& image, std::optional<qsizetype> jpegLimit,
                                                            const std::function<bool()>& isCancelled)
{
    const auto [shorter, longer] = std::minmax({image.width(), image.height()});
    if (shorter < shortestSide || longer > longestSide || (jpegLimit && (*jpegLimit < 1 || *jpegLimit > maxJpegBytes)))
        return std::nullopt;
    auto recognised = recognizeText(image, isCancelled);
    if (!recognised)
        return std::nullopt;

    // Low lines go before the count is capped, so small print takes none of the 96 places.
    // Uncertain lines are skipped inside the loop and do use up a place.
    std::erase_if(*recognised,
                  [&](const RecognizedLine& line) { return line.height < leastTextHeightShare * image.height(); });
    QStringList lines;
    for (qsizetype index = 0; index < std::min<qsizetype>(mostLines, std::ssize(*recognised)); ++index) {
        if ((*recognised)[index].confidence >= leastConfidence)
            lines << (*recognised)[index].text;
    }

    auto observation = extract(lines);
    if (jpegLimit)
        observation.jpeg = encode(image, *jpegLimit, isCancelled);
    if ((jpegLimit && !observation.jpeg) || isCancelled())
        return std::nullopt;
    return observation;
}

WindowObservation WindowObservation::extract(const QStringList& lines)
{
    // Format characters stay: a zero-width joiner holds an emoji sequence together, and direction marks order
    // right-to-left text.
    static const QRegularExpression unprintable(R"([\p{Cc}\p{Zl}\p{Zp}])");
    WindowObservation observation;
    for (const QString& raw : lines.mid(0, mostLines)) {
        const QString line = prefixScalars(raw, maxLineScalars).remove(unprintable).trimmed();
        if (line.isEmpty())
            continue;
        const QString separator = observation.text.isEmpty() ? "" : "\n";
        // The line feed counts towards the limit: after 3990 bytes of text, 9 remain for the next
        // line.
        const auto room = maxTextBytes - utf8Count(observation.text) - separator.size();
        if (room <= 0)
            break;
        // The line that overflows is cut, ends the text and is not searched for a cue.
        if (utf8Count(line) > room) {
            observation.text += separator + wholeCharactersWithin(line, room);
            break;
        }
        observation.text += separator + line;
        if (const auto cue = cueOf(line); cue && !observation.cues.contains(*cue))
            observation.cues << *cue;
    }
    return observation;
}

} // namespace sollerin
