#include "bench/support/Bench.h"
#include "platform/core/Bundle.h"
#include "platform/core/ChildProcess.h"
#include "platform/core/Folders.h"

using namespace sollerin;

int main()
{
    bench::adoptBuildBundle();
    const Command command =
        Command{Bundle::main().program("Sollerin"), {"--readiness"}, {{"HOME", folders::home()}}}.grantDesktop();
    bool answered = true;
    const auto times =
        bench::timeEach(5, [&] { answered &= runBounded(command, {60s}).value_or(RunResult{1}).status == 0; });
    if (answered)
        bench::report({"Readiness report, slowest of five", bench::percentile(times, 1), "ms", "at most 1500"});
    return answered ? 0 : 1;
}
