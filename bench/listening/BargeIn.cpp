#include "Sollerin/listening/InterruptionGate.h"
#include "bench/support/Bench.h"
#include "tests/support/speech/ReplyReference.h"
#include "tests/support/speech/Spoken.h"

namespace {
std::size_t allocations = 0;
}

// Counts Qt's allocations as well as the standard library's.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* malloc(std::size_t size) noexcept
{
    ++allocations;
    return __libc_malloc(size);
}

int main()
{
    using namespace sollerin;
    constexpr qsizetype frameBytes = 640;

    // The reply's own echo keeps the gate searching for as long as it lasts, without ever making it fire.
    const auto reply =
        spoken(QString("The harbour opens at nine and the first boat leaves an hour later. ").repeated(3));
    const QByteArray line = QByteArray(9'600, '\0') + sampleBytes(reply);
    InterruptionGate gate(InterruptionGate::Mode::natural);
    gate.begin(replyReference(reply));

    qsizetype offset = 0;
    std::size_t allocated = 0;
    bool fired = false;
    const auto times = bench::timeEach(static_cast<int>(line.size() / frameBytes), [&] {
        const std::size_t before = allocations;
        fired = gate.push(QByteArrayView(line).sliced(offset, frameBytes)) || fired;
        allocated += allocations - before;
        offset += frameBytes;
    });
    bench::report({"barge-in gate, 20 ms frame, 95th percentile", bench::percentile(times, 0.95), "ms", "at most 1"});
    bench::report({"barge-in gate, allocations", static_cast<double>(allocated), "", "0"});
    return fired ? 1 : 0;
}
