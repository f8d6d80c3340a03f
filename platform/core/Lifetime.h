#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace sollerin {

// Lets callbacks hold their owner weakly. Make it a member; a guarded callback does nothing (and returns a
// value-initialised result) once the owner is gone or `revoke` was called. Callbacks may be carried through any
// thread, but must be called on the thread that destroys the owner.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    template <typename Function>
    auto guard(Function function) const
    {
        return [token = watch(), function = std::move(function)]<typename... Arguments>(
                   Arguments&&... arguments) mutable -> std::invoke_result_t<Function&, Arguments...> {
            if (token.expired())
                return std::invoke_result_t<Function&, Arguments...>();
            return function(std::forward<Arguments>(arguments)...);
        };
    }

    // For code that runs a callback which may destroy its object: test `expired()` afterwards.
    std::weak_ptr<void> watch() const { return token_; }

    // Silences every callback guarded so far; later ones work.
    void revoke() { token_ = std::make_shared<char>(); }

private:
    std::shared_ptr<void> token_ = std::make_shared<char>();
};

// Calls a callback if one is installed. It works on a copy, so the callback may replace itself or destroy its owner.
template <typename Callback, typename... Arguments>
void notify(Callback callback, Arguments&&... arguments)
{
    if (callback)
        callback(std::forward<Arguments>(arguments)...);
}

} // namespace sollerin
