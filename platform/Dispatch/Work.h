// Work: a move-only callable with no arguments, consumed by queues and timers.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace platform::dispatch {

// Holds any callable `void()`, including ones that capture move-only state
// (std::function cannot). Empty when default-constructed or moved from.
class Work {
public:
    Work() = default;
    Work(std::nullptr_t) { }

    template<typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, Work> && std::is_invocable_v<std::decay_t<F>&>)
    Work(F&& callable) : m_callable(std::make_unique<Holder<std::decay_t<F>>>(std::forward<F>(callable)))
    {
    }

    Work(Work&&) noexcept = default;
    Work& operator=(Work&&) noexcept = default;

    explicit operator bool() const { return m_callable != nullptr; }
    void operator()() { m_callable->call(); }

private:
    struct Base {
        virtual ~Base() = default;
        virtual void call() = 0;
    };
    template<typename F>
    struct Holder final : Base {
        explicit Holder(F&& f) : callable(std::move(f)) { }
        explicit Holder(const F& f) : callable(f) { }
        void call() override { callable(); }
        F callable;
    };
    std::unique_ptr<Base> m_callable;
};

} // namespace platform::dispatch
