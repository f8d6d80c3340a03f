#pragma once

#include <QImage>
#include <QStringList>

#include <optional>

namespace sollerin {

// The rehearsal slide: one test word, which travels through the meeting bridge and back. Usable from any thread.
struct PracticeSlide {
    static inline const QStringList words = {"Maple", "Harbor", "Cedar", "River", "Orbit",  "Pearl",
                                             "Coral", "Lemon",  "Piano", "Comet", "Willow", "Forest"};
    static constexpr QSize size{640, 360};
    // Blue, green, red, alpha; top row first.
    static constexpr auto format = QImage::Format_ARGB32_Premultiplied;
    static constexpr qsizetype length = size.width() * size.height() * 4;

    static QString choose(const std::optional<QString>& excluding = std::nullopt);
    // None for any other word than the twelve.
    static std::optional<QByteArray> pixels(const QString& word);
    // What came back from the bridge. It blocks for up to twenty seconds, so keep it off the main thread.
    static std::optional<QImage> receive(const QString& word);
    static std::optional<QImage> receive(const QString& word, const QString& bridge);
};

} // namespace sollerin
