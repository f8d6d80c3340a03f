#pragma once

// What identifies the voice helper that this build carries. The build defines the texts.
namespace sollerin::voice_host {

extern const char* const buildCommit;
extern const char* const voiceTarget;
extern const char* const manifestDigest;
constexpr int fileCount = 1;

} // namespace sollerin::voice_host
