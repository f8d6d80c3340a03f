#pragma once

#include <QImage>
#include <QStringList>

#include <array>

// The private stage's pictures, 720 or 1080 lines high. What breaks a rule or does not fit gives a null picture.
namespace sollerin::PrivateScreenRenderer {

struct Slide {
    // "overview", "agenda" or "research".
    QString section;
    QString title;
    QStringList items;
    qsizetype selected = 0;
};

struct Panel {
    const char* name;
    QRect frame;
    const char* symbol;
};

// The workspace's geometry, in 1280 × 720 from the top left.
inline constexpr std::array<Panel, 6> panels = {{
    {"stage", {36, 92, 592, 375}, "rectangle.on.rectangle"},
    {"notes", {646, 92, 290, 213}, "note.text"},
    {"signals", {954, 92, 290, 213}, "waveform"},
    {"queue", {646, 323, 598, 144}, "list.number"},
    {"results", {36, 485, 592, 207}, "doc.text.magnifyingglass"},
    {"transcript", {646, 485, 598, 207}, "text.bubble"},
}};

struct Workspace {
    QImage stage;
    QString notes;
    QStringList signalLines;
    QStringList queue;
    QStringList results;
    QStringList transcript;
    QString tool;
    QPoint cursor;
    // A panel's name, or empty.
    QString focus;
};

QImage render(const Slide& slide, int height);
QImage dashboard(const Workspace& workspace, int height);

} // namespace sollerin::PrivateScreenRenderer
