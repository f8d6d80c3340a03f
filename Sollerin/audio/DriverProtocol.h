#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <optional>

// The properties of Sollerin's audio driver, which the application and the driver both speak. Integers are
// little-endian, and audio is interleaved stereo float at 48 kHz.
namespace sollerin::driver {

constexpr int sampleRate = 48'000;
constexpr int frameBytes = 8;
constexpr int blockFrames = 4096;
constexpr int blockBytes = blockFrames * frameBytes;
constexpr int queueFrames = 16'384;
constexpr int tokenBytes = 8;

constexpr auto identifier = "com.quorvanestudio.sollerin.audio";
// Followed by "mic" or "speaker".
constexpr auto uidPrefix = "com.quorvanestudio.sollerin.";

// Set: a LeaseRecord.
constexpr auto leaseSelector = "slls";
// Get: the holder's LeaseRecord.
constexpr auto holderSelector = "slst";
// Set: the token, then frames.
constexpr auto directWriteSelector = "slmi";
// Set: an EpochHeader, then frames. Without frames it closes the epoch and opens the next.
constexpr auto epochWriteSelector = "slmw";
// Get: a PositionRecord.
constexpr auto positionSelector = "slmp";
// Get: the token, then the oldest queued speaker frames.
constexpr auto directReadSelector = "slsp";
// Get: a CaptureHeader, then the oldest queued speaker frames.
constexpr auto captureSelector = "slsr";

struct LeaseRecord {
    std::uint32_t version = 1;
    // A DeviceSelection's audio mask; 0 releases.
    std::uint32_t mask = 0;
    std::uint64_t token = 0;

    bool operator==(const LeaseRecord&) const = default;
};

struct EpochHeader {
    std::uint64_t token = 0;
    std::uint64_t epoch = 0;
};

struct PositionRecord {
    std::uint64_t token = 0;
    std::uint64_t epoch = 0;
    std::uint32_t written = 0;
    std::uint32_t consumed = 0;
    std::uint32_t firstGap = 0;
    std::uint32_t valid = 1;
};

struct CaptureHeader {
    std::uint64_t token = 0;
    // Together the stamp, which changes whenever the capture was not continuous. `capture` is never 0.
    std::uint64_t capture = 0;
    std::uint32_t interruptions = 0;
    std::uint32_t reserved = 0;
};
constexpr int stampBytes = 12;

static_assert(sizeof(LeaseRecord) == 16 && sizeof(PositionRecord) == 32 && sizeof(CaptureHeader) == 24);

template <typename Record>
QByteArray bytesOf(const Record& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

// The record at the front of `bytes`.
template <typename Record>
std::optional<Record> headerOf(QByteArrayView bytes)
{
    if (bytes.size() < qsizetype(sizeof(Record)))
        return std::nullopt;
    Record record;
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

// The record that is all of `bytes`.
template <typename Record>
std::optional<Record> recordOf(QByteArrayView bytes)
{
    return bytes.size() == qsizetype(sizeof(Record)) ? headerOf<Record>(bytes) : std::nullopt;
}

inline std::optional<LeaseRecord> leaseOf(QByteArrayView bytes)
{
    const auto lease = recordOf<LeaseRecord>(bytes);
    return lease && lease->version == 1 && lease->mask <= 3 ? lease : std::nullopt;
}

// Whole frames, and no more than one block of them.
inline bool isBlock(QByteArrayView frames)
{
    return frames.size() % frameBytes == 0 && frames.size() <= blockBytes;
}

// On the driver's socket a request is one packet: a verb, a selector and, for a set, the value. The answer is one
// packet: a verdict and, for a get, the value.
constexpr char setVerb = 'S';
constexpr char getVerb = 'G';
constexpr char hasVerb = 'H';
constexpr char acceptedVerdict = 'Y';
constexpr char refusedVerdict = 'N';
constexpr int selectorBytes = 4;
constexpr int maxPacketBytes = blockBytes + 64;

} // namespace sollerin::driver
