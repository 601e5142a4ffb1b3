// AnyCancellable: a shared token whose action runs once, on cancel() or at the end of its last copy.
#include "platform/Combine/AnyCancellable.h"

#include <mutex>

namespace platform::combine {

struct AnyCancellable::State {
    std::mutex mutex;
    std::function<void()> action;  // Guarded by mutex; empty once run.

    void run()
    {
        std::function<void()> taken;
        {
            std::lock_guard lock(mutex);
            taken = std::move(action);
            action = nullptr;
        }
        if (taken)
            taken();
    }
    ~State() { run(); }
};

AnyCancellable::AnyCancellable() : m_state(std::make_shared<State>()) { }

AnyCancellable::AnyCancellable(std::function<void()> cancel) : m_state(std::make_shared<State>())
{
    m_state->action = std::move(cancel);
}

void AnyCancellable::cancel() const
{
    m_state->run();
}

void AnyCancellable::store(std::unordered_set<AnyCancellable>& tokens) const
{
    tokens.insert(*this);
}

void AnyCancellable::store(std::vector<AnyCancellable>& tokens) const
{
    tokens.push_back(*this);
}

void cancelAll(std::unordered_set<AnyCancellable>& tokens)
{
    for (const AnyCancellable& token : tokens)
        token.cancel();
    tokens.clear();
}

void cancelAll(std::vector<AnyCancellable>& tokens)
{
    for (const AnyCancellable& token : tokens)
        token.cancel();
    tokens.clear();
}

} // namespace platform::combine
