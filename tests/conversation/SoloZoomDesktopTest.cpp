#include "Sollerin/audio/BlackHoleAudioBus.h"
#include "tests/conversation/SessionFixture.h"
#include "tests/support/meeting/MeetingPeer.h"
#include "tests/support/sound/Sound.h"
#include "tests/support/speech/Spoken.h"

namespace sollerin {
namespace {

// A single sentence within the 280 characters allowed for a reply, yet long enough to be talked
// over while it plays.
constexpr auto longReply = "Once upon a time a small boat left the harbour early in the morning and sailed along the "
                           "coast all day long while the wind grew and the rain came down on the open sea";

// A session over the compatibility pair, with the stand-in meeting client at its other end.
class SoloZoom : public SessionFixture {
protected:
    void joinMeeting()
    {
        session.reset();
        // The scheduled job holds its own share of the route, so the beat stops before the route
        // is let go.
        beat.stop();
        route.reset();
        meeting.reset();
        meeting = MeetingPeer::join();
        std::shared_ptr<DeviceBus> bus;
        // The pair is asked for repeatedly after the client has joined. An exception leaves the
        // caller's steps too, whereas a failed ASSERT would only leave this function.
        if (!meeting || !waitUntil([&] { return (bus = BlackHoleAudioBus::confirmedZoomPair()) != nullptr; }))
            throw std::runtime_error("The meeting could not be set up.");
        route = std::make_shared<DeviceAudio>(DeviceSelection::audio, bus);
        EXPECT_TRUE(route->acquire());
        // Keeps renewing the route that was just acquired, so that its lease does not run out
        // during a long test.
        beat.schedule(300, [held = route] { held->renew(); });
        make();
        session->virtualRoute = route;
        // A capture that a stall has broken would otherwise wait for the user to try again.
        session->onPracticeState = [this](Phase phase) {
            if (phase == Phase::ready && primary->title() == "Try again")
                session->end(message->text());
        };
    }

    void say(const QString& text) { meeting->say({.rate = 16'000, .samples = spoken(text)}); }

    // Takes a session that the assistant started up to its first question.
    Json startWithOpenMic(InterruptionGate::Mode mode)
    {
        joinMeeting();
        session->soloRequested = session->openRequested = true;
        session->setReaderStart([] { return true; });
        LiveVoice::Interruptions interruptions{.mode = mode};
        interruptions.settings.apply({{"after_pause_is_bid", false}, {"decision_window_ms", 700}, {"prosody", "off"}});
        session->configureInterruption(interruptions);
        if (!pairs())
            return {};
        // Started without waiting for its answer. No click or act follows here: the session is to
        // begin listening with the reader in place, and the answer arrives after the question has
        // been spoken.
        auto reader = chat.run("next");
        if (!reaches(Phase::listening))
            return {};
        say("Divu, can you tell me a short story?");
        return reader.answer();
    }

    // Waits for audio that advances and not just for the phase, so an interruption meets a reply
    // that is really sounding. A finished session ends the wait, and the phase check then fails.
    bool replyIsUnderWay()
    {
        return waitUntil([&] { return session->replyAudioAdvancing() || session->phase() == Phase::finished; }) &&
               reaches(Phase::speaking);
    }

    bool meetingHeardSound()
    {
        // One sample above 0.05 is enough, while faint noise below that counts as silence.
        return std::ranges::any_of(meeting->heard(), [](float sample) { return sample > 0.05F; });
    }

    // Members are destroyed in reverse, so the beat goes before the route it renews, and the route
    // before the meeting.
    std::unique_ptr<MeetingPeer> meeting;
    std::shared_ptr<DeviceAudio> route;
    // Off the main thread, which a slow build keeps busy for longer than the lease lasts.
    AudioWorker beat{"beat"};
};

TEST_F(SoloZoom, WithoutSoloModeBothQuestionAndReplyAreReviewed)
{
    EXPECT_TRUE(onceUndisturbed([&] {
        joinMeeting();
        // The comma lets act run only after pairing has succeeded, and then tests the phase.
        if (!pairs() || (session->act(), !reaches(Phase::listening)))
            return false;
        say("Divu, can you tell me a short story?");
        if (!reaches(Phase::reviewing))
            return false;
        sheet()->button(0)->click();
        // Left running, because its answer comes with the end of the playback, which waits for the
        // approval below.
        auto reply = chat.run("reply", chat.run("next").answer(), "Once upon a time.");
        if (!reaches(Phase::hand))
            return false;
        // Return presses no button on this sheet, so a stray key cannot release the reply into the
        // meeting.
        EXPECT_EQ(ui::buttonForKey(sheet(), Qt::Key_Return), nullptr);
        EXPECT_FALSE(meetingHeardSound());
        sheet()->button(0)->click();
        return reply.answer()["playback"] == "played" && meetingHeardSound();
    })) << message->text().toStdString();
}

TEST_F(SoloZoom, ObeysSignalsAndSpeaksOnlyAfterTheMicCheck)
{
    EXPECT_TRUE(onceUndisturbed([&] {
        joinMeeting();
        session->soloRequested = true;
        session->addressing.mode = SoloAddressing::Mode::contextual;
        // Signals are refused until the session has been paired and started.
        EXPECT_EQ(session->applyMeetingSignal("privacyPause")["error"], "consent_required");
        if (!pairs() || (session->act(), !reaches(Phase::listening)))
            return false;
        for (const char* signal : {"privacyPause", "waitForName"})
            session->applyMeetingSignal(signal);
        // The active signals come in a fixed order, not in the order in which they were applied.
        if (session->meetingSignalStatus()["activeSignals"] != Json::array({"waitForName", "privacyPause"}))
            return false;
        session->applyMeetingSignal("resumeConversation");
        // The remark about the kettle is decoded and then dropped, after which the session listens
        // again. The next command below therefore gets only the question with the name.
        for (const char* words : {"The kettle is boiling over there", "Divu, can you tell me a short story?"}) {
            if (!reaches(Phase::listening) || (say(words), !reaches(Phase::decoding)))
                return false;
        }
        const Json question = chat.run("next").answer();
        auto reply = chat.run("reply", question, "Once upon a time.");
        if (!reaches(Phase::hand))
            return false;
        EXPECT_EQ(question["text"], "Divu can you tell me a short story");
        EXPECT_FALSE(meetingHeardSound());
        primary->click();
        // The signal ends the session in the middle of the reply, and the chat's waiting command
        // is told so.
        return replyIsUnderWay() && session->applyMeetingSignal("holdThought")["sessionEnded"] == true &&
               reply.answer()["error"] == "ended";
    })) << message->text().toStdString();
}

TEST_F(SoloZoom, TalksOverAnAcknowledgmentAndYieldsToAQuestionWithoutLosingItsStart)
{
    EXPECT_TRUE(onceUndisturbed([&] {
        const Json question = startWithOpenMic(InterruptionGate::Mode::natural);
        auto reply = chat.run("reply", question, longReply);
        if (!replyIsUnderWay())
            return false;
        say("Yeah.");
        // Also stops waiting when the reply breaks off, so the wrong outcome shows at once.
        if (!waitUntil(
                [&] { return session->reactionCounts()["ignored"] == 1 || session->phase() != Phase::speaking; }))
            return false;
        // One second is longer than the 700 ms decision window, so a late decision to yield would
        // show here.
        const Deadline dismissed(1s);
        if (!waitUntil([&] { return dismissed.hasPassed(); }) || session->phase() != Phase::speaking)
            return false;
        say("Divu, how many people are in the meeting?");
        if (reply.answer()["playback"] != "interrupted")
            return false;
        Json next = chat.run("next").answer();
        // The name at the start was spoken over the reply and must still be in the text.
        return next["text"] == "Divu how many people are in the meeting" && next["interruptedPrevious"] == true;
    })) << message->text().toStdString();
}

TEST_F(SoloZoom, InCommandModeStopsForACommand)
{
    EXPECT_TRUE(onceUndisturbed([&] {
        const Json question = startWithOpenMic(InterruptionGate::Mode::command);
        auto reply = chat.run("reply", question, longReply);
        if (!replyIsUnderWay())
            return false;
        // The command stops the reply but not the session, which goes back to listening.
        say("Divu, hold on.");
        return reply.answer()["playback"] == "interrupted" && reaches(Phase::listening);
    })) << message->text().toStdString();
}

} // namespace
} // namespace sollerin
