/*
 * Checks host profiles from their naming rules through the stored library to the panel that edits
 * them, and then the conversation settings remembered for a host. A selected profile is first
 * pending and becomes the remembered one when it is confirmed as applied. The library tests share
 * one settings store, and a second library opened on that store stands for a restart. The memory
 * test is one long sequence in which each step relies on the revision left by the step before.
 */
#include "Sollerin/voices/ConversationMemory.h"
#include "Sollerin/voices/ConversationPreset.h"
#include "Sollerin/voices/HostProfilesPanel.h"
#include "platform/ui/Kit.h"
#include "tests/support/main/Testing.h"

namespace sollerin {
namespace {

constexpr auto libraryKey = "sollerin-profiles.v1";

// Builds a valid profile in which just the ID and the two names vary, so a refused profile can be
// put down to the argument that a test changed.
HostProfile profileNamed(const QString& id, const QString& displayName = "Kai", const QString& wakeName = "Kai")
{
    return {id, displayName, wakeName, "divu", "2d", "ryan"};
}

TEST(HostProfile, NamesFollowTheRules)
{
    // Each name is tried twice, once as the display name and once as the wake name, with "Kai" in
    // the other place. Thirty-two é are 64 bytes in UTF-8 and pass; 22 あ are fewer characters but
    // 66 bytes and fail; 33 plain letters fail too. Together they fit a limit of 32 characters and
    // 64 bytes.
    struct Case {
        QString name;
        bool shown;
        bool spoken;
    };
    const Case cases[] = {{"Sun-Ray O’Lake", true, true},
                          {"Dr. Sun 2", true, false},
                          {"Sun  Ray", true, false},
                          {"Sun-", true, false},
                          {"Kai Hosting", true, true},
                          {QString(32, u'é'), true, true},
                          {QString(22, u'あ'), false, false},
                          {QString(33, 'a'), false, false},
                          {"Sun ", false, false},
                          {"Sun\n", false, false},
                          {"'Sun", false, false},
                          {"The AI Host", false, false},
                          {"MySOLLERIN", false, false}};
    for (const auto& [name, shown, spoken] : cases) {
        EXPECT_EQ(profileNamed("a", name).isValid(), shown) << name.toStdString();
        EXPECT_EQ(profileNamed("a", "Kai", name).isValid(), spoken) << name.toStdString();
    }
    // The case with a final line break would slip through a pattern whose end anchor also matches
    // just before a closing newline.
    for (const char* id : {"", "-a", "1a", "Divu", "a_b", "a\n"})
        EXPECT_FALSE(HostProfile::validID(id)) << id;
    // The same name with a composed é and with e plus a combining accent has to compare equal, so
    // both spellings give one profile.
    EXPECT_EQ(profileNamed("a", "Zoé"), profileNamed("a", "Zoe\u0301"));
}

// Stands in for the application around the library: every profile is supported, a switch is
// granted unless busy is set, and each applied ID is noted in order.
class Library : public testing::Test {
protected:
    Library()
    {
        library.supports = [](const HostProfile&) { return true; };
        library.request = [this](const HostProfile&) { return !busy; };
        library.onApplied = [this](const HostProfile& profile) { applied << profile.id; };
    }

    Reply select(const QString& id) { return library.dispatch("profiles_select", {{"id", id}}); }

    // Declared before the library, which takes its address, so the store is built first and
    // destroyed last.
    Defaults defaults;
    HostProfiles library{&defaults};
    bool busy = false;
    QStringList applied;
};

TEST_F(Library, RemembersOnlyAConfirmedSelection)
{
    EXPECT_EQ(select("zudiva")["pending"]["id"], "zudiva");
    EXPECT_FALSE(library.liveIdentity({LocalHost::divu}));
    EXPECT_FALSE(library.setIdleStyle("3d"));
    // While the selection is merely pending, nothing has been stored, so a restart finds no
    // desired profile.
    EXPECT_FALSE(HostProfiles(&defaults).desired());

    library.didApply(*library.pending());
    EXPECT_TRUE(library.setIdleStyle("3d"));
    const HostProfiles restarted(&defaults);
    // After a restart the confirmed profile comes back as pending, with the idle style set in the
    // meantime. The saved profile of the same ID keeps its own "2d", so an idle style belongs to
    // the selection and does not edit the library.
    EXPECT_EQ(restarted.pending().value().style, "3d");
    EXPECT_EQ(restarted.find("zudiva").value().style, "2d");
}

TEST_F(Library, FallsBackToWhatRuns)
{
    select("divu");
    library.didApply(*library.pending());

    select("zudiva");
    // A failed verification comes after the new profile was applied, so the library has to apply
    // the former one again. That is why divu appears a second time in the list.
    EXPECT_FALSE(library.applyVerified(*library.pending(), [] { return false; }));
    EXPECT_THAT(applied, testing::ElementsAre("divu", "zudiva", "divu"));
    EXPECT_FALSE(library.pending());

    select("zudiva");
    library.noteUnavailable(*library.pending());
    busy = true;
    const Reply before = library.summary();
    // The three refusals differ although the library is busy throughout: an unknown ID and a
    // malformed request are reported as such, so both are checked before the switch is asked for.
    // None of them may alter the summary.
    EXPECT_EQ(select("zudiva"), refuse(Refusal::busy));
    EXPECT_EQ(select("nobody"), refuse(Refusal::unavailable));
    EXPECT_EQ(library.dispatch("profiles_select", {{"id", "divu"}, {"revision", 3}}), refuse(Refusal::invalid));
    EXPECT_EQ(library.summary(), before);
    EXPECT_EQ(before["desired"]["id"], "divu");
}

TEST_F(Library, HoldsThirtyTwoProfiles)
{
    const auto save = [&](int number) {
        return library.dispatch("profiles_save", profileNamed("p" + QString::number(number)).fields());
    };
    for (int number = 0; number < 30; ++number)
        ASSERT_TRUE(succeeded(save(number)));
    // The library starts with its built-in profiles, and thirty more fill it. A further ID is
    // refused, while saving p0 again replaces an entry and needs no room.
    EXPECT_EQ(save(30), refuse(Refusal::unavailable));
    EXPECT_TRUE(succeeded(save(0)));
    EXPECT_EQ(library.dispatch("profiles_save", merged(profileNamed("p0").fields(), {{"x", 1}})),
              refuse(Refusal::invalid));
    EXPECT_EQ(HostProfiles(&defaults).profiles(), library.profiles());
}

TEST_F(Library, IgnoresADamagedStoredLibraryAsAWhole)
{
    const Json kai = profileNamed("kai").fields();
    // In order: an empty list, the same ID twice, a wake name with a digit, a desired profile
    // whose ID is not in the list, and an extra field of 65,536 spaces. The shared display name
    // "Kai" is not the fault in the third, since the library takes many profiles with that name.
    const Json damaged[] = {{{"profiles", Json::array()}},
                            {{"profiles", {kai, kai}}},
                            {{"profiles", {kai, profileNamed("b", "Kai", "K9").fields()}}},
                            {{"profiles", Json::array({kai})}, {"desired", profileNamed("stray").fields()}},
                            {{"profiles", Json::array({kai})}, {"padding", QString(65'536, ' ')}}};
    for (const Json& stored : damaged) {
        defaults.setBytes(libraryKey, toBytes(stored));
        // One bad entry costs the whole stored library: the valid kai beside it is not rescued,
        // and the built-in profiles are used instead.
        EXPECT_EQ(HostProfiles(&defaults).profiles(), HostProfile::builtins()) << &stored - damaged;
    }
}

TEST_F(Library, ThePanelNeverSavesOverAChangeThatItHasNotShown)
{
    HostProfilesPanel panel(library);
    auto& window = panel.prepare();
    // Clicks each button with this title and then reads the message label. A click runs its
    // handlers before it returns, so the text already belongs to this press.
    const auto press = [&](const QString& title) {
        for (auto* button : window.findChildren<QPushButton*>()) {
            if (button->text() == title)
                button->click();
        }
        return window.findChild<QLabel*>("message")->text();
    };
    const auto fields = window.findChildren<QLineEdit*>();

    // Changes the profile behind the panel's back. The panel still shows the earlier values, and
    // saving them under the same ID would undo this change.
    library.dispatch("profiles_save", profileNamed("divu").fields());
    EXPECT_EQ(press("Save edits"), "This profile changed or its ID is already in use. Choose it again before editing.");
    // A new ID makes the shown values safe to save as a separate profile, but until they are saved
    // the panel refuses to select anything.
    fields[0]->setText("copy");
    EXPECT_EQ(press("Use saved profile"), "Save your edits or reselect the saved profile first.");
    EXPECT_EQ(press("Save edits"), "Saved. Choose Use saved profile to apply this version.");
    EXPECT_EQ(press("Use saved profile"), "Selected. Waiting for a quiet turn boundary.");
    // The pending name is the "Divu" that the panel showed, not the "Kai" stored behind it, so the
    // copy was made from the visible fields.
    EXPECT_EQ(window.findChild<QLabel*>("state")->text(), "Current · Standard avatar settings\nPending · Divu (Heart)");
    EXPECT_EQ(library.pending().value().id, "copy");
}

TEST(ConversationMemory, KeepsThePinnedSettingsAndNoticesOutsideChanges)
{
    Defaults defaults;
    ConversationMemory memory(defaults);
    ConversationMemory::Settings first{"heart", "automatic", "2d", "standard", "battery"};
    auto second = first;
    second.lips = 0.5;

    // There is nothing to pin before a first confirmed conversation.
    EXPECT_FALSE(memory.pin("divu"));
    EXPECT_TRUE(memory.recordConfirmed("divu", first) && memory.recordConfirmed("divu", first));
    // Recording the same settings twice still counts twice. The pin and the next record bring the
    // revision to 4, the unreadable entry makes it 5, and clearing makes it 6.
    EXPECT_EQ(memory.revision(), 2);
    EXPECT_TRUE(memory.pin("divu") && memory.recordConfirmed("divu", second));
    // A pin holds on to what was last confirmed at that moment, so the later record moves last and
    // leaves best alone.
    EXPECT_EQ(memory.best("divu"), first);
    EXPECT_EQ(memory.last("divu"), second);

    second.engine = "qwen";
    EXPECT_FALSE(memory.recordConfirmed("divu", second));
    // As a double, 0.45f is about 0.44999999, so parsing has to bring the value back to exactly
    // 0.45 for equal settings to compare equal.
    EXPECT_EQ(ConversationMemory::Settings::parse(merged(first.fields(), {{"lips", 0.45f}})).value().lips, 0.45);
    EXPECT_EQ(memory.status("Divu"), refuse(Refusal::unavailable));

    // Overwrites the stored entry from outside. From then on the memory refuses to report or
    // record for this host until clear resets the entry.
    defaults.setBytes(defaults.keys().first(), R"({"version":2,"last":null,"best":null})");
    EXPECT_EQ(memory.status("divu"), refuse(Refusal::unavailable));
    EXPECT_EQ(memory.revision(), 5);
    EXPECT_FALSE(memory.recordConfirmed("divu", first));
    EXPECT_TRUE(memory.clear("divu"));
    EXPECT_EQ(memory.status("divu"), succeed({{"revision", 6}, {"last", nullptr}, {"best", nullptr}}));
}

TEST(ConversationPreset, PassesItsSelfTest)
{
    EXPECT_TRUE(ConversationPreset::selfTest());
    EXPECT_EQ(currentResponseMode(LocalHost::divu, Defaults()), ResponseMode::responsive);
}

} // namespace
} // namespace sollerin
