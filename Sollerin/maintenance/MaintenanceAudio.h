#pragma once

namespace sollerin {

struct AudioGraph;

// Whether any program is using sound, which an update or a removal would disturb.
namespace MaintenanceAudio {

struct Options {
    bool requireSilentOutput = false;
};

// False also when the sound server cannot be asked.
bool clear(Options options = {});
// The rule itself. With no program connected at all, not even we, the reading cannot be trusted.
bool canProceed(const AudioGraph& graph, Options options);
// The rule over two readings, taken before and after the server was caught up with: a program that came or went
// between them makes the answer untrustworthy too.
bool canProceed(const AudioGraph& before, const AudioGraph& after, Options options);

} // namespace MaintenanceAudio
} // namespace sollerin
