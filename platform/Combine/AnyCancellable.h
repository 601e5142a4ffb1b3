// AnyCancellable: a subscription's token; cancelling it ends the subscription, and so does releasing its last copy.
#pragma once

// Copies share one token (it is an object, as sets and lists of tokens
// expect): they compare and hash alike, cancel() through any copy cancels
// it, and the end of the last copy cancels it too. The cancel action runs at
// most once. Any thread.
//
//     std::unordered_set<AnyCancellable> bag;
//     publisher.sink([](int v) { ... }).store(bag);
//     cancelAll(bag);

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace platform::combine {

class AnyCancellable {
public:
    // A token with nothing to cancel.
    AnyCancellable();
    explicit AnyCancellable(std::function<void()> cancel);

    void cancel() const;

    void store(std::unordered_set<AnyCancellable>& tokens) const;
    void store(std::vector<AnyCancellable>& tokens) const;

    friend bool operator==(const AnyCancellable& a, const AnyCancellable& b) { return a.m_state == b.m_state; }
    size_t hash() const { return std::hash<const void*>()(m_state.get()); }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Cancels every token, in the collection's order, and empties it.
void cancelAll(std::unordered_set<AnyCancellable>& tokens);
void cancelAll(std::vector<AnyCancellable>& tokens);

} // namespace platform::combine

template<>
struct std::hash<platform::combine::AnyCancellable> {
    size_t operator()(const platform::combine::AnyCancellable& token) const noexcept { return token.hash(); }
};
