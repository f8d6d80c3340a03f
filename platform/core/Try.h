/*
 * Unwraps a std::expected in the middle of an expression. The macro evaluates its argument once
 * into a local, then either leaves the enclosing function with the error or yields what takeValue
 * moves out of that local. It needs the statement expressions of GCC and Clang.
 */
#pragma once

#include <expected>
#include <type_traits>
#include <utility>

namespace sollerin::detail {

// Returns by value, since the local it moves from ends with the macro's block.
template <typename Value, typename Error>
Value takeValue(std::expected<Value, Error>& result)
{
    // A void result has nothing to move.
    if constexpr (!std::is_void_v<Value>)
        return std::move(*result);
}

} // namespace sollerin::detail

// The value of a std::expected; with an error, the enclosing function returns that error instead.
#define TRY(...)                                                                                                       \
    ({                                                                                                                 \
        auto tried = (__VA_ARGS__);                                                                                    \
        if (!tried)                                                                                                    \
            return std::unexpected(std::move(tried).error());                                                          \
        ::sollerin::detail::takeValue(tried);                                                                          \
    })
