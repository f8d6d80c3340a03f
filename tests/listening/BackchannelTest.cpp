/*
 * Checks the validation and storage of backchannel settings, then the timing history that is kept
 * in a file and guarded by revisions. The history tests share a fixture that remembers the last
 * reply, because a change has to quote the session and revision it was based on. A test therefore
 * reads first, then enables logging, then compares.
 */
#include "Sollerin/listening/BackchannelSettings.h"
#include "Sollerin/listening/TimingHistory.h"
#include "tests/support/main/Testing.h"

#include <fcntl.h>
#include <sys/file.h>

namespace sollerin {
namespace {

TEST(BackchannelSettings, APatchAppliesWholeOrNotAtAll)
{
    // The pairs sit on both sides of a limit where there is one: 1200 is taken and 1201 is not, 1
    // is taken and 1.01 is not.
    const std::pair<const char*, bool> cases[] = {
        {R"({"max_duration_ms":1200})", true},
        {R"({"max_duration_ms":1201})", false},
        {R"({"max_duration_ms":700.5})", false},
        {R"({"max_words":true})", false},
        {R"({"visual_cues":1})", false},
        {R"({"prosody":"Off"})", false},
        {R"({"languages":["en","fra"]})", true},
        {R"({"languages":[]})", false},
        {R"({"languages":["EN"]})", false},
        {R"({"lexicon":{"fr":["d’accord","ah bon"]}})", true},
        {R"({"lexicon":["a b c d e f"]})", false},
        {R"({"lexicon":["r2"]})", false},
        {R"({"min_confidence":1})", true},
        {R"({"min_confidence":1.01})", false},
        {R"({"unknown":true})", false},
    };
    for (const auto& [patch, accepted] : cases) {
        BackchannelSettings settings;
        // Every patch also carries a valid "enabled": false. A refused patch must leave that
        // switch on as well, so the expected state is the opposite of accepted.
        EXPECT_EQ(settings.apply(merged(*parseJson(patch), {{"enabled", false}})), accepted) << patch;
        EXPECT_EQ(settings.enabled(), !accepted) << patch;
        EXPECT_EQ(settings.values().size(), 28u);
    }
}

TEST(BackchannelSettings, ProtectedPhrasesOnlyGrowAndSurviveARestart)
{
    BackchannelSettings settings;
    EXPECT_TRUE(settings.apply(*parseJson(R"({"always_interrupt":["Stop"],"max_duration_ms":800.0})")));
    EXPECT_TRUE(settings.apply(*parseJson(R"({"always_interrupt":["stop","Don’t go"]})")));
    // The second patch adds to the first instead of replacing it. "Stop" and "stop" become one
    // phrase, and the curly apostrophe becomes a straight one.
    EXPECT_EQ(settings.values()["always_interrupt"], Json::array({"stop", "don't go"}));
    EXPECT_EQ(settings.integer("max_duration_ms"), 800);
    EXPECT_TRUE(settings.values()["max_duration_ms"].is_number_integer());

    Defaults defaults;
    defaults.set("solo.backchannels", settings.values());
    EXPECT_EQ(BackchannelSettings::load(defaults), settings);
}

class Timing : public testing::Test {
protected:
    // Stores a refusal too, so a change made after a failed read would have no session or revision
    // to quote.
    Reply read() { return last = history.dispatch("backchannel_history", Json::object(), "divu", std::nullopt); }

    Reply change(const QString& action, const Json& params, const std::optional<QUuid>& pairing = std::nullopt)
    {
        // Quotes the last good reply. A refused change leaves it alone, so the next call quotes
        // the same revision again.
        const Json quoted = merged(params, {{"session", last["session"]}, {"revision", last["revision"]}});
        const Reply reply = history.dispatch(action, quoted, "divu", pairing);
        if (succeeded(reply))
            last = reply;
        return reply;
    }

    Reply compare(int firstMs)
    {
        // The second timing is fixed, so compare(1000) offers two equal timings, which are refused
        // as invalid.
        return change("backchannel_compare", {{"first_ms", firstMs}, {"second_ms", 1000}, {"rating", "tie"}});
    }
    Reply enable() { return change("backchannel_log_configure", {{"enabled", true}}); }
    QString folder() const { return root.filePath("Sollerin-Timing"); }
    // Needs logging to have been enabled, since the folder does not exist before that and first()
    // must not be called on an empty list.
    QString file() const { return QDir(folder()).entryInfoList(QDir::Files).first().filePath(); }

    QTemporaryDir root;
    TimingHistory history{root.path()};
    Reply last;
};

TEST_F(Timing, KeepsTheLastThirtyRowsOnceLoggingIsOn)
{
    EXPECT_EQ(read()["revision"], 1);
    EXPECT_EQ(compare(100), refuse(Refusal::denied));
    EXPECT_EQ(change("backchannel_log_configure", {{"clear", false}}), refuse(Refusal::invalid));
    EXPECT_FALSE(QFile::exists(folder()));

    EXPECT_EQ(enable()["revision"], 2);
    EXPECT_EQ(compare(1000), refuse(Refusal::invalid));
    // Makes 31 rows, 100 to 130. Thirty are kept, so the oldest left is 101.
    for (int firstMs = 100; firstMs <= 130; ++firstMs)
        compare(firstMs);
    EXPECT_EQ(read()["rows"].size(), 30u);
    EXPECT_EQ(last["rows"][0]["first_ms"], 101);
    EXPECT_EQ(change("backchannel_log_configure", {{"clear", true}})["rows"], Json::array());
}

TEST_F(Timing, RefusesAChangeBasedOnAnOlderView)
{
    read();
    enable();
    // Changes the file behind the history's back, so the revision quoted from enable() is out of
    // date until the next read.
    writeTestFile(file(), R"({"enabled":true, "rows":[]})");
    EXPECT_EQ(compare(100), refuse(Refusal::stale));
    read();
    EXPECT_TRUE(succeeded(compare(100)));
    EXPECT_EQ(change("backchannel_log_configure", {{"clear", true}}, QUuid::createUuid()), refuse(Refusal::stale));
}

TEST_F(Timing, TakesAWholeNumberAsTheQuotedRevisionAndAnythingElseAsStale)
{
    read();
    enable();
    const std::int64_t current = last["revision"];
    // Goes round change(), which would put the right revision in place of the one under test.
    const auto quoting = [&](const Json& revision) {
        const Json row = {{"first_ms", 700.0}, {"second_ms", 300}, {"rating", "first"}};
        return history.dispatch("backchannel_compare",
                                merged(row, {{"session", last["session"]}, {"revision", revision}}), "divu",
                                std::nullopt);
    };
    // With a current revision of 2 these are true, "2", 2.5 and null. The 2.0 sent afterwards
    // counts as 2.
    for (const Json& revision : {Json(true), Json(std::to_string(current)), Json(current + 0.5), Json(nullptr)})
        EXPECT_EQ(quoting(revision), refuse(Refusal::stale)) << revision.dump();
    const Reply compared = quoting(static_cast<double>(current));
    EXPECT_EQ(compared["revision"], current + 1);
    EXPECT_EQ(compared["rows"][0]["first_ms"], 700);
}

TEST_F(Timing, RefusesAFileOrFolderThatItCannotTrust)
{
    read();
    enable();
    // A flock lock belongs to the open file, not the process, so this one shuts out the history
    // even from within the same program. The read must refuse.
    const int held = ::open(qPrintable(folder()), O_RDONLY);
    ::flock(held, LOCK_EX);
    EXPECT_EQ(read(), refuse(Refusal::unavailable));
    ::close(held);

    // A file that others can read is refused until its permissions are put back. An empty file is
    // refused as well.
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_EQ(read(), refuse(Refusal::unavailable));
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(succeeded(read()));
    QFile::resize(file(), 0);
    EXPECT_EQ(read(), refuse(Refusal::unavailable));
}

} // namespace
} // namespace sollerin
