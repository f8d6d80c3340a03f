#pragma once

#include <map>
#include <string>

namespace sollerin {

// Named face channels ("yaw", "browL" …). A channel that nothing drives is absent, which a blend must be able to tell
// from zero; a renderer reads it as zero.
using FacePose = std::map<std::string, double>;

inline double channelOf(const FacePose& pose, const std::string& name)
{
    const auto found = pose.find(name);
    return found == pose.end() ? 0 : found->second;
}

} // namespace sollerin
