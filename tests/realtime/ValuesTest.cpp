#include "Sollerin/realtime/LiveAssistantLink.h"
#include "Sollerin/realtime/LiveMeter.h"
#include "Sollerin/realtime/LivePerformance.h"
#include "Sollerin/realtime/LivePreferences.h"
#include "Sollerin/realtime/LiveProfileChange.h"
#include "Sollerin/realtime/LiveScope.h"
#include "Sollerin/realtime/LiveTurnQueue.h"
#include "Sollerin/realtime/WindowObservation.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

const QString turnId = "0f8fad5b-d9cb-469f-a165-70867728950e";

Json json(const char* text)
{
    return parseJson(text).value();
}

std::optional<LivePlan> planWith(const char* changes)
{
    return LivePlan::parse(merged(
        json(
            R"({"mode":"gpt_live","people":1,"floor":"conversation","window":"off","avatar":false,"credential":"once"})"),
        json(changes)));
}

TEST(LivePlan, AcceptsOnlyAllowedCombinations)
{
    const std::pair<const char*, bool> cases[] = {
        {R"({})", true},
        {R"({"seconds":7200.0,"visualBrief":null})", true},
        {R"({"seconds":7201})", false},
        {R"({"people":true})", false},
        {R"({"unknown":1})", false},
        {R"({"credential":"none"})", false},
        {R"({"profileSwitch":null})", false},
        {R"({"allowReconnect":true,"retainContext":true})", true},
        {R"({"allowReconnect":true,"profileSwitch":false})", false},
        {R"({"retainContext":true})", false},
        {R"({"source":"mac","assistant":true,"proactive":true})", true},
        {R"({"assistant":true,"proactive":true})", false},
        {R"({"source":"mac","people":2})", false},
        {R"({"source":"mac","avatar":true})", false},
        {R"({"source":"mac","micPolicy":"manual"})", false},
        {R"({"extensionLimitSeconds":3599})", false},
        {R"({"visualBrief":true})", false},
        {R"({"mode":"save"})", false},
        {R"({"mode":"local","credential":"none"})", false},
        {R"({"mode":"local","credential":"none","seconds":300,"source":"mac"})", true},
        {R"({"mode":"local","credential":"none","seconds":301,"source":"mac"})", false},
        {R"({"mode":"local","credential":"none","seconds":60,"assistant":false})", false},
        {R"({"mode":"screen","credential":"none","seconds":60,"window":"text","floor":"listen"})", true},
        {R"({"mode":"screen","credential":"none","seconds":60,"window":"text"})", false},
        {R"({"mode":"rehearsal","credential":"none","seconds":60,"window":"text"})", false},
    };
    for (const auto& [changes, accepted] : cases)
        EXPECT_EQ(planWith(changes).has_value(), accepted) << changes;
}

TEST(LiveScope, AGrantOpensTheFloorForFifteenSeconds)
{
    LiveScope scope(planWith(R"({"floor":"operator","seconds":60})").value(), 100);
    EXPECT_FALSE(scope.output(101) || scope.change("resume", 101));
    EXPECT_TRUE(scope.change("grant", 101) && scope.output(115.9));
    EXPECT_FALSE(scope.change("grant", 110));
    EXPECT_EQ(scope.outputFailure(110), LiveScope::OutputFailure::failed);
    EXPECT_EQ(scope.outputFailure(116), LiveScope::OutputFailure::floorEnded);
    EXPECT_TRUE(scope.change("grant", 150));
    EXPECT_EQ(scope.outputFailure(160), LiveScope::OutputFailure::sessionExpired);
}

TEST(LiveScope, AnExtensionServesOnceAndStaysUnderTheCeiling)
{
    LiveScope scope(planWith(R"({"seconds":60,"extensionLimitSeconds":180})").value(), 0);
    const Json request = {{"session", scope.id()}, {"expectedSeconds", 60}, {"revision", 1}, {"toSeconds", 120}};
    const auto agree = [](double deadline) { return deadline == 120; };
    for (const char* fault : {R"({"toSeconds":60})", R"({"toSeconds":181})", R"({"revision":true})", R"({"x":1})"})
        EXPECT_FALSE(scope.extend(merged(request, json(fault)), 1, [](double) { return true; })) << fault;
    EXPECT_FALSE(scope.extend(request, 1, [](double) { return false; }));
    EXPECT_TRUE(scope.extend(request, 1, agree) && scope.valid(119));
    EXPECT_FALSE(scope.extend(request, 2, agree));
}

TEST(LiveTurnQueue, HandsOutOneQuestionAtATimeAndCountsWhatIsLost)
{
    LiveTurnQueue turns;
    for (const char* text : {"one", "two", "a\tb", "three", "four", "five"})
        turns.accept(text, 0);
    EXPECT_EQ(std::pair(turns.questions(), turns.dropped()), std::pair(5, 2));

    const Reply first = turns.next(1, false).value();
    EXPECT_EQ(first["untrustedMeetingQuestion"], "one");
    EXPECT_FALSE(turns.next(1, false));
    EXPECT_FALSE(turns.consume(*textAt(first, "turn"), 60));
    EXPECT_EQ(turns.dropped(), 6);
}

TEST(LiveAssistantLink, RefusesWhatLooksLikeASecretOrALink)
{
    for (const char* line : {" ", "a\nb", "use SK-123", "Bearer x", "see HTTP://x", "a@b", "-----begin", "the API key"})
        EXPECT_FALSE(LiveAssistantLink::safeLine(line, 280)) << line;
    EXPECT_TRUE(LiveAssistantLink::safeLine("Passwords aside, it’s fine.", 280));
    EXPECT_FALSE(LiveAssistantLink::isSpeakable(QString(141, u'é')));
}

TEST(LiveAssistantLink, AQuestionIsFetchedOnceAndAnsweredOnce)
{
    LiveAssistantLink link(true);
    std::vector<Json> sent;
    const auto control = [&](const Json& params) {
        return link.control(params, 1, [&](const Json& message) { return sent.push_back(message), true; });
    };
    const Json answer = {{"action", "answer"}, {"turn", turnId}, {"text", "Thursday."}};

    EXPECT_FALSE(link.offer(turnId.toUpper(), "When?", 0));
    EXPECT_TRUE(link.offer(turnId, "When?", 0));
    EXPECT_EQ(control(answer), refuse(Refusal::denied));
    EXPECT_EQ(control({{"action", "next"}})["untrustedMeetingQuestion"], "When?");
    EXPECT_EQ(control({{"action", "next"}}),
              succeed({{"phase", "presented"}, {"enabled", true}, {"remainingSeconds", 42}}));
    EXPECT_EQ(control(answer)["phase"], "waiting");
    EXPECT_EQ(control(answer), refuse(Refusal::denied));
    EXPECT_EQ(control({{"action", "withdraw"}})["phase"], "withdrawn");
    EXPECT_FALSE(link.offer(turnId, "Again?", 2));
    EXPECT_EQ(Json(sent), Json::array({{{"type", "answer"}, {"turn", turnId}, {"text", "Thursday."}},
                                       {{"type", "withdraw_assistant"}}}));
}

TEST(LiveActivity, IsBoundedInRowsAndTime)
{
    LiveActivity feed(LiveActivity::Mode::events, 0);
    feed.addCaption("user", "Hello", 0);
    feed.add("gossip", 0);
    for (int row = 0; row < 49; ++row)
        feed.add("question", row < 20 ? 1 : 30);
    const Reply page = feed.take("next", 46);
    EXPECT_EQ(page["events"].size(), 16u);
    EXPECT_EQ(page["events"][0], json(R"({"kind":"question","second":30,"sequence":21})"));
    EXPECT_EQ(std::pair(feed.overflowCount(), feed.expiredCount()), std::pair(1, 19));
    EXPECT_EQ(feed.take("withdraw", 46), json(R"({"ok":true,"mode":"off","waiting":false,"events":[],"dropped":0})"));
}

TEST(LivePreferences, ChangesAreValidatedVetoedAndStored)
{
    Defaults defaults;
    LivePreferences preferences(defaults);
    const auto configure = [&](const char* settings, bool accept) {
        return preferences.dispatch({{"action", "configure"}, {"revision", 1}, {"settings", json(settings)}}, false,
                                    [&](const LiveTuning&) { return accept; });
    };
    for (const char* patch : {"{}", R"({"quietMs":249})", R"({"speechAttackMs":15})", R"({"expressive":1})",
                              R"({"voiceMode":"Local"})", R"({"quietMs":600,"disableFastCues":true})"})
        EXPECT_EQ(configure(patch, true), refuse(Refusal::invalid)) << patch;
    EXPECT_EQ(configure(R"({"quietMs":800})", false), refuse(Refusal::busy));
    EXPECT_EQ(configure(R"({"quietMs":800.0,"fastCues":false})", true)["revision"], 2);
    EXPECT_EQ(configure(R"({"quietMs":900})", true), refuse(Refusal::stale));

    EXPECT_EQ(LivePreferences(defaults).current(), (LiveTuning{.quietMs = 800, .fastCues = false}));
    Json stored = parseJson(defaults.bytes("live.preferences.v1").value()).value();
    EXPECT_EQ(stored["disableFastCues"], true);
    stored.erase("voiceMode");
    EXPECT_FALSE(LiveTuning::decode(stored));
}

TEST(LiveMeter, PagesItsSamplesAndKeepsOnlyHowTheSessionEndedOnceWithdrawn)
{
    LiveMeter meter("id", 0, {.sampleCapacity = 16});
    for (int second = 0; second <= 160; ++second)
        meter.sample(second, LiveActivity(), {.playback = {{"voicedFrames", 1}, {"words", "secret"}}});
    const Reply page = meter.read({{"limit", 2}});
    EXPECT_EQ(std::tuple(page["lostSamples"], page["samples"][0]["cursor"], page["next"]), std::tuple(1, 2, 3));
    EXPECT_EQ(page["playback"], Json::object());
    EXPECT_EQ(meter.read({{"after", 3}}), refuse(Refusal::invalid));
    EXPECT_EQ(meter.read({{"session", "id"}, {"after", 17}})["next"], 17);

    meter.revoke();
    meter.count("question");
    meter.sample(161, LiveActivity(), {.final = "something new"});
    meter.closeReceipt(ProviderClose::unconfirmed, std::nullopt);
    meter.closeReceipt(ProviderClose::confirmed, 5);
    const Reply last = meter.read(Json::object());
    EXPECT_TRUE(last["samples"].empty() && last["counts"].empty());
    EXPECT_EQ(std::tuple(last["reason"], last["providerClose"]), std::tuple("other", "unconfirmed"));
}

TEST(LivePerformance, GivesEachStretchOfSpeechOneMotion)
{
    using enum LivePerformance::Motion::Kind;
    LivePerformance performance;
    const auto speak = [&](double from, double to) {
        std::vector<LivePerformance::Motion> motions;
        for (double now = from; now < to; now += 0.05) {
            if (const auto motion = performance.progress({.now = now, .audible = true}))
                motions.push_back(*motion);
        }
        return motions;
    };
    using Motions = std::vector<LivePerformance::Motion>;

    EXPECT_EQ(speak(10, 10.5), (Motions{{provisional, "polite_smile"}}));
    performance.queue({{"type", "expression"}, {"cue", "grateful"}}, 10.5);
    EXPECT_EQ(speak(10.5, 15), (Motions{{expression, "grateful"}}));
    EXPECT_EQ(speak(17, 18), (Motions{{provisional, "head_bob"}}));
    EXPECT_FALSE(performance.request("thinking_aloud", 19, false));
    EXPECT_EQ(speak(19.5, 25), (Motions{{requested, "thinking_aloud"}}));
}

TEST(LivePerformance, TheBadgeFollowsTheRelayedQuestion)
{
    LivePerformance performance;
    const auto badge = [&](double now) { return performance.badge(now, true, false).value_or(""); };
    performance.offered(10);
    performance.returning(10.1);
    performance.read(10.5);
    EXPECT_EQ(badge(10.8), "contactingChat");
    EXPECT_EQ(badge(11), "waitingForChat");
    performance.returning(12);
    performance.acknowledged(13);
    performance.interrupted(13);
    EXPECT_EQ(badge(14), "bargedIn");
    EXPECT_EQ(badge(15), "chatAnswered");
    EXPECT_EQ(badge(16), "");
}

TEST(LiveProfileChange, OnlyAnAnswerThatFitsTheTurnApplies)
{
    using enum LiveProfileChange::Response;
    const auto hosts = HostProfile::builtins();
    const LivePlan plan = planWith(R"({"allowReconnect":true,"retainContext":true})").value();
    struct Case {
        const char* mode;
        std::vector<const char*> answers;
        LiveProfileChange::Response last;
    };
    const char* reconnecting = R"({"type":"reconnecting"})";
    const char* reconnected = R"({"state":"accepted","localVoice":false,"voice":"cedar","contextUsed":false})";
    const Case cases[] = {
        {"adaptive", {R"({"state":"accepted","localVoice":true})"}, apply},
        {"provider", {R"({"state":"accepted","localVoice":true})"}, uncertain},
        {"provider", {reconnected}, uncertain},
        {"provider", {reconnecting}, uncertain},
        {"provider", {R"({"state":"failed"})"}, failed},
        {"provider", {R"({"state":"busy"})", R"({"state":"accepted","localVoice":false})"}, ignore},
        {"reconnect", {reconnected}, uncertain},
        {"reconnect", {reconnecting, R"({"state":"failed"})"}, uncertain},
        {"reconnect", {reconnecting, reconnected}, apply},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(&row - cases);
        LiveProfileChange change;
        change.begin(hosts[0], "marin", false);
        ASSERT_TRUE(change.enqueue({.profile = hosts[1], .mode = row.mode, .now = 0, .end = 100}, plan));
        change.warm(hosts[1]);
        change.next(1, true, 0.6);
        change.disturb();
        EXPECT_FALSE(change.next(2, true, 0.6) || change.next(2.5, true, 0.6));
        const Json turn = {{"turn", change.next(3, true, 0.6).value()["turn"]}};

        auto response = waiting;
        for (const char* answer : row.answers)
            response = change.receive(merged(json(answer), turn), 4);
        EXPECT_EQ(response, row.last);
        EXPECT_EQ(change.voice() != "marin", response == apply);
    }
}

TEST(WindowObservation, CleansTheTextAndFindsMeetingCues)
{
    const auto seen = WindowObservation::extract(
        {" Raised\t hand! ", "", "Réaction : pouce levé", "Invitado 3 levantó la mano", "Invité 4 partage son écran"});
    EXPECT_TRUE(seen.text.startsWith("Raised hand!\nRéaction"));
    EXPECT_EQ(seen.cues, QStringList({"raised_hand_label", "screen_share_label"}));

    const auto cut = WindowObservation::extract(QStringList(6, QString("e\u0301").repeated(300)) << "Hand raised");
    EXPECT_EQ(cut.text.toUtf8().size(), 3'998);
    EXPECT_TRUE(cut.cues.isEmpty());
}

TEST(WindowObservation, RemovesControlCharactersAndLineBreaksButKeepsFormatCharacters)
{
    const std::pair<QString, QString> cases[] = {
        {"a\tb", "ab"},
        {QString("a") + QChar(0) + "b", "ab"},
        {"a\u007Fb", "ab"},
        {"a\rb\nc", "abc"},
        {"a\u0085b", "ab"},
        {"a\u2028b\u2029c", "abc"},
        {"👩\u200D💻 builds", "👩\u200D💻 builds"},
        {"a\u200Bb\u2060c", "a\u200Bb\u2060c"},
        {"\u200Fשלום\u200E", "\u200Fשלום\u200E"},
        {"co\u00ADop", "co\u00ADop"},
        {"\uFEFFnote", "\uFEFFnote"},
        {"\t\u200D\n", "\u200D"},
    };
    for (const auto& [line, kept] : cases)
        EXPECT_EQ(WindowObservation::extract({line}).text, kept) << line.toStdString();
}

} // namespace
} // namespace sollerin
