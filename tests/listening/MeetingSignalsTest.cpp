/*
 * Tests the meeting signals model and its panel: stored preferences, validated requests, values
 * tied to a pairing, language detection and the overlay switch. Requests quote the session and
 * revision of a fresh list, and the model refuses those based on an older one. The fixture owns
 * the stored defaults, the state and the clock, while the model can be rebuilt on top of them to
 * act out a restart. The panel tests click real widgets and compare what is shown with what the
 * model holds.
 */
#include "Sollerin/listening/MeetingSignalsPanel.h"
#include "platform/ui/Kit.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

constexpr auto preferencesKey = "sollerin.signals.enabled.v1";

class Signals : public testing::Test {
protected:
    Signals() { restart(); }

    void restart()
    {
        // Builds a new model on the same defaults, so only what was stored survives. The callbacks
        // read the fixture's fields when called, so a test can change state or now afterwards. One
        // set by a test, such as applyLive, has to be set again.
        model.emplace(defaults, OverlayCatalog::standard());
        model->readState = [this] { return state; };
        model->canSetModel = [] { return true; };
        model->now = [this] { return now; };
    }

    Json row(const QString& id) { return model->dispatch("signals_get", {{"id", id}})["signal"]; }

    Json quoting(const Json& params)
    {
        // Lists first, so the quoted revision is current at each call. The params are merged last
        // and win, which lets a case send a wrong revision on purpose.
        const Reply list = model->dispatch("signals_list", Json::object());
        return merged({{"session", list["session"]}, {"revision", list["revision"]}}, params);
    }

    Reply configure(const Json& options)
    {
        // Options may replace the id and the switch as well, as the privacyPause call does.
        return model->dispatch("signals_configure",
                               quoting(merged({{"id", "statusOverlay"}, {"enabled", true}}, options)));
    }

    Defaults defaults;
    MeetingSignals::State state;
    double now = 0;
    std::optional<MeetingSignals> model;
};

TEST_F(Signals, TheBadgeStaysOffUnlessItsStoredPreferencesCanBeTrusted)
{
    EXPECT_TRUE(model->showsActivity("listening"));
    // A bad value of another signal, here 0 for privacyPause, does not hide the badge. A bad field
    // of the overlay itself does, such as a width of 500 or the capital "EN".
    const std::pair<const char*, bool> cases[] = {
        {R"({"statusOverlay":true,"privacyPause":0,"hostPromotion":true})", true},
        {R"({"statusOverlay":true,"maxWidth":500})", false},
        {R"({"statusOverlay":true,"captionsByLanguage":{"EN":{}}})", false},
        {R"("text")", false},
    };
    for (const auto& [stored, shown] : cases) {
        defaults.set(preferencesKey, *parseJson(stored));
        restart();
        EXPECT_EQ(model->overlayEnabled(), shown) << stored;
        // The refused width of 500 is not kept either, so the default of 240 shows.
        EXPECT_EQ(model->overlay().maxWidth, 240);
        EXPECT_TRUE(model->isEnabled("privacyPause") && !model->isEnabled("hostPromotion"));
    }
}

TEST_F(Signals, AFullSelectionOfAnOlderCatalogGrowsWithTheCatalog)
{
    const IdSet all = model->catalog().activityIds();
    IdSet older = all;
    // Leaves out five activities, so that the rest stands for everything an older catalog offered.
    for (const char* id : {"changingHost", "contactingChat", "waitingForChat", "chatAnswered", "chatUnavailable"})
        older.erase(id);
    for (const int version : {3, 5}) {
        defaults.set(preferencesKey,
                     {{"statusOverlay", true}, {"activityCatalogVersion", version}, {"activities", older}});
        restart();
        // In version 3 this set was the full selection, so it grows to the full set of today. In
        // version 5 the five could already be chosen, so their absence is the user's choice and
        // stays.
        EXPECT_EQ(model->overlay().activities, version == 3 ? all : older);
    }
}

TEST_F(Signals, RefusedRequestsChangeNothing)
{
    const Json before = row("statusOverlay");
    // The current revision is 1, so 2 is stale, while 1.0 is invalid because a revision must be an
    // integer. The cue "working" is well formed but unavailable here, where no pairing is set.
    const std::pair<const char*, Refusal> cases[] = {
        {R"({"revision":1.0})", Refusal::invalid},
        {R"({"revision":0})", Refusal::invalid},
        {R"({"revision":2})", Refusal::stale},
        {R"({"enabled":1})", Refusal::invalid},
        {R"({"id":"privacyPause"})", Refusal::invalid},
        {R"({"countryCode":"XX"})", Refusal::invalid},
        {R"({"activities":["working","working"]})", Refusal::invalid},
        {R"({"captions":{"working":"Two  spaces"}})", Refusal::invalid},
        {R"({"captions":{"working":"Paîred-chat"}})", Refusal::invalid},
        {R"({"captions":{"chatAnswered":"Done"}})", Refusal::invalid},
        {R"({"language":"fr","captions":{"listening":"Listening"}})", Refusal::invalid},
        {R"({"modelLabel":"model!"})", Refusal::invalid},
        {R"({"cue":"listening"})", Refusal::invalid},
        {R"({"cue":"working"})", Refusal::unavailable},
    };
    // Each request also carries a valid corner. Were a refused request applied in part, the row
    // compared below would show it.
    for (const auto& [options, refusal] : cases)
        EXPECT_EQ(configure(merged(*parseJson(options), {{"corner", "topRight"}})), refuse(refusal)) << options;
    EXPECT_EQ(row("statusOverlay"), before);
    EXPECT_FALSE(defaults.contains(preferencesKey));
}

TEST_F(Signals, PreferencesSurviveARestartAndPairingValuesDoNotSurviveThePairing)
{
    state.pairing = QUuid::createUuid();
    const Json options = {{"language", "fr"}, {"captions", {{"working", "Au travail !"}}}, {"maxWidth", 160}};
    const Reply saved = configure(merged(options, {{"modelLabel", "model-2.1 mini"}, {"cue", "working"}}));
    EXPECT_EQ(saved["signal"]["languageMode"], "manual");
    // The cue was set at 0 and lasts four seconds, with the end left out: it is there at 3.9 and
    // gone at 4.
    now = 3.9;
    EXPECT_EQ(model->overlayCue(), "working");
    now = 4;
    EXPECT_EQ(model->overlayCue(), "");
    EXPECT_EQ(model->overlayModelLabel(), "model-2.1 mini");

    // A new pairing drops the model label and starts another session.
    state.pairing = QUuid::createUuid();
    EXPECT_EQ(model->overlayModelLabel(), "");
    EXPECT_NE(quoting(Json::object())["session"], saved["session"]);

    // Taken after the pairing changed, so the row holds no pairing values that a restart could
    // lose.
    const Json before = row("statusOverlay");
    restart();
    EXPECT_EQ(row("statusOverlay"), before);
    EXPECT_EQ(model->effectiveCaptions().at("working"), "Au travail !");
}

TEST_F(Signals, OnlyTheUsersOwnButtonPausesWhileThatSignalIsOff)
{
    const auto pause = [&](MeetingSignals::Sender sender) {
        return model->dispatch("signals_apply", quoting({{"id", "privacyPause"}}), sender);
    };
    EXPECT_EQ(pause({}), refuse(Refusal::consentRequired));
    state.sessionActive = true;
    state.canApply = {"privacyPause"};
    // A refusal by the live callback reaches the caller as unavailable, whatever its own reason
    // was.
    model->applyLive = [](const QString&) { return refuse(Refusal::denied); };
    EXPECT_EQ(pause({}), refuse(Refusal::unavailable));

    model->applyLive = [](const QString&) { return succeed({{"sessionEnded", true}}); };
    configure({{"id", "privacyPause"}, {"enabled", false}});
    EXPECT_EQ(pause({}), refuse(Refusal::unavailable));
    // The signal is off, so the plain request before this was refused. The same request marked as
    // coming from the local button goes through.
    EXPECT_EQ(pause({.localPrivacyButton = true})["sessionEnded"], true);
}

TEST_F(Signals, TheFlagFollowsTheVoice)
{
    EXPECT_EQ(overlayCountryCodes().size(), 251);
    const std::array<const char*, 3> cases[] = {{"en-GB", "en", "US"}, {"fr_CA", "fr", "CA"}, {"fre", "fr", "FR"},
                                                {"zh-Hans", "zh", ""}, {"es-419", "es", ""},  {"en-XX", "", ""},
                                                {"und", "", ""},       {"automatic", "", ""}};
    // The cases share one model, so a tag that is not understood must also clear what the tag
    // before it set. With "en-XX" the unknown country voids the language too, while "es-419" keeps
    // its language and has no country.
    for (const auto& [tag, language, country] : cases) {
        model->setVoiceLanguage(tag);
        EXPECT_EQ(model->effectiveLanguage(), language) << tag;
        EXPECT_EQ(model->effectiveCountryCode(), country) << tag;
    }
}

TEST(ReplyLanguage, KeepsThePreviousLanguageUnlessItIsSure)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Yes!", "en"},
        {"Bien sûr…", "fr"},
        {"I do", "previous"},
        {"haha haha haha", "previous"},
        {"ah oh uh mm ok", "previous"},
        {"We moved it from Tuesday to Thursday.", "en"},
        {"Nous avons déplacé la réunion à jeudi.", "fr"},
        {"Wir haben die Besprechung auf Donnerstag verschoben.", ""},
    };
    for (const auto& [reply, language] : cases)
        EXPECT_EQ(MeetingSignals::replyLanguage(reply, "previous"), language) << reply;
}

TEST_F(Signals, ThePanelShowsTheRealStateAfterARefusal)
{
    MeetingSignalsPanel panel(*model);
    panel.open();
    const auto notice = [&] { return panel.window()->findChild<QLabel*>("notice")->text(); };
    auto* agent = panel.window()->findChild<QCheckBox*>("statusOverlay.showAgent");

    // Changes the model behind the open panel, so the panel's first click quotes an old revision
    // and is refused. The panel then shows the model's real state, and the second click succeeds.
    configure({{"corner", "topRight"}});
    agent->click();
    EXPECT_EQ(notice(), "The meeting changed. Review the current state and try again.");
    EXPECT_TRUE(agent->isChecked());
    EXPECT_EQ(panel.window()->findChild<QComboBox*>("statusOverlay.corner")->currentText(), "Top right");
    agent->click();
    EXPECT_EQ(notice(), "Preference saved.");
    EXPECT_FALSE(model->overlay().showAgent);

    auto* tag = panel.window()->findChild<QLineEdit*>("statusOverlay.language");
    tag->setText("English");
    // setText does not emit this signal, so the test sends it. The refused text gives way to the
    // language in force.
    Q_EMIT tag->returnPressed();
    EXPECT_EQ(notice(), "Use two or three lowercase letters or leave blank.");
    EXPECT_EQ(tag->text(), "en");
}

TEST_F(Signals, ThePanelsActivityCornerAndWordingSendTheOverlaySwitchAsItsRowShowsIt)
{
    // Gives the reset button a caption to remove.
    ASSERT_TRUE(succeeded(configure({{"captions", {{"working", "Busy now"}}}})));
    MeetingSignalsPanel panel(*model);
    panel.open();
    auto* const window = panel.window();
    auto* const overlay = window->findChild<QCheckBox*>("statusOverlay");
    auto* const corner = window->findChild<QComboBox*>("statusOverlay.corner");
    ASSERT_TRUE(overlay && corner);

    const std::pair<const char*, std::function<void()>> edits[] = {
        {"activity", [&] { window->findChild<QCheckBox*>("statusOverlay.working")->click(); }},
        {"corner",
         [&] {
             corner->setCurrentIndex(1);
             // Qt emits activated only when a user picks an entry, so setting the index from code
             // is not enough.
             Q_EMIT corner->activated(1);
         }},
        {"wording", [&] { window->findChild<QPushButton*>("statusOverlay.reset")->click(); }},
    };
    for (const auto& [name, edit] : edits) {
        // The opposite of the model's state, so an edit that sent the model's own value would
        // fail. The overlay starts on, so the three edits send off, on and off.
        const bool shown = !model->overlayEnabled();
        // Set from code, as a row shows it before the next refresh, and without an action of its own.
        overlay->setChecked(shown);
        edit();
        EXPECT_EQ(window->findChild<QLabel*>("notice")->text(), "Preference saved.") << name;
        EXPECT_EQ(model->overlayEnabled(), shown) << name;
    }
    // The edits themselves must have taken effect too, not just the switch sent along with them.
    EXPECT_FALSE(model->overlay().activities.contains("working"));
    EXPECT_EQ(corner->currentIndex(), 1);
    EXPECT_FALSE(model->effectiveCaptions().contains("working")) << "the wording was reset";
}

} // namespace
} // namespace sollerin
