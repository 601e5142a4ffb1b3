// HDXPair: a holder of two shared objects, either of which may be absent.
#pragma once

#include "platform/Foundation/Format.h"

#include <memory>
#include <string>
#include <utility>

// Holds both objects strongly. Not synchronised: one thread at a time.
template<typename First, typename Second = First>
class HDXPair {
public:
    HDXPair(std::shared_ptr<First> first, std::shared_ptr<Second> second)
        : m_first(std::move(first)), m_second(std::move(second))
    {
    }

    const std::shared_ptr<First>& first() const noexcept { return m_first; }
    void setFirst(std::shared_ptr<First> first) { m_first = std::move(first); }
    const std::shared_ptr<Second>& second() const noexcept { return m_second; }
    void setSecond(std::shared_ptr<Second> second) { m_second = std::move(second); }

    // "<HDXPair: 0x…, [first, second]>", an absent object as "(null)".
    std::string description() const
    {
        return platform::foundation::format("<%@: %p, [%@, %@]>", "HDXPair", static_cast<const void*>(this), m_first, m_second);
    }

private:
    std::shared_ptr<First> m_first;
    std::shared_ptr<Second> m_second;
};
