// platform::Result<T>: a value or the Error that explains why there is none.
#pragma once

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Error.h"

#include <utility>
#include <variant>

namespace platform {

// Functions that can fail expectedly return Result<T> and are [[nodiscard]].
// Reading the value of a failed result is a bug in the caller and is fatal.
template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_storage(std::in_place_index<0>, std::move(value)) { }
    Result(Error error) : m_storage(std::in_place_index<1>, std::move(error)) { }

    bool ok() const { return m_storage.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() &
    {
        check(ok(), "value() of a failed Result");
        return std::get<0>(m_storage);
    }
    const T& value() const&
    {
        check(ok(), "value() of a failed Result");
        return std::get<0>(m_storage);
    }
    T&& value() &&
    {
        check(ok(), "value() of a failed Result");
        return std::get<0>(std::move(m_storage));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const
    {
        check(!ok(), "error() of a successful Result");
        return std::get<1>(m_storage);
    }

    T valueOr(T fallback) const& { return ok() ? std::get<0>(m_storage) : std::move(fallback); }

private:
    std::variant<T, Error> m_storage;
};

// Result<void>: success carries nothing.
template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) { }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const
    {
        check(m_failed, "error() of a successful Result");
        return m_error;
    }

private:
    Error m_error;
    bool m_failed = false;
};

} // namespace platform
