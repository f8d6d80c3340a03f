#pragma once

#include <QString>

// What the application, the camera link and the camera extension must agree on. Their times are all uptime.
namespace sollerin::Webcam {

inline constexpr auto appID = "com.quorvanestudio.sollerin.local-room";
inline constexpr auto helperID = "com.quorvanestudio.sollerin.local-room.camera-link";
inline constexpr auto extensionID = "com.quorvanestudio.sollerin.local-room.camera";
inline constexpr auto uid = "com.quorvanestudio.sollerin.webcam";
inline constexpr auto name = "Sollerin™ Webcam";
inline constexpr auto deviceID = "4F30B7C2-8CA2-4515-B6A2-FACF8563AE42";
inline constexpr auto sourceID = "D383F82D-80E7-4DB5-BD4A-6B610E51B091";
inline constexpr auto sinkID = "7DCACEFA-4F82-448A-A4AB-5324DCCA0686";

// The one format: BGRA, top row first.
constexpr int width = 1280;
constexpr int height = 720;
constexpr int stride = width * 4;
constexpr qsizetype bytes = qsizetype{stride} * height;
constexpr int framesPerSecond = 30;

// Seconds. A frame as old as `frameLife` is not shown; a session with no sign of life for `leaseLife` is over.
constexpr double period = 1.0 / framesPerSecond;
constexpr double frameLife = 0.25;
constexpr double leaseLife = 1.35;
// How far another process's reading of the clock may lie ahead of ours.
constexpr double clockTolerance = 0.005;

// The first byte of each packet on the camera link's standard input. A frame's is followed by its capture time in
// nanoseconds, its generation and its sequence number, each 64 bits and little-endian, and then by its pixels.
enum class PacketKind : char { stop = 0, heartbeat = 1, frame = 3 };
constexpr qsizetype frameHeaderBytes = 24;

enum class Problem { invalid, unauthenticated, unavailable };

constexpr double seconds(std::int64_t nanoseconds)
{
    return static_cast<double>(nanoseconds) / 1e9;
}

} // namespace sollerin::Webcam
