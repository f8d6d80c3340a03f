/*
 * Runs the character page and its editor in real web views and judges them from outside, largely
 * by camera stills. A stage test waits for ready(), turns idle motion off with noIdle, takes a
 * still, changes one thing and compares the two pictures. Other tests kill or starve the page to
 * see that a stage reports failure, and one holds a bare WebPage to its limits on network and
 * messages. The Studio fixture clicks the editor's own buttons by script and waits for the outcome
 * that its callback stores.
 */
#include "Sollerin/avatar/CharacterStudio.h"
#include "platform/core/Bundle.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Text.h"
#include "platform/ui/Kit.h"
#include "platform/web/WebPage.h"
#include "tests/avatar/Pictures.h"
#include "tests/support/main/Testing.h"
#include "tests/video/BadgeRoom.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTcpServer>
#include <QWebEngineView>

#include <csignal>

namespace sollerin {
namespace {

// These areas are in the pixels of a 1280 by 720 still. The eyes end at row 299 and the mouth
// starts at row 350, so a change in one cannot count in the other.
constexpr QRect eyes(530, 230, 220, 70);
constexpr QRect mouth(570, 350, 140, 80);

// Waits for one camera frame and decodes it from Base64. The outer optional tells "no answer yet"
// from "answered with nothing": a refused frame ends the wait and comes back as a null image,
// which the failure tests look for.
QImage still(AvatarStage& stage)
{
    std::optional<QImage> picture;
    stage.cameraFrame([&](const std::optional<QString>& text) {
        picture = QImage::fromData(decodeBase64(text.value_or("")).value_or(""));
    });
    EXPECT_TRUE(waitUntil([&] { return picture.has_value(); }));
    return picture.value_or(QImage());
}

// The test desktop has a process namespace of its own, so every page process in it is this test's.
void killPageProcesses()
{
    // Process folders in /proc are named by number, and Chromium marks its page processes with
    // this argument.
    for (const auto& pid : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
        if (readFile("/proc/" + pid + "/cmdline", 1 << 16).value_or("").contains("--type=renderer"))
            kill(pid.toInt(), SIGKILL);
    }
}

// The clock stands at 1 second, so each still during speech shows the same moment of the score
// however long the capture takes. That makes an exact count of 0 changed pixels a fair demand.
TEST(Character, SpeaksAndBlinksForTheCameraWithoutBeingShown)
{
    struct Clock : AvatarPlaybackClock {
        double currentTime() const override { return 1; }
        bool isPlaying() const override { return playing; }
        bool playing = true;
    };
    AvatarStage stage(LocalHost::divu, {.test = true});
    ASSERT_TRUE(waitUntil([&] { return stage.ready(); }));
    stage.updateFace({{"noIdle", 1}});
    const auto rest = still(stage);
    ASSERT_EQ(rest.size(), QSize(1280, 720));
    EXPECT_EQ(cornersWithRoomForBadge(rest), 4);

    const auto clock = std::make_shared<Clock>();
    // The score lasts two seconds and has its mouth event at 1, where the clock stands. The test
    // keeps its own share of the clock so that it can stop it later.
    stage.play({{"duration", 2}, {"energy", std::vector(200, 0.68)}, {"mouth", Json::array({{1, 0, 1}})}}, 0, clock);
    const auto speaking = still(stage);
    EXPECT_GT(changedPixels(rest, speaking, mouth), 1000);
    EXPECT_EQ(changedPixels(rest, speaking, eyes), 0);
    // A stopped clock must bring the mouth back to rest exactly, though its time is still inside
    // the score.
    clock->playing = false;
    EXPECT_EQ(changedPixels(rest, still(stage), mouth), 0);
    stage.updateFace({{"noIdle", 1}, {"blink", 1}});
    EXPECT_GT(changedPixels(rest, still(stage), eyes), 1000);

    // The first request is still waiting when the eyes are closed and a second one follows. It
    // must be answered all the same, with nothing, and before the second gets its picture, so that
    // no caller waits forever.
    std::vector<bool> answers;
    const auto note = [&](const std::optional<QString>& text) { answers.push_back(text.has_value()); };
    stage.cameraFrame(note);
    stage.setEyesClosed(true);
    stage.cameraFrame(note);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector{false, true}));
}

// The first row of the column, from the collar down, that shows zudiva's blue jacket.
int jacketTop(const QImage& still, int x)
{
    // Returns the picture's height where no row matches, so a column without the jacket counts as
    // lying below the picture. Greys cannot match, since Qt gives them the hue -1.
    for (int y = 300; y < still.height(); ++y) {
        const auto color = still.pixelColor(x, y);
        if (std::abs(color.hue() - 220) < 25 && color.saturation() > 90)
            return y;
    }
    return still.height();
}

TEST(Character, ShrugsWithItsShouldersAndNotOnlyItsSleeves)
{
    // The sleeve's top, and the cloth over the shoulder just inside it.
    constexpr int sleeve = 380;
    // Both columns are measured in the same two stills, so the shoulder can be judged against the
    // sleeve and not against a fixed number.
    constexpr int shoulder = 420;
    AvatarStage stage(LocalHost::zudiva, {.test = true});
    ASSERT_TRUE(waitUntil([&] { return stage.ready(); }));
    stage.updateFace({{"noIdle", 1}});
    const auto rest = still(stage);
    stage.updateFace({{"noIdle", 1}, {"shrug", 1}});
    const auto shrugging = still(stage);

    // Rows count downwards, so rest minus shrug is positive when the cloth rises. If the sleeve
    // rises 25 rows, the shoulder has to rise more than 20.
    const int sleeveRise = jacketTop(rest, sleeve) - jacketTop(shrugging, sleeve);
    EXPECT_GT(sleeveRise, 20);
    EXPECT_GT(jacketTop(rest, shoulder) - jacketTop(shrugging, shoulder), 0.8 * sleeveRise);
}

TEST(Character, SmoothsItsEdgesWhereItsFramesLeaveTime)
{
    // Pictures of 540 lines, and the same pose in each still.
    AvatarQuality::shared().setMode(AvatarQuality::Mode::battery);
    AvatarStage stage(LocalHost::divu, {.test = true});
    ASSERT_TRUE(waitUntil([&] { return stage.ready(); }));
    stage.updateFace({{"noIdle", 1}});
    // Battery mode gives 15 frames a second. The messages below go straight to the page and change
    // its rate alone, so size and pose stay equal between the two stills.
    ASSERT_EQ(AvatarStage::power().fps, 15);

    stage.post({{"type", "power"}, {"rate", 30}, {"reduce", false}});
    const auto stepped = still(stage);
    stage.post({{"type", "power"}, {"rate", 15}, {"reduce", false}});
    const auto smoothed = still(stage);
    // The quality setting is shared by the whole process, so it goes back before later tests use
    // it.
    AvatarQuality::shared().setMode(AvatarQuality::Mode::automatic);

    // Only the pixels along the edges change.
    const QRect figure(400, 0, 480, 720);
    EXPECT_GT(changedPixels(stepped, smoothed, figure), 1000);
    // The figure has 345,600 pixels, so between 1,000 and 17,280 may change: enough to prove
    // smoothing, too few for a different pose.
    EXPECT_LT(changedPixels(stepped, smoothed, figure), figure.width() * figure.height() / 20);
}

TEST(Character, MeasuresItsFramesAndReportsAKilledPage)
{
    AvatarStage stage(LocalHost::zudiva);
    // The view is shown here because this test needs the page to draw by itself; the trend fills
    // from frames that were measured.
    stage.view()->show();
    ASSERT_TRUE(waitUntil([&] { return !AvatarQuality::shared().trend().empty(); }));

    Json reported;
    stage.onEvent = [&](const Json& event) { reported = event; };
    killPageProcesses();
    // With its page gone the stage must still answer the request, with nothing. A request left
    // open would fail inside still().
    EXPECT_TRUE(still(stage).isNull());
    ASSERT_TRUE(waitUntil([&] { return reported == Json{{"event", "failure"}}; }));
    EXPECT_FALSE(stage.ready());
}

TEST(Character, GivesUpOnAPageThatNeverReportsReady)
{
    // The bundle is shared by the process; its path is kept so that the last line can put it back.
    const auto original = Bundle::main().path();
    const QTemporaryDir bundle;
    Bundle::adopt(bundle.path());
    writeTestFile(Bundle::main().resource("VisualEngine/index.html"), "<script src=stage.js></script>");
    writeTestFile(Bundle::main().resource("VisualEngine/stage.js"), "window.motion = () => {};");
    ASSERT_TRUE(AvatarStage::available());

    const double start = uptime();
    AvatarStage stage(LocalHost::divu);
    Json reported;
    stage.onEvent = [&](const Json& event) { reported = event; };
    ASSERT_TRUE(waitUntil([&] { return !reported.is_null(); }));
    EXPECT_EQ(reported, (Json{{"event", "failure"}}));
    // Failure must come from waiting at least 22 seconds. An earlier one would mean that the page
    // was refused for another reason.
    EXPECT_GE(uptime() - start, 22);
    EXPECT_FALSE(stage.ready());
    EXPECT_TRUE(still(stage).isNull());
    Bundle::adopt(original);
}

TEST(WebPage, ReachesNothingAndHearsOnlyDictionariesFromItsMainFrame)
{
    // A listening server makes the refusals meaningful: with a closed port the requests would fail
    // even if the page were free to send them.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Each attempt is turned round, so a rejected promise gives true. The socket's onopen and
    // onerror are the resolve and reject of its promise, and the result is posted once all three
    // have settled.
    const auto html =
        QString(R"(<link rel=preconnect href="http://%1"><img src="http://%1/"><iframe src="/"></iframe><script>
        const post = window.channels.test.post;
        console.info('{"forged":true}'); post("text"); post([1]); post({huge: "x".repeat(31e6)});
        const refused = attempt => attempt.then(() => false, () => true);
        const socket = new Promise((onopen, onerror) => Object.assign(new WebSocket("ws://%1"), {onopen, onerror}));
        Promise.all([fetch("http://%1", {mode: "no-cors"}), fetch("file:///etc/hostname"), socket].map(refused)).then(refused => post({refused}));
        </script>)")
            .arg("127.0.0.1:" + QString::number(server.serverPort()));
    // Every address gets the same document, so the inner frame runs the script too, and what it
    // posts must not arrive.
    WebPage page({.home = QUrl("sollerin://test/"),
                  .serve =
                      [&](auto&&...) {
                          return WebPage::Resource{"text/html", html.toUtf8()};
                      },
                  .channel = "test"});
    std::vector<Json> messages;
    page.onMessage = [&](const Json& message) { messages.push_back(message); };

    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }));
    // The text, the list and the 31 MB object were posted earlier in the script, so finding this
    // message alone shows that they were dropped.
    EXPECT_EQ(messages, std::vector{Json({{"refused", {true, true, true}}})});
    // Nothing here accepts connections, so one made by the preconnect, the image or the script
    // would still be queued.
    EXPECT_FALSE(server.hasPendingConnections());
}

// Opens the studio for divu on a window and lets a test begin once the editor page is ready. The
// outcome stays empty until the studio ends.
class Studio : public testing::Test {
protected:
    void SetUp() override
    {
        room.present();
        studio.emplace(&room, LocalHost::divu, [this](auto ended) { outcome = ended; });
        ASSERT_TRUE(waitUntil([&] { return studio->editor().ready(); }));
    }

    // Works the page's own controls.
    void run(const QString& script)
    {
        // The script runs in another process and this call returns at once, so tests must wait for
        // its effect.
        studio->editor().view()->findChild<QWebEngineView*>()->page()->runJavaScript(script);
    }

    ui::Window room{"Room", {1036, 728}};
    // Declared after the window, so it is destroyed first, while the window it was given still
    // exists.
    std::optional<CharacterStudio> studio;
    std::optional<CharacterStudio::Outcome> outcome;
};

TEST_F(Studio, SavesALookThatTheNextCharacterWears)
{
    run("document.querySelector('[name=jacket][title=Wine]').click(); document.getElementById('save').click()");
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome, CharacterStudio::Outcome::saved);
    EXPECT_FALSE(ui::attachedSheet(&room));

    AvatarStage stage(LocalHost::divu);
    ASSERT_TRUE(waitUntil([&] { return stage.ready(); }));
    // This point lies on the sleeve. A wine red such as #7d2c44 has red 125 and green 44, and 125
    // is more than 88.
    const auto sleeve = still(stage).pixelColor(450, 660);
    EXPECT_GT(sleeve.red(), 2 * sleeve.green());
}

TEST_F(Studio, ResetForgetsTheSavedLook)
{
    // The look is saved after the studio has opened, so Reset has to clear what is stored and not
    // just what the page shows.
    ASSERT_TRUE(AvatarStage::save(Json{{"version", 1},
                                       {"recipe", {{"editor", "AvatarEditor"}, {"version", 1}, {"jacket", "#7d2c44"}}},
                                       {"motion", Json::object()}},
                                  LocalHost::divu));
    run("document.getElementById('reset').click()");
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    // A reset ends the studio as saved, not as cancelled, because it changes the stored look.
    EXPECT_EQ(outcome, CharacterStudio::Outcome::saved);
    EXPECT_FALSE(AvatarStage::profile(LocalHost::divu));
}

TEST_F(Studio, ExportsAFileThatAGltfLoaderReadsBack)
{
    run("document.getElementById('export').click()");
    const auto* window = ui::attachedSheet(&room);
    ASSERT_TRUE(waitUntil([&] { return ui::attachedSheet(window); }));
    // The dialog is accepted untouched, so the file gets the proposed name, which is looked for
    // below as Divu.vrm in the home folder.
    static_cast<QDialog*>(ui::attachedSheet(window))->accept();

    const auto loaded = runBounded({.executable = QStandardPaths::findExecutable("node"),
                                    .arguments = {sourcePath("tests/avatar/read-character.mjs"),
                                                  buildPath("npm/node_modules"), QDir::home().filePath("Divu.vrm")}},
                                   {.timeout = 60s});
    const auto contents = parseJsonObject(loaded.value().output).value();
    // A superset is enough: the file may hold more nodes and morphs than these.
    EXPECT_THAT(textListAt(contents, "nodes").value(),
                testing::IsSupersetOf(QStringList{"head", "face", "hair", "leftHand"}));
    EXPECT_THAT(textListAt(contents, "morphs").value(), testing::IsSupersetOf(QStringList{"open", "blink"}));

    // Exporting leaves the studio open, so it still takes Cancel to get an outcome.
    run("document.getElementById('cancel').click()");
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome, CharacterStudio::Outcome::cancelled);
}

} // namespace
} // namespace sollerin
