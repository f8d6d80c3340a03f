/*
 * Starts real shells and small programs to check how children are fed, read, timed out and ended,
 * then tests the queue and the timer. Scripts print their process id, and isGone follows that id
 * in /proc to see whether a process has really ended. Results come back through callbacks, so the
 * tests keep waiting until these have run. Several scripts would sleep for ten minutes, which
 * makes a child that isn't ended show up as a failed wait.
 */
#include "platform/core/ChildProcess.h"
#include "platform/core/Pipes.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/Timer.h"
#include "tests/support/main/Testing.h"

using namespace sollerin;

namespace {

Command shell(const QString& script)
{
    return {"/bin/sh", {"-c", script}, {{"PATH", "/usr/bin:/bin"}}};
}

bool isGone(const QByteArray& pid)
{
    const auto status = readFile("/proc/" + pid.trimmed() + "/stat", 4096);
    // After the name in brackets comes the state, and Z marks a zombie. It counts as gone, since
    // it has ended and only waits for its parent to collect it.
    return !status || status->contains(") Z");
}

} // namespace

TEST(BoundedRun, PassesMoreThanAPipeHoldsBothWays)
{
    // Far more than the 64 KiB a Linux pipe holds by default. cat stops reading once its output is
    // full, so writing all input before reading would block both sides forever.
    const QByteArray input(900'000, 'x');
    const auto run = runBounded({"/bin/cat"}, {.timeout = 60s, .input = input});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->output, input);
}

TEST(BoundedRun, ReportsEachWayToFail)
{
    // A death by signal is reported as the shell does it: 128 + 15 for TERM gives 143.
    EXPECT_EQ(runBounded(shell("kill -TERM $$"), {60s})->status, 143);
    // The shell ignores TERM and sleep inherits that, so a polite request alone wouldn't end the
    // run.
    EXPECT_EQ(runBounded(shell("trap '' TERM; sleep 600"), {200ms}).error(), RunFailure::timedOut);
    EXPECT_EQ(runBounded(shell("yes"), {60s, 1000}).error(), RunFailure::tooMuchOutput);
    EXPECT_EQ(runBounded({"/no/such/program"}, {60s}).error(), RunFailure::notLaunched);
}

TEST(BoundedRun, EndsADescendantThatHoldsThePipe)
{
    // The shell exits at once, but sleep inherited its output. Waiting for the pipe to close would
    // take the whole ten minutes.
    const auto run = runBounded(shell("sleep 600 & echo $!"), {60s});
    ASSERT_TRUE(run);
    EXPECT_TRUE(waitUntil([&] { return isGone(run->output); }));
}

TEST(BoundedRun, GivesExactlyTheEnvironmentAskedFor)
{
    EXPECT_EQ(runBounded({"/usr/bin/env", {}, {{"ONLY", "this"}}}, {60s})->output, "ONLY=this\n");
}

TEST(ChildProcess, TalksInLinesAndReportsItsExit)
{
    Command command = shell("cat; exit 3");
    command.input = command.output = Command::Stream::pipe;
    auto child = ChildProcess::launch(command);
    ASSERT_TRUE(child);
    std::optional<int> status;
    child->onExit([&](int value) { status = value; });

    qsizetype received = 0;
    bool ended = false;
    LineReader reader(
        std::move(child->output), 500'000, [&](const QByteArray& line) { received += line.size(); },
        [&](LineReader::End) { ended = true; });
    PipeWriter writer(std::move(child->input));
    writer.write(QByteArray(400'000, 'x') + '\n');
    // cat ends only when its input closes, and closing before the queue is written would cut the
    // line short. Only after cat can the shell reach exit 3.
    writer.closeWhenWritten();
    // The end of the output and the exit are reported separately and in no fixed order, so both
    // are awaited.
    ASSERT_TRUE(waitUntil([&] { return ended && status; }));
    EXPECT_EQ(received, 400'000);
    EXPECT_EQ(status, 3);
}

TEST(ChildProcess, ARetiredChildThatIgnoresTheRequestIsKilled)
{
    Command command = shell("trap '' TERM; echo $$; sleep 600");
    command.output = Command::Stream::pipe;
    auto child = ChildProcess::launch(command);
    // The id is printed after the trap is set, so once it is read the child surely ignores TERM.
    const QByteArray pid = *readSome(child->output.get());
    std::move(*child).retire();
    EXPECT_TRUE(waitUntil([&] { return isGone(pid); }));
}

// What the process leaves behind when it ends while its children's owners still hold them.
TEST(ChildProcess, EndingTheProcessEndsEveryChildButADetachedOne)
{
    const QTemporaryDir folder;
    const auto pidOf = [](Command command) {
        command.output = Command::Stream::pipe;
        auto child = ChildProcess::launch(command);
        const QByteArray pid = readSome(child->output.get()).value_or("0").trimmed();
        return std::pair{std::move(*child), pid};
    };
    // A descendant in the child's group, as the speech sandbox and the rehearsal have.
    auto [owned, descendant] = pidOf(shell("sleep 600 & echo $!; wait"));
    const QString bounded = folder.filePath("bounded");
    // runBounded blocks its caller, so it gets a thread of its own. The path is captured by value
    // because the detached thread isn't tied to this function's variables.
    std::thread([bounded] { (void)runBounded(shell("echo $$ >" + bounded + "; exec sleep 600"), {600s}); }).detach();
    // The newline shows that the id is completely written, not just that the file exists.
    ASSERT_TRUE(waitUntil([&] { return readFile(bounded, 64).value_or("").endsWith('\n'); }));
    // It closes its output and needs 0.3 seconds more, well within the ten it is given when
    // retired.
    auto [retired, retiredPid] = pidOf(shell("echo $$; exec >&-; sleep 0.3; touch " + folder.filePath("finished")));
    std::move(retired).retire(10s);
    auto [detached, detachedPid] = pidOf(shell("echo $$; exec sleep 600"));
    std::move(detached).detach();

    ChildProcess::endAll();
    EXPECT_TRUE(owned.wait(10s));
    EXPECT_TRUE(waitUntil([&] { return isGone(descendant); }));
    EXPECT_TRUE(waitUntil([&] { return isGone(*readFile(bounded, 64)); }));
    // Checked without a wait: endAll must let a retired child use its time before it returns.
    EXPECT_TRUE(QFile::exists(folder.filePath("finished")));
    EXPECT_FALSE(isGone(detachedPid));
    // Nothing else ends the detached child, so the test has to.
    kill(detachedPid.toInt(), SIGKILL);
}

TEST(SerialQueue, KeepsOrderAndDropsResultsForAnOwnerThatIsGone)
{
    std::vector<int> order;
    int delivered = 0;
    SerialQueue queue("test");
    Lifetime kept;
    Lifetime revoked;
    queue.async([&] { order.push_back(1); });
    queue.async([] { return 100; }, revoked.guard([&](int value) { delivered += value; }));
    queue.async([] { return 1; }, kept.guard([&](int value) { delivered += value; }));
    // sync returns after the jobs queued before it, so all results exist by now and order can be
    // read without a race.
    queue.sync([&] { order.push_back(2); });
    // The 100 is already computed but not delivered. The guard must therefore be checked at
    // delivery, or the sum would become 101.
    revoked.revoke();
    ASSERT_TRUE(waitUntil([&] { return delivered > 0; }));
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(order, (std::vector{1, 2}));
}

TEST(Timer, ANewWaitReplacesTheOldAndMayDestroyTheTimer)
{
    auto timer = std::make_unique<Timer>();
    int ticks = 0;
    timer->once(1ms, [] { FAIL(); });
    timer->repeat(2ms, [&] {
        // The timer is destroyed inside its own callback, which must stay valid until it returns.
        // A fourth tick would show in the count.
        if (++ticks == 3)
            timer.reset();
    });
    ASSERT_TRUE(waitUntil([&] { return !timer; }));
    EXPECT_EQ(ticks, 3);
}
