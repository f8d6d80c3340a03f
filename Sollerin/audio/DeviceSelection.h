#pragma once

#include <bit>
#include <cstdint>

namespace sollerin {

// A set of the virtual devices that a session owns.
struct DeviceSelection {
    std::uint32_t rawValue = 0;

    static const DeviceSelection mic;
    static const DeviceSelection speaker;
    static const DeviceSelection webcam;
    static const DeviceSelection audio;

    // What a lease record carries: the webcam is never part of an audio lease.
    constexpr std::uint32_t audioMask() const { return rawValue & 3; }
    constexpr int count() const { return std::popcount(rawValue); }
    constexpr bool isEmpty() const { return rawValue == 0; }
    // Every member of `other` is a member of this set.
    constexpr bool contains(DeviceSelection other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool intersects(DeviceSelection other) const { return (rawValue & other.rawValue) != 0; }

    constexpr DeviceSelection operator|(DeviceSelection other) const { return {rawValue | other.rawValue}; }
    constexpr DeviceSelection operator&(DeviceSelection other) const { return {rawValue & other.rawValue}; }
    constexpr DeviceSelection operator-(DeviceSelection other) const { return {rawValue & ~other.rawValue}; }
    constexpr DeviceSelection& operator|=(DeviceSelection other) { return *this = *this | other; }
    constexpr DeviceSelection& operator-=(DeviceSelection other) { return *this = *this - other; }
    constexpr bool operator==(const DeviceSelection&) const = default;
};

inline constexpr DeviceSelection DeviceSelection::mic{1};
inline constexpr DeviceSelection DeviceSelection::speaker{2};
inline constexpr DeviceSelection DeviceSelection::webcam{4};
inline constexpr DeviceSelection DeviceSelection::audio{3};

} // namespace sollerin
