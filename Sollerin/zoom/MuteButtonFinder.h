#pragma once

#include "Sollerin/zoom/MeetingWindow.h"

#include <QSet>

namespace sollerin {

struct MuteButton {
    Element element;
    bool muted = false;
};

// Finds the one mute button of a meeting window, in a flat meeting bar or a classic toolbar, or refuses. It only reads,
// on the caller's worker.
ZoomRead<MuteButton> findMuteButton(const Element& window, pid_t zoom, double deadline);

// Whether a button with these labels shows a muted microphone; nothing when they are unknown or disagree.
std::optional<bool> micState(const QStringList& labels);
// The index of the microphone among the buttons of one toolbar.
std::optional<qsizetype> toolbarMic(const QList<QStringList>& buttons);
// As `micState`, for the flat bar's "audio" button, whose label and help text must both be exact.
std::optional<bool> flatMicState(const QStringList& labels, const QString& help);

// The buttons and video tiles that lie directly in the meeting window. They are believed only in a meeting of two, in
// which the AI participant's own tile agrees with the buttons.
class FlatBar {
public:
    static const QSet<QString>& ids();

    void button(const QString& id, const QStringList& labels, const QString& help);
    void render(const QString& description);

    bool present() const { return !seen_.isEmpty(); }
    // Whether the microphone is muted.
    std::optional<bool> verified() const;

private:
    bool takeButton(const QString& id, const QStringList& labels, const QString& help);
    bool takeTile(const QString& description);

    QSet<QString> seen_;
    bool invalid_ = false;
    int renders_ = 0;
    std::optional<bool> muted_;
    std::optional<bool> video_;
    std::optional<bool> tileMuted_;
    std::optional<bool> tileVideo_;
};

} // namespace sollerin
