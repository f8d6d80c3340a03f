/*
 * Runs the updater against a local publisher, from the check of the feed to the replaced
 * application. MacUpdates moves through its phases in the background; the tests give it actions or
 * ticks and wait with outcome until it rests. An install prepares the new build in a staging
 * folder beside the application, exchanges the two and deletes the old one before relaunching.
 * Defaults carries the updater's memory between instances, and the package cache lies outside it.
 * Hooks such as canInstall and discardStaged let a test step in at a chosen moment of the install.
 */
#include "Sollerin/common/EditionInfo.h"
#include "Sollerin/maintenance/MacReleaseStorage.h"
#include "Sollerin/maintenance/MacUpdates.h"
#include "Sollerin/maintenance/ReleaseChannel.h"
#include "platform/archive/Archive.h"
#include "platform/core/Bundle.h"
#include "platform/core/Defaults.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/Text.h"
#include "platform/security/Seal.h"
#include "tests/support/main/Testing.h"
#include "tests/support/releases/Publisher.h"

#include <csignal>
#include <future>
#include <sys/resource.h>

using namespace sollerin;

namespace {

const QString packagePath = "/macOS/stable/Sollerin-81-arm64.dmg";

// A small application is installed as build 80, and build 81 is on offer.
struct Updating : testing::Test {
    // Build 80 has to be released before it can be installed, and 81 follows so that it is the one
    // on offer. The process then adopts the installed copy as its own bundle. The cache is emptied
    // because its place does not belong to this fixture alone.
    void SetUp() override
    {
        writeTestFile(built.filePath("Sollerin.app/Contents/Info.plist"),
                      *readFile(buildPath("Sollerin.app/Contents/Info.plist"), 65'536));
        writeTestScript(built.filePath("Sollerin.app/Contents/MacOS/Sollerin"), "true");
        QFile::link(buildPath("tools"), built.filePath("tools"));
        publisher.release(80);
        host = publisher.install(80);
        publisher.release(81);
        Bundle::adopt(host);
        QDir(cache).removeRecursively();
        updates.canInstall = [this] { return idle; };
        updates.relaunch = [this] { relaunched = true; };
    }

    // The adopted bundle is shared by the whole process and its folder is about to vanish, so
    // later tests need the built one back.
    void TearDown() override { Bundle::adopt(buildPath("Sollerin.app")); }

    // Takes the current revision from the status, so the request is never stale by accident. The
    // computed members are merged last and win over those given.
    Reply ask(const QString& action, const Json& members = {})
    {
        return updates.dispatch(merged(members, {{"action", action}, {"revision", updates.status()["revision"]}}));
    }

    // The phase and reason at which the machine next comes to rest.
    QString outcome()
    {
        QString state;
        EXPECT_TRUE(waitUntil([&] {
            state = *textAt(updates.status(), "phase") + ' ' + *textAt(updates.status(), "reason");
            // A successful install stays at "installing none", which is why the relaunch has to
            // end the wait. "waiting none" is a passing state, whereas "waiting active_session" is
            // a place to rest.
            return relaunched ||
                   !isOneOf(state, "checking none", "downloading none", "waiting none", "installing none");
        }));
        return state;
    }

    QString staging() const { return QFileInfo(host).path() + "/.sollerin-update"; }
    // Gives 0 for an application whose seal is broken, so a half-written one never passes for
    // either build.
    int installedBuild() const { return sealedIdentity(host) ? EditionInfo(Bundle(host).info()).build : 0; }

    QTemporaryDir built;
    Publisher publisher{built.filePath("Sollerin.app")};
    const QString cache = *MacReleaseStorage::directory();
    QString host;
    Defaults defaults;
    // The clock stands still at 1,000,000, which makes the daily check predictable. The updater
    // does nothing until start, so a test can still change its hooks and settings.
    MacUpdates updates{defaults, 80, [] { return 1'000'000; }};
    bool idle = true;
    bool relaunched = false;
};

} // namespace

TEST_F(Updating, InstallsByItselfOnlyAfterTwoIdleTicks)
{
    updates.start();
    ASSERT_EQ(outcome(), "waiting active_session");
    EXPECT_TRUE(updates.hasBadge());
    // The busy tick at 120 undoes the idle one at 100. Counting starts again at 140, so 160 is the
    // second idle tick in a row.
    for (const auto& [time, isIdle] : {std::pair{100, true}, {120, false}, {140, true}}) {
        idle = isIdle;
        updates.tick(time);
        EXPECT_EQ(textAt(updates.status(), "reason"), "active_session");
    }
    updates.tick(160);
    EXPECT_EQ(outcome(), "installing none");
    // Even after the relaunch was requested the updater takes no new action.
    EXPECT_EQ(textAt(ask("check"), "error"), "busy");
    EXPECT_EQ(installedBuild(), 81);
    EXPECT_TRUE(isExecutableFile(Bundle(host).program("Sollerin")));
    // The old build is kept as an archive next to the package that replaced it.
    EXPECT_EQ(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"previous-80.zip", "Sollerin-81-arm64.dmg"}));
    EXPECT_TRUE(testZip(cache + "/previous-80.zip", Deadline(60s)));
}

TEST_F(Updating, BadAnswersLeaveTheApplicationAndNoPartialFile)
{
    const QByteArray package = *readFile(publisher.servedFile(packagePath), 1 << 20);
    const QByteArray found = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    // The redirect must not be followed, and a server error counts as a network failure. The
    // endless-looking feed has no length and sends 40,000 bytes. Of the two packages one is a byte
    // too long, and the other has the right size with a wrong last byte.
    const std::tuple<QString, QByteArray, QString> cases[] = {
        {"/feed.xml", "HTTP/1.1 301 Moved\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n", "failed unverified"},
        {"/feed.xml", "HTTP/1.1 500 Broken\r\nContent-Length: 0\r\n\r\n", "failed network"},
        {"/feed.xml", found + QByteArray(40'000, 'x'), "failed unverified"},
        {packagePath, found + package + 'x', "failed unverified"},
        {packagePath, found + package.chopped(1) + 'x', "failed unverified"},
    };
    // Without this, start would check on its own before the first bad answer is in place.
    ASSERT_TRUE(succeeded(ask("configure", {{"autoCheck", false}})));
    updates.start();
    for (const auto& [path, response, expected] : cases) {
        publisher.responses = {{path, response}};
        ASSERT_TRUE(succeeded(ask("check")));
        EXPECT_EQ(outcome(), expected) << response.left(30).toStdString();
        // A rejected package must not stay behind, or a later attempt could find it.
        EXPECT_TRUE(QDir(cache).isEmpty());
    }
    EXPECT_FALSE(publisher.requests.contains("/elsewhere"));
    EXPECT_EQ(installedBuild(), 80);
}

// The install asks the feed again instead of relying on the earlier check. By then the publisher
// offers only 80, which is older than the 81 already seen, and a plain check is refused for the
// same reason.
TEST_F(Updating, AWithdrawnReleaseIsNotInstalledAndAnOlderFeedIsStale)
{
    updates.start();
    outcome();
    publisher.release(80);
    ask("install");
    EXPECT_EQ(outcome(), "failed stale");
    ask("check");
    EXPECT_EQ(outcome(), "failed stale");
    EXPECT_EQ(installedBuild(), 80);
}

TEST_F(Updating, ASessionThatBeginsAtTheLastMomentStopsTheInstall)
{
    updates.start();
    outcome();
    // Lets the install begin and objects as soon as the staging folder exists, which places the
    // new session between preparation and exchange.
    updates.canInstall = [this] { return !QFile::exists(staging()); };
    ask("install");
    EXPECT_EQ(outcome(), "failed active_session");
    EXPECT_EQ(installedBuild(), 80);
    // The hook is true only when the staging folder is gone, so this also shows that it was
    // cleared away.
    EXPECT_TRUE(updates.canInstall());
}

TEST_F(Updating, ADiskThatFillsDuringTheInstallLeavesTheApplication)
{
    updates.start();
    outcome();
    rlimit roomy{};
    getrlimit(RLIMIT_FSIZE, &roomy);
    // A write beyond the limit raises this signal, which would end the process. Ignored, it lets
    // the write fail with an error, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // Lowers the limit for file sizes to 16 bytes once the install is under way, and otherwise
    // simply agrees. Only the soft limit changes, so the test can raise it again.
    updates.canInstall = [&] {
        const rlimit full{16, roomy.rlim_max};
        return !updates.installing() || setrlimit(RLIMIT_FSIZE, &full) == 0;
    };
    ask("install");
    const QString state = outcome();
    // The limit holds for the whole process, so it is lifted before the checks, whose own writing
    // could fail under it.
    setrlimit(RLIMIT_FSIZE, &roomy);

    EXPECT_EQ(state, "failed unverified");
    EXPECT_EQ(installedBuild(), 80);
    EXPECT_FALSE(QFile::exists(staging()));
}

TEST_F(Updating, AnotherInstallIsLeftAloneUntilItHasBeenAbandoned)
{
    // Holding this lock plays the part of another install at work. The staging folder made below
    // belongs to it, and neither a new install nor the clearing of leftovers may touch it.
    auto other = MacReleaseStorage::lockStaging();
    updates.start();
    outcome();
    ASSERT_TRUE(makePrivateFolder(staging()));
    ask("install");
    EXPECT_EQ(outcome(), "failed active_session");
    MacReleaseStorage::discardAbandoned(host);
    EXPECT_TRUE(QFile::exists(staging()));

    // With the lock gone the folder counts as abandoned, and the next updater to start removes it.
    other.close();
    MacUpdates later(defaults, 80, [] { return 1'000'001; });
    later.start();
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(staging()); }));
    EXPECT_EQ(installedBuild(), 80);
}

TEST_F(Updating, TheOldBuildIsDeletedOffTheMainThreadBeforeTheRelaunch)
{
    // Shared with the deleting thread, which may outlive a failed test.
    struct Deletion {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> started = false;
        std::atomic<bool> onMainThread = false;
    };
    const auto deletion = std::make_shared<Deletion>();
    updates.discardStaged = [deletion](const QString& installed) {
        // Written before started, so the test reads the final value once it has seen started
        // become true.
        deletion->onMainThread = isMainThread();
        deletion->started = true;
        // Bounded, so that a deletion on the main thread fails the test instead of hanging it.
        deletion->released.wait_for(60s);
        MacReleaseStorage::discardStaged(installed);
    };
    // Begins as true, so that a relaunch that never looked would fail the test.
    bool leftAtRelaunch = true;
    updates.relaunch = [&] {
        relaunched = true;
        leftAtRelaunch = QFile::exists(staging());
    };
    updates.start();
    outcome();
    ask("install");

    ASSERT_TRUE(waitUntil([&] { return deletion->started.load(); }));
    EXPECT_FALSE(deletion->onMainThread);
    // The exchange is complete while the deletion still waits: the new build is in place and the
    // old one lies in the staging folder.
    EXPECT_EQ(installedBuild(), 81);
    EXPECT_EQ(EditionInfo(Bundle(staging() + "/Sollerin.app").info()).build, 80);
    bool served = false;
    // A task that runs on the main loop now proves that the deletion is not holding it up.
    postToMain([&] { served = true; });
    EXPECT_TRUE(waitUntil([&] { return served; }));
    EXPECT_EQ(textAt(ask("check"), "error"), "busy");
    EXPECT_FALSE(relaunched);

    deletion->release.set_value();
    ASSERT_TRUE(waitUntil([&] { return relaunched; }));
    EXPECT_FALSE(leftAtRelaunch);
    EXPECT_EQ(installedBuild(), 81);
}

TEST_F(Updating, TheDeletionKeepsOtherInstallsOutEvenOnceItsUpdaterIsGone)
{
    struct Deletion {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> started = false;
    };
    const auto deletion = std::make_shared<Deletion>();
    // An updater of its own rather than the fixture's, because it has to be destroyed while its
    // deletion is still running.
    auto leaving = std::make_unique<MacUpdates>(defaults, 80, [] { return 1'000'000; });
    leaving->canInstall = [] { return true; };
    leaving->relaunch = [] {};
    leaving->discardStaged = [deletion](const QString& installed) {
        deletion->started = true;
        deletion->released.wait_for(60s);
        MacReleaseStorage::discardStaged(installed);
    };
    leaving->start();
    // The same wait as in outcome, which only watches the fixture's updater.
    ASSERT_TRUE(waitUntil([&] {
        const Json status = leaving->status();
        return !isOneOf(*textAt(status, "phase") + ' ' + *textAt(status, "reason"), "checking none", "downloading none",
                        "waiting none");
    }));
    leaving->dispatch({{"action", "install"}, {"revision", leaving->status()["revision"]}});
    ASSERT_TRUE(waitUntil([&] { return deletion->started.load(); }));

    leaving.reset();
    // The lock has to belong to the deletion and not to the updater, or it would have been
    // released with it.
    EXPECT_FALSE(MacReleaseStorage::lockStaging()) << "the staging folder is still being deleted";
    deletion->release.set_value();
    // Each attempt gives the lock back at once. It becomes free only after the deletion, so the
    // folder needs no wait of its own below.
    EXPECT_TRUE(waitUntil([] { return bool(MacReleaseStorage::lockStaging()); }));
    EXPECT_FALSE(QFile::exists(staging()));
    EXPECT_EQ(installedBuild(), 81);
}

TEST_F(Updating, RequestsAreCheckedInOrderAndSettingsLast)
{
    // The updater has not been started yet.
    EXPECT_EQ(textAt(ask("check"), "error"), "unavailable");
    EXPECT_EQ(textAt(updates.dispatch({{"action", "check"}, {"revision", true}}), "error"), "invalid");
    // Both the action and the revision are wrong, and stale shows that the revision is judged
    // first.
    EXPECT_EQ(textAt(updates.dispatch({{"action", "unknown"}, {"revision", 99}}), "error"), "stale");
    // Refused are an empty change, a number in place of a boolean, an unknown name, and automatic
    // installing without downloading.
    for (const Json& settings : {Json::object(), Json{{"autoCheck", 1}}, Json{{"other", true}},
                                 Json{{"autoInstall", true}, {"autoDownload", false}}})
        EXPECT_EQ(textAt(ask("configure", settings), "error"), "invalid") << settings;

    // Installing by itself depends on downloading by itself, so switching off the one switches off
    // the other.
    EXPECT_EQ(boolAt(ask("configure", {{"autoDownload", false}}), "autoInstall"), false);
    updates.start();
    EXPECT_EQ(outcome(), "available none");
    EXPECT_EQ(boolAt(ask("dismiss"), "badge"), false);
    EXPECT_EQ(textAt(ask("dismiss"), "error"), "unavailable");

    MacUpdates later(defaults, 80, [] { return 1'000'001; });
    later.start();
    // The offer is remembered in Defaults, and one second later no new check is due. The phase is
    // therefore known at once, without a request.
    EXPECT_EQ(textAt(later.status(), "phase"), "available");
    ask("download");
    EXPECT_EQ(outcome(), "ready none");
    // The feed is read once for the check and again before the download, and the second updater
    // adds nothing.
    EXPECT_EQ(publisher.requests, (QStringList{"/feed.xml", "/feed.xml", packagePath}));
}

TEST(Updates, AreOffWithoutAKey)
{
    Defaults defaults;
    MacUpdates updates(defaults);
    updates.start();
    EXPECT_EQ(textAt(updates.status(), "phase"), "disabled");
    EXPECT_EQ(textAt(updates.status(), "reason"), "no_key");
}

TEST(Updates, AreOffUnlessTheBundlePinsEverySettingThatCouldWidenTrust)
{
    Json info = Bundle(buildPath("Sollerin.app")).info();
    info["SLUpdatePublicKey"] = encodeBase64(QByteArray(32, 'k'));
    info["SLUpdateFeed"] = "https://127.0.0.1/feed.xml";
    info["SLUpdateDownloadBase"] = "https://127.0.0.1";
    // The unchanged settings have to be accepted first, or the refusals below would prove nothing
    // about the single change.
    ASSERT_TRUE(ReleaseChannel::of(info));

    // Each entry spoils one setting, and nullptr stands for leaving it out. The number 0 is
    // refused where false is expected, so the type counts as well as the meaning.
    const std::pair<const char*, Json> changes[] = {
        {"SLUpdateAutomaticChecks", true},     {"SLUpdateAutomaticChecks", nullptr},
        {"SLUpdateAutomaticInstall", true},    {"SLUpdateAutomaticInstall", 0},
        {"SLUpdateRequiresSignedFeed", false}, {"SLUpdateVerifiesBeforeExtraction", nullptr},
        {"SLUpdateSignedFeedGrace", 60},       {"CFBundleIdentifier", "com.example.other"},
    };
    for (const auto& [key, value] : changes) {
        Json changed = info;
        if (value.is_null())
            changed.erase(key);
        else
            changed[key] = value;
        const auto channel = ReleaseChannel::of(changed);
        EXPECT_TRUE(!channel && channel.error() == UpdateReason::unsupported) << key << ' ' << value;
    }
}

TEST(UpdateCache, KeepsNewerPackagesAndOneOlderSnapshot)
{
    QDir(*MacReleaseStorage::directory()).removeRecursively();
    const QString cache = *MacReleaseStorage::directory();
    // Builds are compared as numbers: 99 is older than 805, although its name sorts after it. For
    // build 812 the older snapshot that stays is 805, beside 812's own. The package of 812 is no
    // longer needed, while 815 is still to come.
    for (const char* name : {"previous-99.zip", "previous-805.zip", "previous-812.zip", "Sollerin-812-arm64.dmg",
                             "Sollerin-815-arm64.dmg"})
        ASSERT_TRUE(writePrivateFile(cache + '/' + name, "x"));
    MacReleaseStorage::cleanManagedCache(812);
    EXPECT_EQ(QDir(cache).entryList(QDir::Files),
              (QStringList{"previous-805.zip", "previous-812.zip", "Sollerin-815-arm64.dmg"}));
}
