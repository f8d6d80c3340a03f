#pragma once

#include <QRandomGenerator>

#include <cstdint>

namespace sollerin {

// For tokens, epochs and stamps, where 0 means none.
inline std::uint64_t randomIdentity()
{
    std::uint64_t identity = 0;
    while (identity == 0)
        identity = QRandomGenerator::system()->generate64();
    return identity;
}

} // namespace sollerin
