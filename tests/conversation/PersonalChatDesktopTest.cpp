/*
 * Takes whole sessions through pairing, spoken questions and replies, and judges them by the
 * panel's texts, the session's phase and the JSON that the scripted chat client gets back. The
 * fixture's constructor makes a paired session; a test that needs another kind calls make again,
 * which replaces session and chat. The question returned by hear is handed back with the reply,
 * which ties the reply to its turn. The last three tests connect no chat and read an excerpt aloud
 * instead.
 */
#include "Sollerin/conversation/PersonalChatSettings.h"
#include "platform/audio/AudioServer.h"
#include "platform/security/Digest.h"
#include "tests/conversation/SessionFixture.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/speech/Spoken.h"

namespace sollerin {
namespace {

class PersonalChat : public SessionFixture {
protected:
    PersonalChat() { make(); }

    // The session must already be listening. The talker lives until the answer to next has been
    // read, because a return value is worked out before the locals are destroyed.
    Json hear(const QString& question)
    {
        const Talker talker(question);
        return chat.run("next").answer();
    }

    // The three requests are set before pairing. The main button stays disabled, so the session
    // can only go on through startAfterHandover, and that refuses until personalPeerCurrent
    // confirms the peer. A failed ASSERT leaves just this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void handOver()
    {
        session->ongoingRequested = session->naturalRequested = session->continuationRequested = true;
        ASSERT_TRUE(pairs());
        EXPECT_FALSE(primary->isEnabled());
        ASSERT_TRUE(session->acceptStageHandoff());
        EXPECT_FALSE(session->startAfterHandover());
        session->personalPeerCurrent = [] { return true; };
        ASSERT_TRUE(session->startAfterHandover());
        ASSERT_TRUE(reaches(Phase::listening));
    }
};

TEST_F(PersonalChat, AnswersAnAddressedQuestionOnceAndListensAgain)
{
    TimingMetrics metrics;
    int takes = 0;
    session->onTimingMetrics = [&](const TimingMetrics& reported) { metrics = reported; };
    session->onAvatarPlayback = [&](const Json&, const auto&) { ++takes; };
    ASSERT_TRUE(pairs());
    const QFileInfo socket(folders::caches() + "/sollerin-live-" + chat.code + "/chat.sock");
    // Read and write for the owner only; other users on the machine cannot connect to the socket.
    EXPECT_EQ(std::filesystem::status(socket.filesystemFilePath()).permissions(), std::filesystem::perms(0600));
    primary->click();
    ASSERT_TRUE(reaches(Phase::listening));
    // The number is that of the turn now open, so it shows 2 once the first has been answered. The
    // 30 is the turn limit set in make.
    EXPECT_EQ(state->text(), "Listening  ·  1 of 30");

    const Json question = hear("Divu, can you tell me a short story?");
    EXPECT_EQ(question["text"], "Divu can you tell me a short story");
    EXPECT_EQ(session->channelActivity()["audioSource"], "none");

    // A copy with the same code but another thread, so it is the thread that the refusals below go
    // by.
    ScriptChat stranger = chat;
    stranger.session = "thread-2";
    EXPECT_EQ(stranger.run("connect").answer()["error"], "already_paired");
    EXPECT_EQ(stranger.run("reply", question, "Not mine.").answer()["error"], "not_paired");
    // A reply refused for its Markdown does not use up the question: the plain one after it is
    // accepted. Only then is the question closed, and the same reply again is stale and is not
    // played, which keeps takes at 1.
    EXPECT_EQ(chat.run("reply", question, "**Once**").answer()["error"], "invalid");
    EXPECT_EQ(chat.run("reply", question, "Once upon a time.").answer()["status"], "accepted");
    EXPECT_EQ(chat.run("reply", question, "Once upon a time.").answer()["error"], "stale");
    EXPECT_EQ(takes, 1);
    EXPECT_TRUE(metrics.contains("voiceInMs"));

    ASSERT_TRUE(reaches(Phase::listening));
    EXPECT_EQ(state->text(), "Listening  ·  2 of 30");
    // The spoken wish ends the session, and the waiting next gets an error in place of the words.
    EXPECT_EQ(hear("Divu, let's go off the record.")["error"], "ended");
    EXPECT_TRUE(session->offRecord());
    EXPECT_EQ(endReasons, std::vector{Diagnostics::Reason::privacy});
    EXPECT_TRUE(folderGoes());
    stop->click();
    // The stop button runs the callback given in make, which resets this pointer.
    EXPECT_FALSE(session);
}

TEST_F(PersonalChat, KeepsUnaddressedSpeechPrivateUntilTheUserSendsIt)
{
    ASSERT_TRUE(pairs());
    primary->click();
    // The first pass throws the draft away and the second sends it, so the next command after the
    // loop shows that only the second reached the chat.
    for (const bool send : {false, true}) {
        ASSERT_TRUE(reaches(Phase::listening));
        const Talker talker("Can you tell me a short story?");
        ASSERT_TRUE(reaches(Phase::reviewing));
        // The search goes by the Qt base class and the cast is unchecked, so the first plain text
        // editor in the sheet has to be a TextView.
        auto* const draft = static_cast<ui::TextView*>(sheet()->findChild<QPlainTextEdit*>());
        EXPECT_EQ(draft->text(), "can you tell me a short story");
        draft->setText(" A long\nstory ");
        sheet()->findChild<QCheckBox*>()->click();
        if (send)
            sheet()->button(0)->click();
        else
            EXPECT_TRUE(session->discardLocalDraft());
        // The click on the sheet's check box does not end up in the stored setting.
        EXPECT_FALSE(PersonalChatSettings(Defaults::standard()).hideDrafts());
    }
    const Json question = chat.run("next").answer();
    // The edited text is sent, trimmed and with its line break turned into a space.
    EXPECT_EQ(question["text"], "A long story");
    EXPECT_TRUE(chat.run("reply", question, "No.").answer()["ok"]);

    ASSERT_TRUE(reaches(Phase::listening));
    const Talker talker("Can you tell me a short story?");
    // This time the same words open no draft. The microphone goes off and the attempt is not
    // counted: one answered question still reads as 1 of 30.
    ASSERT_TRUE(reaches(Phase::ready));
    EXPECT_EQ(message->text(), "Please start with “Divu” and ask again.");
    EXPECT_EQ(detail->text(), "1 of 30 complete. Mic off. Choose Try again within 90 seconds.");
}

TEST_F(PersonalChat, WithdrawsAQuestionThatTheUserGoesOnWith)
{
    ASSERT_NO_FATAL_FAILURE(handOver());
    const Json aside = hear("The kettle is boiling over there");
    EXPECT_EQ(aside["attribution"], "candidate");
    // An overheard remark reaches the chat marked as a candidate, and skipping it sends the
    // session back to listening without a reply.
    EXPECT_TRUE(chat.run("skip", aside).answer()["ok"]);
    ASSERT_TRUE(reaches(Phase::listening));

    const Json first = hear("Can you tell me a short story");
    EXPECT_TRUE(session->channelActivity()["continuationActive"]);
    // Speech that goes on before the answer withdraws the first question. An answer to it is then
    // superseded, and next delivers both parts as one text.
    const Talker more("about the people in the office");
    ASSERT_TRUE(reaches(Phase::listening));
    EXPECT_EQ(chat.run("answer", first, "Too early.").answer()["error"], "superseded");
    const Json whole = chat.run("next").answer();
    EXPECT_THAT(whole["text"].get<std::string>(), testing::MatchesRegex("can you tell me .* in the office"));
    // Neither the skipped remark nor the withdrawn question counts, so this is answer number 1.
    EXPECT_EQ(chat.run("answer", whole, "Gladly.").answer()["count"], 1);
}

TEST_F(PersonalChat, ChangesItsHostBetweenTurnsAndGivesWayToARealtimeVoice)
{
    ASSERT_NO_FATAL_FAILURE(handOver());
    ASSERT_TRUE(session->installHostProfile({"kavio", "Kavio Stone", "Kavio", "zudiva", "2d", "system"}));
    // The new host does not take over within the install call, so the wake name is awaited before
    // anyone uses it.
    ASSERT_TRUE(waitUntil([&] { return session->wakeName() == "Kavio"; }));
    ASSERT_TRUE(reaches(Phase::listening));
    const Json question = hear("Kavio, what is the weather like today?");
    EXPECT_EQ(question["attribution"], "addressed") << question;
    EXPECT_EQ(question["hostDisplayName"], "Kavio Stone");
    EXPECT_TRUE(chat.run("reply", question, "Mild.").answer()["ok"]);

    ASSERT_TRUE(reaches(Phase::listening));
    // The proof is a hash over a fixed prefix and this session's code. It is compared exactly, so
    // the same digits in upper case are refused.
    const QString proof = sha256Hex(("sollerin-live-switch-v01:" + session->code).toUtf8());
    EXPECT_FALSE(session->readyForLiveSwitch(proof.toUpper()));
    EXPECT_TRUE(waitUntil([&] { return session->finishForLiveSwitch(proof); }));
}

TEST_F(PersonalChat, RefusesTheOtherClientAndAMicrophoneThatIsNotAllowed)
{
    chat.client = "claude";
    EXPECT_FALSE(pairs());
    EXPECT_EQ(message->text(), "Wrong chat client. Nothing was sent.");

    // make assigns a new chat, which also undoes the changed client.
    make();
    ASSERT_TRUE(pairs());
    storePermission(Permission::microphone, PermissionStatus::denied);
    primary->click();
    // endReasons spans both sessions, so the one with the wrong client has added no reason.
    EXPECT_EQ(endReasons, std::vector{Diagnostics::Reason::permission});
}

TEST_F(PersonalChat, APresentationWaitsForTheMeetingsSharedSound)
{
    // Has to be set before make, which passes it on when it creates the session.
    presentation = true;
    make();
    ASSERT_TRUE(pairs());
    primary->click();
    EXPECT_EQ(state->text(), "Waiting for sound");
    EXPECT_EQ(session->phase(), Phase::ready);
}

TEST_F(PersonalChat, NeverFollowsTheDefaultOutputToAnotherDevice)
{
    const auto chooseOutput = [](const QString& uid) {
        runOnDesktop("pw-metadata",
                     {"0", "default.configured.audio.sink", "{\"name\":\"" + uid + "\"}", "Spa:String:JSON"});
        return waitUntil([device = awaitDevice(uid)] { return audioGraph()->defaultOutput == device; });
    };
    // Eleven times 25 characters, less the last space, gives 274: within the 280 allowed for a
    // reply, yet long enough for the output to change while it is read.
    const QString reply = QString("The boat leaves at nine. ").repeated(11).trimmed();
    make(PracticeInput::excerpt);
    session->readExcerpt(reply);
    ASSERT_TRUE(reaches(Phase::speaking));
    // EXPECT from here on, since a failed ASSERT would return before the last line gives the desk
    // speakers back to later tests.
    EXPECT_TRUE(chooseOutput("BlackHole16ch_UID"));
    EXPECT_TRUE(reaches(Phase::finished));
    EXPECT_EQ(message->text(), "Playback stopped because the output device changed.");

    make(PracticeInput::excerpt);
    session->readExcerpt(reply);
    // The other device is still the default, so the new session refuses at once and nothing is
    // awaited.
    EXPECT_EQ(message->text(), "Playback stopped. Check the Mac’s audio output.");
    EXPECT_TRUE(chooseOutput("desk-speakers"));
}

TEST_F(PersonalChat, ReadsATimedSequenceWithoutAChat)
{
    make(PracticeInput::excerpt);
    // The plan is set first because the line to read comes from it.
    session->timingPlan = TimedSpeech::create("Oh", 2, 300);
    session->readExcerpt(session->timingPlan->line());
    ASSERT_TRUE(reaches(Phase::finished));
    EXPECT_EQ(message->text(), "2 repetitions · 300 ms pauses. Played on this Mac.");
}

TEST_F(PersonalChat, StartsALongReplyWithItsFirstSentence)
{
    QStringList shown;
    make(PracticeInput::excerpt);
    session->selectedEngine = VoiceEngine::qwen;
    session->earlySpeech = true;
    // Notes the message at each playback, so a reply spoken in two parts leaves two entries.
    session->onAvatarPlayback = [&](const Json&, const auto&) { shown << message->text(); };
    session->readExcerpt("We start with the harbour. Then we look at everything else on the list.");
    ASSERT_TRUE(reaches(Phase::finished));
    EXPECT_EQ(message->text(), "Reply read on this Mac. No chat was connected.");
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1], "Then we look at everything else on the list.");
}

} // namespace
} // namespace sollerin
