// Outcome<T>: how a task ended: with a value or with an error.
#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform::concurrency::detail {

// A value of type void stands in as this, so every outcome holds something.
struct NoValue { };

template<typename T>
using Stored = std::conditional_t<std::is_void_v<T>, NoValue, T>;

template<typename T>
struct Outcome {
    std::optional<Stored<T>> value;
    std::exception_ptr error;

    bool isSet() const { return value.has_value() || error != nullptr; }

    // A copy, since several awaiters may read one task's outcome.
    T get() const
    {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return *value;
    }
    T take()
    {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*value);
    }
};

} // namespace platform::concurrency::detail
