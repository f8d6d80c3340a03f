#pragma once

#include <algorithm>

namespace sollerin {

// Rises from 0 to 1 between x = 0 and x = 1, level at both ends and beyond them.
template <typename Real>
constexpr Real smoothStep(Real x)
{
    x = std::clamp<Real>(x, 0, 1);
    return x * x * (3 - 2 * x);
}

} // namespace sollerin
