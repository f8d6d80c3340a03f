// Draws one host in every kind of pose on one sheet, for whoever changes the artwork or the shader.

#include "Sollerin/avatar/FaceCue.h"
#include "Sollerin/avatar/PortraitRenderer.h"
#include "platform/core/Bundle.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Theme.h"

#include <QGuiApplication>
#include <QPainter>

using namespace sollerin;

namespace {

std::vector<std::pair<QString, PortraitPose>> poses()
{
    std::vector<std::pair<QString, PortraitPose>> poses = {
        {"rest", {}},
        {"ah", {1, 0.05, 0.08, 0.86}},
        {"ee", {0.39, 0, 0.74, 0.95}},
        {"oo", {0.4, 0.98, 0, 0.18}},
        {"oh", {0.83, 0.8, 0, 0.45}},
        {"f", {0.14, 0, 0.1, 1}},
        {"th", {0.3, 0, 0.25, 0.85, 1}},
        {"live level", {0.42, 0.12, 0, 0.25}},
        {"half blink", {.expression = {{"blink", 0.55}}}},
        {"eyes closed", {.eyesClosed = true}},
    };
    for (const auto* name : {"genuine_smile", "grin", "surprise_light", "worry_light", "focus", "deep_thought",
                             "shy_smile", "doubtful_light", "nod", "head_up", "turn_left", "tilt", "shrug", "lean_in"})
        poses.emplace_back(
            name,
            PortraitPose{.expression = FaceCue::from({{"expression", name}, {"intensity", 0.7}})->sample(0.9, {})});
    return poses;
}

} // namespace

int main(int argc, char** argv)
{
    const auto host = argc == 3 ? localHostWords.parse(argv[1]) : std::nullopt;
    if (!host) {
        std::fputs("usage: pose-sheet divu|zudiva FILE.png\n", stderr);
        return 64;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    Bundle::adopt(QGuiApplication::applicationDirPath() + "/../Sollerin.app");
    const auto renderer = PortraitRenderer::create(*host);
    if (!renderer) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(renderer.error().details));
        return 1;
    }

    constexpr int columns = 6;
    constexpr QRect crop(410, 40, 460, 600);
    const auto all = poses();
    QImage sheet(crop.width() * columns, crop.height() * ((all.size() + columns - 1) / columns), QImage::Format_RGB32);
    QPainter painter(&sheet);
    for (int index = 0; const auto& [name, pose] : all) {
        const QPoint corner(index % columns * crop.width(), index / columns * crop.height());
        painter.drawImage(corner, (*renderer)->frame({.pose = pose}).value_or(QImage()), crop);
        ui::drawText(painter, name, corner + QPoint(8, 24), ui::font(20), Qt::black);
        ++index;
    }
    return sheet.save(argv[2]) ? 0 : 1;
}
