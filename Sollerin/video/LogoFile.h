#pragma once

#include <QByteArray>
#include <optional>

namespace sollerin {

constexpr qsizetype maxLogoBytes = 2'097'152;

// The PNG reduced to the chunks that make its picture; none when it is damaged, animated or of an unfit size. This
// runs before any image decoder sees the user's file.
std::optional<QByteArray> cleanPng(const QByteArray& png);

} // namespace sollerin
