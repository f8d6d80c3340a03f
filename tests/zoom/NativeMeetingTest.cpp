/*
 * Checks the panel that talks to a meeting bridge, a separate process that exchanges one JSON
 * object per line with it. The first tests decode single states and ask for the status of the
 * program's own bridge. The fixture then puts a scripted bridge into a temporary folder and makes
 * that folder the launch root, so the panel runs the script instead. A test writes the lines that
 * the script will say, clicks the controls as a user would, and compares what the script recorded.
 */
#include "Sollerin/zoom/NativeMeeting.h"

#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/zoom/ExcerptReview.h"
#include "platform/core/Bundle.h"
#include "platform/core/Folders.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Words.h"
#include "platform/ui/Kit.h"
#include "tests/support/main/Testing.h"

#include <QClipboard>

namespace sollerin {
namespace {

const QString code = "0123456789AB";
const QString clip = "0A1B2C3D-0000-4000-8000-00000000000F";

// Says each of its lines in turn: the first at once, every other after a line from the panel, which it records.
constexpr auto scriptedBridge = R"(
import { appendFileSync, readFileSync } from "node:fs";
import { createInterface } from "node:readline";
if (process.argv[2].endsWith("status")) {
  process.stdout.write(readFileSync("status"));
} else {
  const lines = readFileSync("lines", "utf8").split("\n");
  console.log(lines.shift());
  for await (const line of createInterface({ input: process.stdin })) {
    appendFileSync("received", line + "\n");
    if (lines.length) console.log(lines.shift());
  }
})";

// Members given by a case replace these defaults, which the row with the 401 character message
// relies on.
Json state(const Json& members)
{
    return merged({{"event", "state"}, {"message", "Hello"}}, members);
}

TEST(NativeMeetingState, IsAcceptedOnlyInTheModeThatItFits)
{
    const Json review{{"action", "review"}, {"draftID", clip}, {"draftText", "Words"}};
    // Each row names the modes in which the state is acceptable. Unknown members are ignored and a
    // null action counts as none, but a wrong type or an excess length spoils the state. Limits
    // are inclusive: a turn of 128 characters passes and 129 fails, 10 completed of 10 passes and
    // 3 of 2 fails.
    const std::pair<Json, QString> cases[] = {
        {{{"unknown", 1}, {"action", nullptr}}, "both"},
        {{{"pairing", 1}}, "neither"},
        {{{"message", std::string(401, 'x')}}, "neither"},
        {{{"pairing", true}, {"final", true}}, "neither"},
        {{{"action", "dance"}}, "neither"},
        {{{"action", "join"}}, "run"},
        {{{"action", "join"}, {"hostRecordingChoice", true}}, "both"},
        {{{"action", "join"}, {"hostRecordingChoice", true}, {"maxTurns", 3}}, "run"},
        {{{"action", "join"}, {"hostRecordingChoice", true}, {"maxTurns", 2}}, "neither"},
        {{{"action", "confirm"}, {"turn", std::string(128, 'x')}}, "run"},
        {{{"action", "confirm"}, {"turn", std::string(129, 'x')}}, "neither"},
        {{{"action", "send"}, {"turn", "x"}}, "neither"},
        {{{"turnLimit", 10}, {"completed", 10}}, "run"},
        {{{"turnLimit", 2}, {"completed", 3}}, "neither"},
        {{{"turnLimit", 2}}, "neither"},
        {review, "listen"},
        {merged(review, {{"draftID", "clip"}}), "neither"},
        {merged(review, {{"draftText", std::string(1401, 'x')}}), "neither"},
    };
    for (const auto& [members, modes] : cases) {
        for (const bool listenOnly : {false, true}) {
            // The state always claims the mode that it is tested in, so a refusal comes from the
            // other members. The check after the loop covers a state that leaves listenOnly out.
            const auto decoded =
                NativeMeetingState::decode(toBytes(state(merged(members, {{"listenOnly", listenOnly}}))));
            EXPECT_EQ(decoded && decoded->isAcceptable(listenOnly),
                      isOneOf(modes, "both", listenOnly ? "listen" : "run"))
                << members;
        }
    }
    EXPECT_FALSE(NativeMeetingState::decode(toBytes(state(Json::object())))->isAcceptable(true));
}

TEST(NativeMeetingBridge, OurOwnSaysThatItCannotJoin)
{
    const auto status = NativeMeeting::status(false);
    EXPECT_FALSE(status.ready);
    EXPECT_TRUE(status.reason.contains("cannot join"));
}

class NativeMeetingTest : public testing::Test {
protected:
    void SetUp() override
    {
        LaunchSettings settings({}, Bundle::main());
        settings.root = runtime.path();
        // The settings are global to the process, so TearDown must put the default ones back for
        // the tests that follow.
        fixLaunchSettings(settings);
        writeTestFile(runtime.filePath("desktop/native-meeting.mjs"), scriptedBridge);
        writeTestFile(runtime.filePath("status"), R"({"ready":true,"reason":"Ready"})");
    }

    void TearDown() override
    {
        // The meeting goes first, while the folder, the settings and the controls that it uses
        // still exist.
        meeting.reset();
        fixLaunchSettings(LaunchSettings({}, Bundle::main()));
    }

    void start(bool listenOnly, const QByteArrayList& lines)
    {
        writeTestFile(runtime.filePath("lines"), lines.join('\n'));
        // The callback destroys the very meeting that calls it, so the caller must not touch the
        // object afterwards. A test sees that it ran by the empty optional.
        meeting.emplace(code, controls, listenOnly, [this] { meeting.reset(); });
        meeting->start();
    }

    [[nodiscard]] bool offers(const QString& title)
    {
        return waitUntil([&] { return controls.primary->title() == title; });
    }
    [[nodiscard]] bool finishes()
    {
        return waitUntil([&] { return meeting->finished(); });
    }

    template <typename Widget>
    Widget* shown() const
    {
        // findChildren matches by meta-object, which a class without Q_OBJECT shares with its
        // base. The dynamic_cast tells such classes apart.
        for (auto* const child : window.findChildren<QWidget*>()) {
            if (auto* const widget = dynamic_cast<Widget*>(child))
                return widget;
        }
        return nullptr;
    }

    Json received() const
    {
        // Joins the recorded lines into one array: {"a":1} and {"b":2} on two lines become
        // [{"a":1},{"b":2}]. Trimming first drops the last line break, which would leave a
        // trailing comma, and a file that can't be read gives an empty array.
        return parseJson('[' + readFile(runtime.filePath("received"), 4096).value_or("").trimmed().replace('\n', ',') +
                         ']')
            .value();
    }

    const QTemporaryDir runtime;
    ui::Window window{"Launcher", {520, 500}};
    const NativeMeeting::Controls controls{
        window.add(new ui::Label, {}),  window.add(new ui::Label, {}),
        window.add(new ui::Label, {}),  window.add(new ui::Button, {}),
        window.add(new ui::Button, {}), window.add(new ui::ImageView, {20, 200, 480, 270})};
    std::optional<NativeMeeting> meeting;
};

TEST_F(NativeMeetingTest, JoinsWithConsentGrantsATurnAndStopsInOrder)
{
    // The script moves on only when the panel writes: the join answer brings the confirm state,
    // the granted turn brings pairing, and stop brings the final state. Copying the prompt writes
    // nothing, so three records are expected in the end.
    start(false,
          {toBytes(state({{"action", "join"}, {"hostRecordingChoice", true}, {"maxTurns", 3}})),
           toBytes(state(
               {{"action", "confirm"}, {"turn", "one"}, {"turnLimit", 3}, {"completed", 0}, {"chatSuffix", "ab12"}})),
           toBytes(state({{"pairing", true}})), toBytes(state({{"final", true}, {"message", "Left."}}))});
    ASSERT_TRUE(offers("Confirm & join"));
    EXPECT_FALSE(controls.primary->isEnabled());
    shown<ui::PopUp>()->setCurrentIndex(1);
    shown<ui::CheckBox>()->click();
    controls.primary->click();

    ASSERT_TRUE(offers("Grant this turn"));
    EXPECT_EQ(controls.label->text(), "0/3 answered · …ab12");
    controls.primary->click();
    ASSERT_TRUE(offers("Copy prompt"));
    controls.primary->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("up to 3 spoken questions"));

    controls.stop->click();
    ASSERT_TRUE(waitUntil([&] { return controls.message->text() == "Left." || meeting->finished(); }) && finishes());
    EXPECT_EQ(controls.detail->text(), "No automatic replay.");
    EXPECT_EQ(received(),
              (Json{{{"action", "join"}, {"chatConsent", "yes"}, {"allowHostRecording", "no"}, {"turnLimit", "3"}},
                    {{"action", "confirm"}, {"turn", "one"}},
                    {{"action", "stop"}}}));
    EXPECT_TRUE(waitUntil([] { return !QFileInfo::exists(folders::caches() + "/sollerin-live-" + code); }));
    // Once the meeting has finished, the same button closes the panel through the callback.
    controls.stop->click();
    EXPECT_FALSE(meeting);
}

TEST_F(NativeMeetingTest, SharesOnlyTheSelectedWordsAndStopsAtABadLine)
{
    start(
        true,
        {toBytes(state(
             {{"listenOnly", true}, {"action", "review"}, {"draftID", clip}, {"draftText", "Private. Next steps ."}})),
         "not a state"});
    ASSERT_TRUE(offers("Send selection"));
    // A selection of blanks alone can't be sent. The next one is sent without its outer blanks, as
    // "Next steps", and "Private." never reaches the bridge.
    shown<ExcerptReview>()->select(" ");
    EXPECT_FALSE(controls.primary->isEnabled());
    shown<ExcerptReview>()->select(" Next steps ");
    controls.primary->click();
    EXPECT_FALSE(shown<ExcerptReview>());

    ASSERT_TRUE(finishes());
    EXPECT_EQ(controls.message->text(), "The native connection could not be confirmed.");
    EXPECT_EQ(received()[0], (Json{{"action", "share"}, {"draftID", clip}, {"text", "Next steps"}}));
}

TEST_F(NativeMeetingTest, LaunchesNothingAfterABadProbeOrIntoAUsedFolder)
{
    const QByteArray longReason = R"({"ready":true,"reason":")" + QByteArray(321, 'x') + "\"}";
    // The last answer is valid JSON, since blanks may follow the object, so it can be refused only
    // for its size.
    for (const auto& answer :
         {QByteArray("{}"), longReason, R"({"ready":true,"reason":"x"})" + QByteArray(4096, ' ')}) {
        writeTestFile(runtime.filePath("status"), answer);
        EXPECT_EQ(NativeMeeting::status(false).reason, "The native Zoom connection could not be verified.");
    }

    // Running SetUp again restores the good status answer, which leaves the existing folder as the
    // obstacle to the launch.
    SetUp();
    QDir(folders::caches()).mkdir("sollerin-live-" + code);
    start(false, {toBytes(state({{"action", "send"}}))});
    ASSERT_TRUE(finishes());
    EXPECT_EQ(controls.message->text(), "The native connection could not be confirmed.");
}

} // namespace
} // namespace sollerin
