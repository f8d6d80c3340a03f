#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace sollerin {

struct RecognizedLine {
    QString text;
    // From 0 to 1.
    double confidence = 0;
    int height = 0;
};

// The English, French and Spanish text in a picture, in reading order, by Tesseract in a sandbox. It blocks, and
// answers none when it fails or is cancelled.
std::optional<std::vector<RecognizedLine>> recognizeText(const QImage& image, const std::function<bool()>& isCancelled);

} // namespace sollerin
