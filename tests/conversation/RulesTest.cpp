/*
 * Checks the conversation rules that need no running session: which reply texts pass and how they
 * are split, how the level line wraps, and what is decided about turns, timings, end reasons,
 * pairing texts and settings. Most tests feed a table of inputs to one function and compare exact
 * results, so the values at the edges of the tables fix the limits. TurnContinuation and
 * PersonalChatSettings carry state from call to call, so the expectations about them hold only in
 * the order written.
 */
#include "Sollerin/common/LaunchSettings.h"
#include "Sollerin/conversation/LiveVoice.h"
#include "Sollerin/conversation/PairingRequests.h"
#include "Sollerin/conversation/PersonalChatSettings.h"
#include "platform/core/Bundle.h"
#include "tests/support/main/Testing.h"

#include <QTextBoundaryFinder>

namespace sollerin {
namespace {

// A null word means that the reply must pass; otherwise the issue has to contain the word.
TEST(ReplyChecks, RefuseWhatIsNotOnePlainLine)
{
    // Length is counted in UTF-16 units: 279 letters and an emoji of two units make 281, one too
    // many. It is checked before the characters, so 400 letters with a tab are reported as too
    // long, not as invisible. Single underscores within names, a spaced asterisk and a bare domain
    // are allowed, while a scheme or www makes a link in either case of letters.
    const std::pair<QString, const char*> cases[] = {
        {QString(280, 'A'), nullptr},
        {"Thanks 😀 for snake_case_names at example.com, 2 * 3 < 7.", nullptr},
        {"\n", "empty"},
        {QString(279, 'A') + "😀", "280"},
        {QString(400, 'A') + '\t', "280"},
        {"Hi\u200Dthere", "invisible"},
        {"One\u2028two", "invisible"},
        {QString("Half ") + QChar(0xD83D), "invisible"},
        {"See HTTPS://example.com", "link"},
        {"See www.example.com", "link"},
        {"It is **bold**", "Markdown"},
        {"It is _slanted_.", "Markdown"},
        {"[test](test)", "Markdown"},
        {"- a list", "Markdown"},
        {"A <b>tag", "Markdown"},
    };
    for (const auto& [reply, word] : cases) {
        const auto issue = LiveVoice::replyIssue(reply);
        EXPECT_TRUE(word ? issue && issue->contains(word) : !issue) << reply.toStdString();
    }
}

// In the second head neither "Yes." nor "Dr." nor the point in 3.14 may end the first part, so it
// runs to the exclamation mark.
TEST(ReplyChecks, SplitAtTheFirstSentenceEndThatLeavesTwoUsefulParts)
{
    const QString rest = "Then we can look at everything else on the list together.";
    for (const QString head : {"We start with the harbour.", "Yes. Dr. Lee paid 3.14 for it!"}) {
        const auto parts = LiveVoice::splitReply(head + ' ' + rest);
        EXPECT_EQ(parts.first, head);
        EXPECT_EQ(parts.rest, rest);
    }
    // These stay whole: the first part would be too short, the rest would be too short, or two
    // spaces follow the sentence.
    for (const QString& whole :
         {"Yes, we can. " + rest, rest + " Is that right?", "We start with the harbour.  " + rest})
        EXPECT_EQ(LiveVoice::splitReply(whole).first, whole);
}

TEST(ReplyChecks, MakeOneLineOfACopiedReply)
{
    EXPECT_EQ(LiveVoice::excerptLine("\n one\n\n\u00A0two \n"), "one two");
    // The limit applies to the raw text too: one letter and 4,096 spaces would shrink to "a" but
    // are refused. An invisible character makes the text invalid and is not simply removed.
    for (const QString& text : {QString(" \n"), QString(281, 'a'), "a" + QString(4'096, ' '), QString("a\u200Db")})
        EXPECT_EQ(LiveVoice::excerptLine(text), std::nullopt);
}

TEST(LevelLine, ShowsTheBarsAndWrapsOnlyBeforeTheWholeHint)
{
    using Input = LiveVoice::MeterInput;
    // Twelve bars stand for levels 0 to 1, so 0.5 fills 6. The seconds appear as minutes and
    // seconds, 299 as 4:59 and 61 as 1:01, and take the place of the advice to pause.
    const struct {
        Input input;
        double level;
        std::optional<int> secondsLeft;
        QString start, hint;
    } cases[] = {
        {Input::microphone, 0.5, std::nullopt, "Mac mic   ▮▮▮▮▮▮▯▯▯▯▯▯", "Pause to send. Stop cancels."},
        {Input::microphone, 1, 299, "Mac mic   ▮▮▮▮▮▮▮▮▮▮▮▮", "Session left 4:59 · Stop cancels."},
        {Input::virtualSpeaker, 0, 61, "Virtual speaker   ▯▯▯▯▯▯▯▯▯▯▯▯", "Session left 1:01 · Stop cancels."},
    };
    for (const auto& row : cases) {
        const QString line = LiveVoice::levelLine(row.input, row.level, row.secondsLeft);
        // The real line holds no-break spaces, which are swapped one for one just for the
        // comparison, so lengths and positions stay the same.
        const QString shown = QString(line).replace(QChar(0x00A0), u' ');
        EXPECT_EQ(shown, row.start + "    ·    " + row.hint) << shown.toStdString();

        const auto hintStart = line.size() - row.hint.size();
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
        // Ends up as the last place inside the line where it may wrap. That must be where the hint
        // starts, so that the hint moves to the next row in one piece. The end of the line is a
        // boundary as well, and the size check leaves it out.
        qsizetype lastBreak = 0;
        while (breaks.toNextBoundary() >= 0 && breaks.position() < line.size())
            lastBreak = breaks.position();
        EXPECT_EQ(lastBreak, hintStart) << shown.toStdString();
    }
}

TEST(TurnContinuation, SendsOnlyTheNewestPartOnceTheOldOneIsWithdrawn)
{
    TurnContinuation parts;
    const auto quiet = [](std::uint64_t) { return true; };
    // Nothing is taken before begin, and while token 5 is pending a second endpoint is refused.
    EXPECT_FALSE(parts.endpoint({.token = 5}));
    parts.begin();
    EXPECT_TRUE(parts.endpoint({.token = 5}));
    EXPECT_FALSE(parts.endpoint({.token = 6}));
    // Further speech withdraws token 5 under number 1, so resolving 5 no longer works.
    EXPECT_EQ(parts.resumeSpeech(), 1);
    EXPECT_FALSE(parts.resolve(5, TurnContinuation::Settle::stop, quiet));
    // Until the withdrawal is acknowledged, new parts are held back and the newer replaces the
    // older: 8 takes the place of 7. Speaking on in the meantime starts no second withdrawal.
    EXPECT_FALSE(parts.endpoint({.token = 7}));
    EXPECT_EQ(parts.resumeSpeech(), std::nullopt);
    EXPECT_FALSE(parts.endpoint({.token = 8}));
    EXPECT_FALSE(parts.acknowledged(2));
    // Only the number that was given out releases the held part, here 8, and the sequence moves on
    // to 2.
    EXPECT_EQ(parts.acknowledged(1).value().token, 8U);
    EXPECT_EQ(parts.sequence(), 2);
    EXPECT_TRUE(parts.resolve(8, TurnContinuation::Settle::listenOn, quiet));
    // A token that has been settled cannot open a turn again.
    EXPECT_FALSE(parts.endpoint({.token = 8}));
    EXPECT_TRUE(parts.listening() && !parts.pending());
}

TEST(TurnTiming, ReportsOnlyPlausibleIntervals)
{
    // Times are in seconds and endSilence in milliseconds. Voice in runs from 9 to 13.5,
    // recognition from 10 to 10.45, chat from 10.5 to 12.6 and preparation from 12.6 to 13.4.
    TurnTiming turn{.endSilence = 620,
                    .speechEnd = 9,
                    .decodeStart = 10,
                    .decoded = 10.45,
                    .chatStart = 10.5,
                    .generationStart = 12.6};
    EXPECT_EQ(timingLine(turn.metrics(13.4, 13.5)),
              "Voice in ~ 4.50 s  ·  Pause 0.62 s  ·  Recognition 0.45 s  ·  Chat 2.10 s  ·  Prep 0.80 s");
    EXPECT_FALSE(turn.metrics(13.4, std::nullopt).contains("voiceInMs"));
    turn.reviewTime = 2;
    // Recognition would now take 300.001 s and the chat would end before it began, 12.6 against
    // 13, so both are dropped and not clipped. Voice in is missing too, although its two ends are
    // unchanged.
    turn.decoded = 310.001;
    turn.chatStart = 13;
    EXPECT_EQ(turn.metrics(13.4, 13.5), (TimingMetrics{{"pauseMs", 620}, {"voiceMs", 800}, {"reviewMs", 2'000}}));
}

TEST(EndReason, GoesByCircumstancesThenSentenceThenPhase)
{
    using enum Diagnostics::Reason;
    const QString stopped = "Voice session stopped. Microphone off.";
    // Privacy wins over the limit, and the limit over the sentence. Only a sentence that is not
    // recognised leaves the decision to the phase.
    EXPECT_EQ(LiveVoice::personalEndReason(stopped, VoicePhase::listening, {.privacy = true, .limit = true}), privacy);
    EXPECT_EQ(LiveVoice::personalEndReason(stopped, VoicePhase::listening, {.limit = true}), closed);
    EXPECT_EQ(LiveVoice::personalEndReason(stopped, VoicePhase::listening, {}), withdrawn);
    EXPECT_EQ(LiveVoice::personalEndReason("Something else.", VoicePhase::speaking, {}), output);
    EXPECT_EQ(LiveVoice::personalEndReason("Something else.", VoicePhase::thinking, {}), other);
}

TEST(PairingRequest, QuotesTheScriptForAShellAndExplainsOnlyWhatApplies)
{
    // Within double quotes a shell still acts on the dollar sign, the backtick, the quote and the
    // backslash, so each gets a backslash; the space needs none.
    ScriptRequest request{ChatClient::claude, R"(/a b/$(x)`y`"\z.mjs)", "0123456789AB", "Divu", ChatLength::limited};
    EXPECT_TRUE(request.text().contains(R"(Run node "/a b/\$(x)\`y\`\"\\z.mjs" claude connect 0123456789AB once.)"));
    EXPECT_FALSE(request.text().contains("attribution=candidate") || request.text().contains(zoomInputGuidance));
    request.contextual = request.directZoom = true;
    EXPECT_TRUE(request.text().contains("claude skip 0123456789AB TURN_ID") &&
                request.text().endsWith(zoomInputGuidance));
}

TEST(PersonalChatSettings, ChangeOnlyOnAWellFormedCurrentRequestWhileIdle)
{
    Defaults defaults;
    PersonalChatSettings settings(defaults);
    const auto configure = [&](const Json& members, bool active = false) {
        return settings.dispatch(merged({{"action", "configure"}}, members), active);
    };
    // The second one has an outdated revision as well as a number for a truth value and is still
    // invalid, not stale: the form is checked first. Also refused are a fractional revision, a
    // missing member and an additional one.
    for (const Json& bad :
         {Json{{"revision", 1}}, Json{{"revision", 9}, {"ongoing", 1}}, Json{{"revision", 2.5}, {"ongoing", false}},
          Json{{"ongoing", false}}, Json{{"revision", 1}, {"ongoing", false}, {"reviewAll", true}}})
        EXPECT_EQ(configure(bad)["error"], "invalid") << bad;
    EXPECT_EQ(configure({{"revision", 1}, {"ongoing", false}}, true)["error"], "busy");

    // A change made directly in the store moves the revision from 1 to 2, so a request based on 1
    // is stale. The accepted one moves it on to 3.
    defaults.set(PersonalChatSettings::hideDraftsKey, true);
    EXPECT_EQ(configure({{"revision", 1}, {"ongoing", false}})["error"], "stale");
    EXPECT_EQ(configure({{"revision", 2}, {"ongoing", false}}), (Json{{"ok", true},
                                                                      {"revision", 3},
                                                                      {"ongoing", false},
                                                                      {"hidePersonalDrafts", true},
                                                                      {"reviewAll", false},
                                                                      {"active", false},
                                                                      {"natural", true},
                                                                      {"keepListening", true}}));
    // Stored the other way round: ongoing false means that the limit is true.
    EXPECT_EQ(defaults.boolean("speech.limitPersonal.v1"), true);
}

TEST(BuiltInChecks, PassOffscreenOnly)
{
    EXPECT_TRUE(LiveVoice::checkMeetingSignals());
    EXPECT_FALSE(LiveVoice::checkProfileBoundaries());
    // A copy, since the settings are replaced for the whole process. The checks after it are
    // EXPECTs, so the last line restores them even after a failure.
    const LaunchSettings usual = launchSettings();
    fixLaunchSettings(LaunchSettings({"--check-profile-boundaries"}, Bundle::main()));
    EXPECT_TRUE(LiveVoice::checkProfileBoundaries());
    fixLaunchSettings(usual);
}

} // namespace
} // namespace sollerin
