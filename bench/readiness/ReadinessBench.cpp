/*
 * Times the application's readiness report for two installed variants, one after the other. Each
 * variant is installed first and then started five times as a separate process, and the slowest
 * start is reported. A variant with any failed run reports no figure and makes the exit status 1.
 */
#include "bench/support/Bench.h"
#include "platform/core/Bundle.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/Folders.h"
#include "tests/support/InstalledApp.h"

using namespace sollerin;

namespace {

enum class Variant { practice, full };

// The two variants report different key sets, and the practice one also makes a portrait renderer for each host.
bool measure(Variant variant)
{
    const bool full = variant == Variant::full;
    InstalledApp::install(full);
    const Command command =
        Command{Bundle(InstalledApp::bundlePath()).program("Sollerin"), {"--readiness"}, {{"HOME", folders::home()}}}
            .grantDesktop();
    bool answered = true;
    // A run that gives no result within its 60 seconds is replaced by status 1. The remaining runs
    // still take place after a failure.
    const auto times =
        bench::timeEach(5, [&] { answered &= runBounded(command, {60s}).value_or(RunResult{1}).status == 0; });
    if (answered)
        bench::report({QString("Readiness report, %1 variant, slowest of five").arg(full ? "full" : "practice"),
                       bench::percentile(times, 1), "ms", "at most 1500"});
    return answered;
}

} // namespace

int main()
{
    bench::adoptBuildBundle();
    // Both are measured before the results are combined; calling them inside the && would skip the
    // second after a failure of the first.
    const bool practice = measure(Variant::practice);
    const bool full = measure(Variant::full);
    return practice && full ? 0 : 1;
}
