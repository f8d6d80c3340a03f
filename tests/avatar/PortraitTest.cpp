/*
 * Follows the drawn portrait from a speech score to its pixels. PortraitTimeline turns a score and
 * a time into a PortraitPose, the pose becomes numbers for the renderer, and PortraitRenderer
 * draws it as a still, a camera frame or a preview. PortraitStage ties these to a playback clock
 * and a view. Pictures are compared by area, with a count of visibly changed pixels, because exact
 * equality is wanted only where nothing may move. Catalog and scene tests complete the set.
 */
#include "Sollerin/avatar/Avatar.h"
#include "Sollerin/avatar/AvatarStage.h"
#include "Sollerin/avatar/LocalPreview.h"
#include "Sollerin/avatar/PortraitStage.h"
#include "Sollerin/avatar/SyntheticFrame.h"
#include "platform/core/Bundle.h"
#include "platform/core/Defaults.h"
#include "tests/avatar/Pictures.h"
#include "tests/support/main/Testing.h"

#include <QDir>
#include <QWidget>

#include <future>
#include <set>

namespace sollerin {
namespace {

// Areas in the pixels of a 1280 by 720 picture. The room is a strip at the left edge, columns 0 to
// 119, well clear of the figure, which starts at 340.
constexpr QRect eyes(530, 270, 220, 50);
constexpr QRect brows(520, 225, 240, 50);
constexpr QRect mouth(570, 380, 140, 80);
constexpr QRect figure(340, 0, 600, 720);
constexpr QRect room(0, 0, 120, 720);

// Two seconds at constant full energy, so that differences in the mouth come from the events
// alone, with one beat at 1 second.
Json steadyScore(const Json& mouthEvents)
{
    return {{"duration", 2},
            {"energy", std::vector(200, 1.0)},
            {"mouth", mouthEvents},
            {"beats", Json::array({{1, 1, 1, 2}})}};
}

TEST(PortraitTimeline, ShapesTheMouthFromTheScore)
{
    // Without mouth events the energy alone opens the mouth to 0.6.
    EXPECT_FLOAT_EQ(PortraitTimeline(steadyScore(Json::array())).pose(1).open, 0.6);
    const PortraitTimeline timeline(steadyScore({{0.5, 2, 1}, {0.5, 12, 1}, {0.5, 0}, {1, 0, 1}, {1.02, 5, 1}}));
    // The mouth takes its shape ahead of the sound: 23 ms before the event at 0.5 it is almost
    // fully round.
    EXPECT_FLOAT_EQ(timeline.pose(0.477).round, 0.98);
    const Json malformed = Json::array({"none", {0.5, "two", 1}, {0.5, 2, 1}});
    EXPECT_FLOAT_EQ(PortraitTimeline(steadyScore(malformed)).pose(0.477).round, 0.98) << "one bad event spoils nothing";
    // With the event at 1 alone, the stage test below finds the mouth more than 0.9 open at this
    // time; with these neighbours it is shut.
    EXPECT_EQ(timeline.pose(1).open, 0);
    EXPECT_GT(timeline.pose(1.1).nod, 0.5);
    // The second argument stills the nod that the beat at 1 second has just caused.
    EXPECT_EQ(timeline.pose(1.1, true).nod, 0);
    // The end is exclusive, so 2.0 is already outside. NaN fails every comparison, so a plain
    // range check could let it through.
    for (const double outside : {-0.1, 2.0, std::nan("")})
        EXPECT_EQ(timeline.pose(outside), PortraitPose());
    // An empty list of speech windows means that nothing is spoken, while a score without the list
    // is spoken throughout.
    EXPECT_EQ(PortraitTimeline(merged(steadyScore(Json::array()), {{"speechWindows", Json::array()}})).pose(1),
              PortraitPose());
    // The time is inside this enormous duration, but it is far too large for an integer.
    EXPECT_EQ(PortraitTimeline({{"duration", 1e300}, {"energy", {1, 1}}, {"mouth", "none"}}).pose(1e200).open, 0);
}

TEST(PortraitPose, SpeechOwnsTheLipsAndReducedMotionStopsTheRest)
{
    // The press and the lip corner compete with an open mouth for the lips, a yaw of 9 is far out
    // of range, and the roll is not a number.
    const PortraitPose pose{
        .open = 0.5, .nod = 1, .expression = {{"press", 1}, {"cornerL", 1}, {"yaw", 9}, {"roll", std::nan("")}}};
    const auto moving = pose.uniforms(2.4, {}, {});
    EXPECT_THAT(moving[6], testing::ElementsAre(0, 0.28f, 0, 0));
    EXPECT_THAT(moving[3], testing::ElementsAre(0, 0.35f, 0, 0));
    EXPECT_EQ(moving[2][1], 1);
    const auto reduced = pose.uniforms(2.4, {}, {.reduce = true});
    // In the moving pose two of these entries were 1 and 0.35, so the sum shows that they were
    // really stilled.
    EXPECT_EQ(reduced[1][1] + reduced[2][1] + reduced[3][1], 0);

    Defaults::standard().set("studio2D.v1.zudiva", {{"lips", 2}, {"gesture", -1}, {"distance", "far"}});
    // Stored values are brought into range: 2 becomes 1.25 and -1 becomes 0, while a text counts
    // as 0.
    EXPECT_EQ(PortraitStyle::read(LocalHost::zudiva), (PortraitStyle{1.25, 0, 0}));
}

TEST(PortraitRenderer, EveryControlChangesItsOwnPartOfThePicture)
{
    for (const auto host : localHostWords.cases()) {
        const auto renderer = PortraitRenderer::create(host).value();
        const auto draw = [&](const PortraitPose& pose) { return renderer->frame({.pose = pose}).value(); };
        const auto rest = draw({});
        // Pairs each channel with the area where it has to show. Channels that move the head or
        // body use the whole figure.
        const std::pair<const char*, QRect> channels[] = {
            {"blink", eyes},    {"gazeX", eyes},      {"gazeY", eyes},   {"lower", eyes},   {"widen", eyes},
            {"browL", brows},   {"browR", brows},     {"inner", brows},  {"knit", brows},   {"press", mouth},
            {"cornerL", mouth}, {"cornerR", mouth},   {"part", mouth},   {"purse", mouth},  {"bite", mouth},
            {"cheek", figure},  {"nose", figure},     {"yaw", figure},   {"pitch", figure}, {"roll", figure},
            {"leanIn", figure}, {"leanBack", figure}, {"shrug", figure}, {"drop", figure},  {"breath", figure}};
        for (const auto& [channel, area] : channels) {
            const auto moved = draw({.expression = {{channel, 0.7}}});
            EXPECT_GT(changedPixels(rest, moved, area), 60) << channel;
            // The room behind must stay still even when the whole figure leans or turns.
            EXPECT_EQ(changedPixels(rest, moved, room), 0) << channel;
        }

        const auto open = draw({.open = 0.6});
        EXPECT_EQ(changedPixels(rest, open, eyes), 0);
        for (const auto part :
             {&PortraitPose::round, &PortraitPose::spread, &PortraitPose::teeth, &PortraitPose::tongue}) {
            // Compared with the open mouth and not with rest, so that opening it does not count as
            // the effect of the shape.
            PortraitPose pose{.open = 0.6};
            pose.*part = 1;
            EXPECT_GT(changedPixels(open, draw(pose), mouth), 60);
        }
        // The style belongs to the renderer and would alter every later picture, so it is changed
        // last. The rest picture dates from before.
        renderer->style.distance = 1;
        EXPECT_GT(changedPixels(rest, draw({}), figure), 50'000);
    }
}

TEST(PortraitRenderer, ExportsFullCameraFramesAtEveryHeight)
{
    const auto renderer = PortraitRenderer::create(LocalHost::divu).value();
    // Waits for the bytes through a promise, since the answer comes by callback. The first
    // callback may edit the picture, and its result decides whether the frame is used at all.
    const auto exported = [&](int height, bool usable) {
        std::promise<std::optional<QByteArray>> frame;
        renderer->exportFrame(
            {.height = height},
            [usable](QImage& picture) {
                picture.setPixel(0, 0, 0xFF010203);
                return usable;
            },
            [&](auto bytes) { frame.set_value(bytes); });
        return frame.get_future().get();
    };
    const auto still = renderer->frame({}).value();
    for (const int height : {360, 540, 720, 1080}) {
        const auto bytes = exported(height, true).value();
        // Whatever the drawing height, the frame is 1280 × 720 × 4 = 3,686,400 bytes.
        ASSERT_EQ(bytes.size(), 3'686'400);
        // The corner pixel 0xFF010203 is stored lowest byte first, which proves that the edit
        // reached the exported bytes.
        EXPECT_EQ(bytes.first(4), "\3\2\1\xFF");
        // Lower heights are scaled up and higher ones down, so some of the 921,600 pixels may
        // differ from the still.
        EXPECT_LT(changedPixels(still,
                                QImage(reinterpret_cast<const uchar*>(bytes.data()), 1280, 720, QImage::Format_RGB32),
                                still.rect()),
                  30'000);
    }
    EXPECT_FALSE(exported(720, false));
    EXPECT_EQ(renderer->frame({.height = 540}).error().details, "Unsupported portrait preview.");
}

TEST(PortraitRenderer, DrawsIntoAPreviewPictureAgainOnlyOnceItIsLetGo)
{
    const auto renderer = PortraitRenderer::create(LocalHost::divu).value();
    const auto encoded = [&](int height, const PortraitPose& pose) {
        std::promise<QImage> picture;
        renderer->encode({.pose = pose, .height = height}, [&](QImage drawn) { picture.set_value(drawn); });
        return picture.get_future().get();
    };
    auto shown = encoded(540, {});
    // A deep copy, because a plain one would share its memory with the picture and change along
    // with it.
    const auto seen = shown.copy();
    auto next = encoded(540, {.open = 0.6});
    ASSERT_EQ(next.size(), QSize(960, 540));
    // The first picture is still held, so the second has to be drawn elsewhere. Using constBits()
    // matters: bits() could detach the image and change the address.
    EXPECT_NE(next.constBits(), shown.constBits());
    EXPECT_EQ(shown, seen);
    EXPECT_GT(changedPixels(shown, next, shown.rect()), 60);

    // The addresses are noted before both pictures are let go; the next drawing has to use one of
    // them again.
    const std::set released = {shown.constBits(), next.constBits()};
    shown = next = QImage();
    EXPECT_TRUE(released.contains(encoded(540, {}).constBits()));
    EXPECT_EQ(encoded(360, {}).size(), QSize(640, 360));
}

TEST(PortraitRenderer, RefusesMissingAndWrongSizedArtwork)
{
    ASSERT_TRUE(PortraitRenderer::available());
    const auto original = Bundle::main().path();
    const QTemporaryDir bundle;
    Bundle::adopt(bundle.path());
    EXPECT_FALSE(AvatarStage::available());
    EXPECT_FALSE(PortraitRenderer::available()) << "the portrait is offered only beside the character studio";
    EXPECT_EQ(PortraitRenderer::create(LocalHost::divu).error().details, "The bundled portrait is unavailable.");

    // QImage::save() creates no folders, so an empty file is written first to make the path exist.
    const auto draw = [](const char* file, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::gray);
        writeTestFile(Bundle::main().resource(file), {});
        ASSERT_TRUE(image.save(Bundle::main().resource(file)));
    };
    // Open and closed eyes must both be 1672 by 941, and the wide picture may be 1280 by 720 or
    // twice that. The refused rows are a single pixel off.
    const struct {
        QSize eyes, closed, wide;
        bool accepted;
    } cases[] = {
        {{1672, 941}, {1672, 941}, {1280, 720}, true},  {{1672, 941}, {1672, 941}, {2560, 1440}, true},
        {{1672, 942}, {1672, 942}, {1280, 720}, false}, {{1672, 941}, {1671, 941}, {1280, 720}, false},
        {{1672, 941}, {1672, 941}, {1279, 720}, false}, {{1672, 941}, {1672, 941}, {1280, 719}, false},
    };
    for (int row = 0; const auto& [eyes, closed, wide, accepted] : cases) {
        draw("avatars/divu/portrait.jpg", eyes);
        draw("avatars/divu/blink.jpg", closed);
        draw("Portraits/divu.png", wide);
        const auto renderer = PortraitRenderer::create(LocalHost::divu);
        EXPECT_EQ(renderer.has_value(), accepted) << "row " << row;
        // The error may be read only from a refused result.
        if (!accepted) {
            EXPECT_EQ(renderer.error().details, "Unexpected portrait dimensions.") << "row " << row;
        }
        ++row;
    }
    Bundle::adopt(original);
    EXPECT_TRUE(PortraitRenderer::available());
}

TEST(PortraitStage, FollowsItsClockForwardsOnly)
{
    struct Clock : AvatarPlaybackClock {
        double currentTime() const override { return time; }
        bool isPlaying() const override { return true; }
        double time = 1;
    };
    // A renderer prepared for one host cannot be used by a stage for another.
    EXPECT_EQ(
        PortraitStage::create(LocalHost::divu, PortraitRenderer::create(LocalHost::zudiva).value()).error().details,
        "Prepared portrait mismatch.");

    const auto stage = PortraitStage::create(LocalHost::divu).value();
    auto clock = std::make_shared<Clock>();
    stage->play(steadyScore(Json::array({{1, 0, 1}})), clock);
    const auto pose = stage->cameraPose().pose;
    EXPECT_GT(pose.open, 0.9);
    // When the clock steps back from 1 to 0.5 the stage keeps the pose it had, so a small
    // correction of the clock does not replay speech.
    clock->time = 0.5;
    EXPECT_EQ(stage->cameraPose().pose, pose);
    // The stage must not keep the clock alive: once its owner lets go, the portrait returns to
    // rest.
    clock.reset();
    EXPECT_EQ(stage->cameraPose().pose, PortraitPose());

    // A level set at 1 second is half reached after 12 ms and full by 30 ms. Without a new one it
    // has died away by 190 ms, so a silent source cannot leave the mouth open.
    PortraitStage::Envelope level;
    level.set(0.5, 1);
    EXPECT_FLOAT_EQ(level.sample(1.012), 0.25);
    EXPECT_EQ(level.sample(1.03), 0.5);
    EXPECT_EQ(level.sample(1.19), 0);
}

TEST(PortraitStage, DrawsOnlyWhileItIsShown)
{
    const auto stage = PortraitStage::create(LocalHost::divu).value();
    int frames = 0;
    stage->facePose = [&] { return ++frames, FacePose(); };
    stage->view()->show();
    // A dark pixel at this place shows that the portrait has really been drawn.
    ASSERT_TRUE(waitUntil([&] { return qGray(stage->view()->grab().toImage().pixel(320, 50)) < 128; }));

    // Pausing twice counts as one change, so the generation goes up once.
    stage->pause(true);
    stage->pause(true);
    EXPECT_EQ(stage->generation(), 1);
    // The count starts again after the pause, so that frames drawn earlier do not matter.
    frames = 0;
    EXPECT_FALSE(waitUntil([&] { return frames > 0; }, 300ms));
}

TEST(Avatar, AcceptsOnlyAWellFormedCatalog)
{
    const Json divu = {{"id", "divu"}, {"name", "Divu"}, {"artist", "Us"}, {"version", 1}};
    // The second avatar is a valid copy of the first under another id, with the changes laid over
    // it, so each case spoils a single field.
    const auto with = [&](const Json& changes, int schema = 1) {
        return Avatar::parseCatalog(toBytes(
            Json{{"schemaVersion", schema}, {"avatars", {divu, merged(divu, merged({{"id", "a-1"}}, changes))}}}));
    };
    EXPECT_EQ(with(Json::object()).value().size(), 2);
    EXPECT_FALSE(with(Json::object(), 2));
    // Among the cases are an id used twice, one that would climb out of its folder, one with a
    // line break, and texts one character too long for an assumed limit of 48 or 64.
    for (const Json& change :
         {Json{{"id", "divu"}}, Json{{"id", "../x"}}, Json{{"id", "a\n"}}, Json{{"id", QString(49, 'a')}},
          Json{{"name", QString(65, 'n')}}, Json{{"artist", ""}}, Json{{"version", 0}}})
        EXPECT_EQ(with(change).error().details, "Invalid avatar catalog.") << change;
    EXPECT_FALSE(Avatar::parseCatalog(R"({"schemaVersion":1,"avatars":[]})"));
    EXPECT_FALSE(Avatar::parseCatalog("{"));
}

TEST(LocalPreview, ShowsEverySceneWithEitherEngine)
{
    EXPECT_FALSE(Scene::from("avatar:nobody"));
    ASSERT_EQ(Scene::allCases().size(), 5);
    LocalPreview gpu;
    // A null argument selects drawing on the processor, and both engines must agree to within 100
    // pixels per scene.
    LocalPreview cpu(nullptr);
    for (const auto& scene : Scene::allCases()) {
        const auto picture = gpu.frame(1, scene).value();
        EXPECT_LT(changedPixels(picture, cpu.frame(1, scene).value(), picture.rect()), 100)
            << qPrintable(scene.rawValue());
    }
    EXPECT_EQ(gpu.engine() + " " + cpu.engine(), "metal cpu");
    EXPECT_EQ(SyntheticFrame::render(Scene::off(), 0)->pixel(640, 360), 0xFF000000);
    // Two times are needed: at 1 second the flag has to change the eyes, and at 2.4 it must make
    // no difference there.
    EXPECT_GT(changedPixels(*SyntheticFrame::render(Scene::intro(), 1),
                            *SyntheticFrame::render(Scene::intro(), 1, true), eyes),
              500);
    EXPECT_EQ(changedPixels(*SyntheticFrame::render(Scene::intro(), 2.4),
                            *SyntheticFrame::render(Scene::intro(), 2.4, true), eyes),
              0);
}

} // namespace
} // namespace sollerin
