#pragma once

#include "platform/core/FileDescriptor.h"
#include "platform/core/Json.h"

#include <QtEndian>

// In both directions a message is a JSON object behind its length, four bytes with the most significant first.
namespace sollerin::voice_host {

inline bool writeFrame(int descriptor, const Json& message, const std::optional<Deadline>& deadline = std::nullopt)
{
    const QByteArray body = toBytes(message);
    QByteArray length(sizeof(quint32), 0);
    qToBigEndian(quint32(body.size()), length.data());
    return writeAll(descriptor, length + body, deadline);
}

inline std::optional<Json> readFrame(int descriptor, const std::optional<Deadline>& deadline = std::nullopt)
{
    constexpr quint32 maxBodyBytes = 131'072;
    const auto header = readExactly(descriptor, sizeof(quint32), deadline);
    const quint32 length = header ? qFromBigEndian<quint32>(header->constData()) : 0;
    const auto body = length >= 1 && length <= maxBodyBytes ? readExactly(descriptor, length, deadline) : std::nullopt;
    return body ? parseJsonObject(*body) : std::nullopt;
}

} // namespace sollerin::voice_host
