// Draws one host in every kind of pose on one sheet, for whoever changes the artwork, the shader or the 3D character.
// The character needs a desktop, such as that of scripts/desktop.

#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/avatar/FaceCue.h"
#include "Sollerin/avatar/PortraitRenderer.h"
#include "Sollerin/avatar/PortraitTimeline.h"
#include "platform/core/Bundle.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Theme.h"

#include <QApplication>
#include <QPainter>

using namespace sollerin;

namespace {

// One cell of the sheet. The score shapes the mouth and the face holds the expression; either may
// be empty, which leaves that part at rest.
struct Shot {
    QString name;
    Json score;
    FacePose face;
};
using Camera = std::function<QImage(const Shot&)>;

std::vector<Shot> shots()
{
    // The first three have no score and differ only in how far the eyes are closed.
    std::vector<Shot> shots = {{"rest"}, {"half blink", {}, {{"blink", 0.55}}}, {"blink", {}, {{"blink", 1}}}};
    for (const auto& [name, viseme] : {std::pair{"ah", 0}, {"ee", 1}, {"oo", 2}, {"oh", 4}, {"f", 6}, {"th", 7}})
        shots.push_back(
            {name, {{"duration", 1}, {"energy", std::vector(100, 0.68)}, {"mouth", Json::array({{0, viseme, 1}})}}});
    // Each name is both the caption and the expression that is asked for. The cue is sampled 0.9
    // into its course, since a single still has to show the gesture under way.
    for (const auto* name :
         {"genuine_smile", "grin", "surprise_light", "worry_light", "focus", "deep_thought", "shy_smile", "nod",
          "head_up", "turn_left", "tilt", "shrug", "lean_in", "open_hands", "point_at_slide"})
        shots.push_back(
            {name, {}, FaceCue::from({{"expression", name}, {"intensity", 0.7}})->sample(0.9, {.hands = true})});
    return shots;
}

Camera portraitCamera(LocalHost host)
{
    // The renderer is made once and kept by the closure, so all shots share it. The mouth comes
    // from the score at time 0, then the shot's face replaces the expression.
    return [renderer = PortraitRenderer::create(host).value()](const Shot& shot) {
        auto pose = PortraitTimeline(shot.score).pose(0);
        pose.expression = shot.face;
        return renderer->frame({.pose = pose}).value();
    };
}

Camera characterCamera(LocalHost host, const Json& look)
{
    // Always playing and always at 0, so the character holds the start of the score, where the
    // mouth entry begins, however long the picture takes.
    struct StillClock : AvatarPlaybackClock {
        double currentTime() const override { return 0; }
        bool isPlaying() const override { return true; }
    };
    const auto stage = std::make_shared<AvatarStage>(host, AvatarStage::Options{.test = true, .look = look});
    QEventLoop loading;
    stage->onEvent = [&](const Json&) { loading.quit(); };
    // Returns on the first event of any kind.
    loading.exec();
    // The handler refers to the local event loop, which is gone once this function returns, while
    // the stage lives on in the camera.
    stage->onEvent = nullptr;

    // The shot is taken by value because its face is changed below. The closure keeps the stage
    // and the clock alive between shots.
    return [stage, clock = std::make_shared<StillClock>()](Shot shot) {
        // Set for each shot, so that idle motion does not make two sheets differ.
        shot.face["noIdle"] = 1;
        stage->updateFace(shot.face);
        stage->play(shot.score, 0, clock);
        std::optional<QImage> picture;
        stage->cameraFrame([&](const auto& still) {
            // A missing still becomes an empty text and then a null image. The optional is filled
            // even so, which ends the wait below and leaves that cell without a drawing.
            picture = QImage::fromData(QByteArray::fromBase64(still.value_or("").toLatin1()));
        });
        // The still may arrive later through the event loop, so events are handled until it is
        // there.
        while (!picture)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return *picture;
    };
}

} // namespace

int main(int argc, char** argv)
{
    // The count is checked first, so argv[1] to argv[3] exist wherever they are used.
    const auto host = argc >= 4 ? localHostWords.parse(argv[1]) : std::nullopt;
    if (!host) {
        std::fputs("usage: pose-sheet divu|zudiva 2d|3d FILE.png [LOOK-AS-JSON]\n", stderr);
        return 64;
    }
    const QApplication application(argc, argv);
    Bundle::adopt(QApplication::applicationDirPath() + "/../Sollerin.app");
    // A look that is left out or cannot be parsed becomes an empty object. Only the 3D camera uses
    // it.
    const Json look = parseJson(argc > 4 ? argv[4] : "").value_or(Json::object());
    // Anything other than "3d" selects the portrait.
    const auto camera = QByteArray(argv[2]) == "3d" ? characterCamera(*host, look) : portraitCamera(*host);

    constexpr int columns = 6;
    // The middle 800 pixels of a frame 1,280 wide: 240 are cut off on each side.
    constexpr QRect crop(240, 0, 800, 720);
    const auto all = shots();
    // The number of rows is rounded up. The 24 shots make (24 + 5) / 6 = 4 rows, so the sheet is
    // 4,800 by 2,880 pixels.
    QImage sheet(crop.width() * columns, crop.height() * ((all.size() + columns - 1) / columns), QImage::Format_RGB32);
    QPainter painter(&sheet);
    for (int index = 0; const auto& shot : all) {
        // Fills the sheet row by row. Shot 8, for instance, lands in column 2 of row 1, at (1600,
        // 720).
        const QPoint corner(index % columns * crop.width(), index / columns * crop.height());
        painter.drawImage(corner, camera(shot), crop);
        ui::drawText(painter, shot.name, corner + QPoint(12, 36), ui::font(28), Qt::black);
        ++index;
    }
    return sheet.save(argv[3]) ? 0 : 1;
}
