#include "platform/audio/Scheduling.h"

#include <cstdint>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sollerin {
namespace {

// The C library has no wrapper for these two system calls, and the kernel's own header clashes with it.
struct SchedulingAttributes {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t niceness;
    std::uint32_t priority;
    std::uint64_t sliceNanoseconds;
    std::uint64_t deadline;
    std::uint64_t period;
};

constexpr std::uint64_t shortSliceNanoseconds = 300'000;

} // namespace

void preferPromptWaking()
{
    SchedulingAttributes attributes{};
    if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0 || attributes.policy != SCHED_OTHER)
        return;
    attributes.sliceNanoseconds = shortSliceNanoseconds;
    syscall(SYS_sched_setattr, 0, &attributes, 0);
}

} // namespace sollerin
