/*
 * Holds whole spoken conversations with the installed application: the tests press its buttons,
 * speak questions into its microphone, answer as the chat and transcribe what comes out of the
 * speakers. The fixture first clears the stored defaults and grants the microphone, so the
 * application starts from a known state. Pairing details travel over the clipboard, from the
 * application to the test. A recorder has to be open before the speech it is meant to catch.
 */
#include "platform/audio/Pcm.h"
#include "platform/core/Defaults.h"
#include "platform/speech/Recognizer.h"
#include "platform/system/Permissions.h"
#include "tests/support/Assistant.h"
#include "tests/support/InstalledApp.h"
#include "tests/support/chat/ScriptChat.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/speech/Spoken.h"

#include <QClipboard>
#include <QScreen>

namespace sollerin {
namespace {

struct Turn {
    QString question;
    QString answer;
    // Words of the answer that a listener at the speakers must be able to make out.
    QString keywords;
};

// The tests lean on the shape of these texts: they strip a comma and a question mark to get the
// expected transcript, cut the name off at the first comma and space, and search for the keywords
// with their case as written.
const Turn turns[] = {
    {"Divu, can you tell me a short story?", "Once upon a time a small boat sailed across the water.", "small boat"},
    {"Divu, how many people are in the meeting?", "There are only two people in the room this morning.", "two people"},
};

class Conversation : public testing::Test {
protected:
    // Runs before the test body and so before the application starts. A test that wants the
    // permission prompt overrides the microphone entry first.
    Conversation()
    {
        Defaults::standard().removeAll();
        storePermission(Permission::microphone, PermissionStatus::authorized);
    }

    static QStringList copied(const QString& pattern)
    {
        QRegularExpressionMatch match;
        EXPECT_TRUE(waitUntil([&] {
            return (match = QRegularExpression(pattern).match(QGuiApplication::clipboard()->text())).hasMatch();
        }));
        // Entry 0 is the whole match and the groups follow from 1. Without a match the list is
        // empty, so callers take groups with value(), which then gives an empty string instead of
        // reading past the end.
        return match.capturedTexts();
    }

    static QString heardAt(Recorder& speakers)
    {
        // Nothing is resampled here, so the recorder must run at Recognizer::sampleRate.
        return Recognizer::load()->transcribe(pcmFromFloats(speakers.samples())).value().text;
    }

    // Looks at the host's mouth in the window, which opens in the middle of the screen.
    static bool teethShow()
    {
        QScreen* const screen = QGuiApplication::primaryScreen();
        // On a 1920 by 1080 screen the centre is (959, 539), so the patch starts at (754, 444) and
        // covers 70 by 46 pixels. A window that opens elsewhere or is laid out anew needs new
        // offsets.
        const QPoint corner = screen->geometry().center() - QPoint(205, 95);
        const QImage mouth = screen->grabWindow(0, corner.x(), corner.y(), 70, 46).toImage();
        int whitePixels = 0;
        for (int y = 0; y < mouth.height(); ++y) {
            for (int x = 0; x < mouth.width(); ++x)
                whitePixels += qBlue(mouth.pixel(x, y)) > 210;
        }
        // More than 20 of the 3,220 pixels must be bright in blue, which white teeth are and red
        // lips are not. An empty grab counts none and answers false.
        return whitePixels > 20;
    }

    static bool asks(const InstalledApp& app, const QString& question)
    {
        if (!app.shows("Your microphone is on"))
            return false;
        // Speaking starts only once the microphone is reported on, or the first words could be
        // lost. The talker stays in scope until it has finished.
        const Talker talker(question);
        return waitUntil([&] { return talker.hasFinished(); });
    }
};

TEST_F(Conversation, PairsByCodeAndAnswersTwoSpokenQuestions)
{
    // Has to come before the application is built, so that Start talking leads to the prompt that
    // Allow answers.
    storePermission(Permission::microphone, PermissionStatus::notDetermined);
    InstalledApp app;
    // With Alt held, the button leads to a pairing code; the next test presses it without and gets
    // an invitation prompt. The key is let go before the following presses, which are meant as
    // plain clicks.
    ASSERT_TRUE(runOnDesktop("xdotool", {"keydown", "alt"}));
    ASSERT_TRUE(app.press("Connect Codex…"));
    ASSERT_TRUE(app.shows("Pairing code"));
    ASSERT_TRUE(runOnDesktop("xdotool", {"keyup", "alt"}));
    ASSERT_TRUE(app.press("Copy request"));
    saveScreenshot("conversation-pairing");

    const QStringList command = copied(R"_(Run node "([^"]+)" codex connect (\w+) once)_");
    const ScriptChat chat{command.value(1), command.value(2)};
    ASSERT_EQ(chat.run("connect").answer()["status"], "connected");
    ASSERT_TRUE(app.shows("Chat connected"));
    saveScreenshot("conversation-ready");
    ASSERT_TRUE(app.press("Start talking"));
    ASSERT_TRUE(app.press("Allow"));

    for (const Turn& turn : turns) {
        ASSERT_TRUE(asks(app, turn.question)) << app.shownText().toStdString();
        saveScreenshot("conversation-listening");
        const Json question = chat.run("next").answer();
        // The question arrives without punctuation, the first one as "Divu can you tell me a short
        // story".
        EXPECT_EQ(textAt(question, "text"), QString(turn.question).remove(',').remove('?'));
        EXPECT_TRUE(app.shows("Waiting for Codex"));
        saveScreenshot("conversation-thinking");

        Recorder speakers("desk-speakers", Recognizer::sampleRate);
        EXPECT_FALSE(teethShow());
        // The reply runs on while the window is watched, and its answer is collected only after
        // the mouth was seen to open. The closed mouth just before rules out teeth that showed all
        // along.
        auto reply = chat.run("reply", question, turn.answer);
        EXPECT_TRUE(waitUntil(teethShow));
        saveScreenshot("conversation-speaking");
        EXPECT_EQ(reply.answer()["status"], "accepted");
        EXPECT_THAT(heardAt(speakers).toStdString(), testing::HasSubstr(turn.keywords.toStdString()));
    }

    // Without the host's name the question is not sent on by itself but waits as a draft.
    ASSERT_TRUE(asks(app, "Can you tell me a short story?"));
    ASSERT_TRUE(app.shows("Send this question to Codex?"));
    saveScreenshot("conversation-draft");
    EXPECT_TRUE(chat.run("stop").answer()["ok"]);
    EXPECT_TRUE(app.shows("Voice session stopped. Your microphone is off."));
    saveScreenshot("conversation-ended");
    ASSERT_TRUE(app.press("Done"));
    EXPECT_TRUE(app.shows("Connect Codex…"));
}

TEST_F(Conversation, PairsByInvitationAndTalksNaturallyAfterTheHandover)
{
    InstalledApp app;
    Assistant codex;
    ASSERT_TRUE(app.press("Connect Codex…"));
    ASSERT_TRUE(app.press("Copy Codex prompt"));
    const QStringList offer = copied(R"_(instance "(\w+)" and invitation "(\w+)")_");
    const Json invitation = {{"instance", offer.value(1)}, {"invitation", offer.value(2)}};
    ASSERT_EQ(codex.call("sollerin_chat_connect", invitation)["status"], "connected");
    // The invitation works once: the same pair is turned down the second time.
    EXPECT_EQ(codex.call("sollerin_chat_connect", invitation)["error"], "denied");

    ASSERT_TRUE(app.press("I consent to the displayed AI assistant controlling Sollerin on this Mac"));
    ASSERT_TRUE(succeeded(codex.await("mac_handover", {{"action", "listen"}}, {{"ok", true}})));

    for (const Turn& turn : turns) {
        ASSERT_EQ(codex.await("channel_status", Json::object(), {{"phase", "listening"}})["phase"], "listening");
        // section() drops the name and leaves "can you tell me a short story?". The question then
        // comes as a candidate, and the reply states that it was directed to the host.
        const Talker talker(turn.question.section(", ", 1));
        Json question = codex.call("chat_next");
        EXPECT_EQ(question["attribution"], "candidate");
        saveScreenshot("conversation-handed-over");

        Recorder speakers("desk-speakers", Recognizer::sampleRate);
        const Json reply = {{"turnId", question["turnId"]}, {"text", turn.answer}, {"directedToHost", true}};
        EXPECT_EQ(codex.call("chat_reply", reply)["status"], "accepted");
        EXPECT_THAT(heardAt(speakers).toStdString(), testing::HasSubstr(turn.keywords.toStdString()));
    }

    // begin() leaves this call open, so that withdrawing consent has a waiting reader to end, and
    // the call must come back as a failure.
    const int reader = codex.begin("chat_next");
    ASSERT_TRUE(app.press("Withdraw Consent"));
    EXPECT_FALSE(succeeded(codex.finish(reader)));
    EXPECT_TRUE(app.shows("Connect Codex…"));
}

TEST_F(Conversation, RehearsesWithGeneratedAndWithSpokenQuestions)
{
    InstalledApp app({.arguments = {"--practice-room"}});
    ASSERT_TRUE(app.press("Try two samples"));
    for (const char* hand : {"Hand raised  ·  1 of 2", "Hand raised  ·  2 of 2"}) {
        ASSERT_TRUE(app.shows(hand)) << app.shownText().toStdString();
        saveScreenshot("conversation-rehearsal");
        ASSERT_TRUE(app.press("Allow once"));
    }
    EXPECT_TRUE(app.shows("2 answers complete"));

    for (const char* button : {"Done", "Use my microphone", "Start listening"})
        ASSERT_TRUE(app.press(button));
    ASSERT_TRUE(asks(app, "Divu, what is the weather like today?"));
    ASSERT_TRUE(app.shows("Try again  ·  1 of 2"));
    saveScreenshot("conversation-retry");
    ASSERT_TRUE(app.press("Try again"));
    ASSERT_TRUE(asks(app, "Divu, read the word."));
    // The count still stands at 1 of 2: the question that had to be tried again used up neither of
    // the two.
    EXPECT_TRUE(app.shows("Hand raised  ·  1 of 2"));
}

TEST_F(Conversation, ReadsACopiedReplyAndATimedPhrase)
{
    InstalledApp app;
    Recorder speakers("desk-speakers", Recognizer::sampleRate);
    // Another program owns the clipboard: this one could not hand it over while it waits for the application.
    const QTemporaryDir folder;
    // The space and the newline around the answer make the application cope with blanks at the
    // ends of a copied reply.
    writeTestFile(folder.filePath("copied"), ' ' + turns[0].answer.toUtf8() + '\n');
    // With -quiet, xclip stays in the foreground, so the clipboard keeps its owner as long as this
    // child lives.
    const auto owner = ChildProcess::launch(
        Command{"/usr/bin/xclip", {"-quiet", "-selection", "clipboard", folder.filePath("copied")}}.grantDesktop());
    // Called for its wait alone: the button must not be pressed before the new text is on the
    // clipboard.
    copied("small boat");
    ASSERT_TRUE(app.press("Read copied…"));
    ASSERT_TRUE(app.shows("Read this aloud as Divu?"));
    saveScreenshot("conversation-copied");
    ASSERT_TRUE(app.press("Read aloud"));
    ASSERT_TRUE(app.shows("Reply read on this Mac. No chat was connected."));
    EXPECT_THAT(heardAt(speakers).toStdString(), testing::HasSubstr(turns[0].keywords.toStdString()));

    ASSERT_TRUE(app.press("Done"));
    ASSERT_TRUE(app.press("Speech timing…"));
    ASSERT_TRUE(app.shows("Repetitions"));
    saveScreenshot("conversation-timing");
    ASSERT_TRUE(app.press("Play on this Mac"));
    EXPECT_TRUE(app.shows("5 repetitions · 1000 ms pauses. Played on this Mac."));
}

TEST_F(Conversation, PreviewsTheVoiceInTheChosenHost)
{
    InstalledApp app;
    Recorder speakers("desk-speakers", Recognizer::sampleRate);
    ASSERT_TRUE(app.press("Preview voice"));
    ASSERT_TRUE(app.shows("VOICE PREVIEW    /    MIC OFF"));
    ASSERT_TRUE(app.shows("Reply read on this Mac. No chat was connected."));
    saveScreenshot("voice-preview");
    EXPECT_THAT(heardAt(speakers).toStdString(), testing::HasSubstr("explore"));
    ASSERT_TRUE(app.press("Done"));
    EXPECT_TRUE(app.shows("Connect Codex…"));
}

TEST_F(Conversation, TakesTheLaunchersTestRepliesThroughTheSimulatedMeeting)
{
    InstalledApp app({.arguments = {"--codex-voice", "0123456789AB", "--sdk-test"}, .full = true});
    ASSERT_TRUE(app.press("Copy request"));
    // Only the script's path comes from the clipboard. The code is the one given to the
    // application at launch, and the two must stay equal.
    const ScriptChat chat{copied(R"_(Use node "([^"]+)" connect)_").value(1), "0123456789AB"};
    ASSERT_TRUE(chat.run("connect").answer()["ok"]);
    ASSERT_TRUE(app.press("Start SDK test"));
    for (const Turn& turn : turns) {
        ASSERT_TRUE(app.shows("Listening  ·"));
        const Talker talker(turn.question);
        EXPECT_EQ(chat.run("reply", chat.run("next").answer(), turn.answer).answer()["status"], "accepted");
    }
    EXPECT_TRUE(app.shows("All simulated hand and mic resets passed."));
    saveScreenshot("conversation-launcher");
}

} // namespace
} // namespace sollerin
