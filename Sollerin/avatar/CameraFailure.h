#pragma once

#include <QString>

#include <expected>

namespace sollerin {

// Why a picture could not be made, as one complete sentence for the user.
struct CameraFailure {
    QString details;

    bool operator==(const CameraFailure&) const = default;
};

inline std::unexpected<CameraFailure> cameraFailure(QString details)
{
    return std::unexpected(CameraFailure{std::move(details)});
}

} // namespace sollerin
