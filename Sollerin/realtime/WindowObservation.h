#pragma once

#include <QImage>
#include <QStringList>

#include <functional>
#include <optional>

namespace sollerin {

// What the assistant may learn from one picture of the window that the user picked.
struct WindowObservation {
    static constexpr int longestSide = 1'600;
    static constexpr int shortestSide = 32;
    static constexpr qsizetype maxJpegBytes = 163'840;

    // Recognised lines, joined by line feeds.
    QString text;
    // Words for meeting events that the text shows, such as a raised hand.
    QStringList cues;
    std::optional<QByteArray> jpeg;

    // Blocks. With a limit it also makes a picture of at most that many bytes. None on any failure.
    static std::optional<WindowObservation> analyze(const QImage& image, std::optional<qsizetype> jpegLimit,
                                                    const std::function<bool()>& isCancelled);
    static WindowObservation extract(const QStringList& lines);
};

} // namespace sollerin
