#pragma once

#include "Sollerin/video/TextLine.h"

#include <optional>

namespace sollerin {

// The panel at the frame's top right that tells the meeting where its sound goes.
struct MediaNoticePanel {
    // The modes are "recording", "liveAudio", "localAudio" and "recordingAndLive"; any other means no notice.
    static std::optional<MediaNoticePanel> create(const QString& mode, const QString& style, const QString& language);

    void draw(QPainter& painter) const;
    // The rows as one text, for assistive tools.
    QString caption() const;

    // From the frame's top left.
    QRectF box;
    // The first row announces a recording.
    bool recording;
    std::vector<TextLine> labels;
    double rowHeight;
    bool compact;
};

} // namespace sollerin
