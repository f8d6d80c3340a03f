/*
 * Reads the text in a picture by running Tesseract as a separate program. The picture is enlarged
 * and piped in as PGM, and the table that comes back is folded into lines with a mean confidence.
 */
#include "platform/screen/TextRecognition.h"

#include "platform/system/Sandbox.h"

#include <QBuffer>

namespace sollerin {
namespace {

// Screen text is small for an engine that was made for scanned pages.
constexpr int enlargement = 2;
constexpr auto timeLimit = 30s;

// Each row of the table is a page, block, paragraph, line or word, and the words follow their line.
std::vector<RecognizedLine> linesOf(const QString& table)
{
    enum Column { level = 0, height = 9, confidence = 10, text = 11 };
    std::vector<RecognizedLine> lines;
    int words = 0;
    for (const QString& row : table.split('\n')) {
        const QStringList cells = row.split('\t');
        // Skips rows without a text cell, such as the empty one after the last newline. The
        // heading row passes, but its level is neither 4 nor 5.
        if (cells.size() <= text)
            continue;
        if (cells[level] == "4") {
            // Heights are measured in the enlarged picture, so they are scaled back: 31 becomes
            // 15.
            lines.push_back({.height = cells[height].toInt() / enlargement});
            words = 0;
        } else if (cells[level] == "5" && !lines.empty() && !cells[text].trimmed().isEmpty()) {
            auto& line = lines.back();
            line.text += (words > 0 ? " " : "") + cells[text];
            // A running mean over the line's words: 90 and then 60 give 0.9, then 0.9 + (0.6 -
            // 0.9) / 2 = 0.75.
            line.confidence += (cells[confidence].toDouble() / 100 - line.confidence) / ++words;
        }
    }
    // A line whose words were all blank has no text.
    std::erase_if(lines, [](const RecognizedLine& line) { return line.text.isEmpty(); });
    return lines;
}

} // namespace

std::optional<std::vector<RecognizedLine>> recognizeText(const QImage& image, const std::function<bool()>& isCancelled)
{
    QBuffer picture;
    if (!image.scaled(image.size() * enlargement, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
             .save(&picture, "PGM"))
        return std::nullopt;

    const Command tesseract{.executable = "/usr/bin/tesseract",
                            .arguments = {"stdin", "stdout", "-l", "eng+fra+spa", "--dpi", "192", "--psm", "11", "tsv"},
                            .environment = {{"OMP_THREAD_LIMIT", "1"}}};
    const auto run =
        runBounded(sandboxed(tesseract), {.timeout = timeLimit, .input = picture.data(), .isCancelled = isCancelled});
    if (!run || run->status != 0)
        return std::nullopt;
    return linesOf(QString::fromUtf8(run->output));
}

} // namespace sollerin
