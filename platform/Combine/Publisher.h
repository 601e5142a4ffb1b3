// Publisher<T>: a type-erased source of values and one completion, with the operators system code chains on it.
#pragma once

// The contract:
// - A publisher is a recipe: each subscription (sink(), subscribe()) runs it
//   anew and gets its own operator state. Demand is always unlimited.
// - A subscription delivers values, then at most one completion (finished,
//   or failed with an error). Cancelling its token (or releasing the token's
//   last copy) stops further deliveries; one already running finishes.
// - Operators deliver on the thread the upstream sends on, except those that
//   take a queue: receiveOn() always delivers asynchronously on its queue,
//   debounce(), throttle() and delay() deliver on their queue when their
//   time comes (the World's virtual clock under test).
//
//     AnyCancellable token = device.volume.publisher()
//         .dropFirst()
//         .removeDuplicates()
//         .debounce(300ms, Queue::main())
//         .sink([](float volume) { ... });

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Combine/AnyCancellable.h"
#include "platform/Concurrency/AsyncStream.h"
#include "platform/Dispatch/Clock.h"

namespace platform::dispatch {
class Queue;
}

namespace platform::combine {

// The end of a subscription: finished, or failed with `error`.
struct Completion {
    std::exception_ptr error;
    bool isFinished() const { return error == nullptr; }
    static Completion finished() { return {}; }
    static Completion failure(std::exception_ptr error) { return {std::move(error)}; }
};

// What a value-less publisher (a signal) sends.
struct Void {
    friend bool operator==(Void, Void) { return true; }
};

template<typename T>
struct Subscriber {
    std::function<void(const T&)> receive;
    std::function<void(const Completion&)> complete;
};

template<typename T>
class Publisher;

namespace detail {

template<typename F, typename T>
using MappedType = std::conditional_t<std::is_void_v<std::invoke_result_t<F&, const T&>>, Void, std::invoke_result_t<F&, const T&>>;

} // namespace detail

template<typename T>
class Publisher {
public:
    using Output = T;
    using SubscribeFunction = std::function<AnyCancellable(Subscriber<T>)>;

    explicit Publisher(SubscribeFunction subscribe) : m_subscribe(std::move(subscribe)) { }

    [[nodiscard]] AnyCancellable subscribe(Subscriber<T> subscriber) const { return m_subscribe(std::move(subscriber)); }

    [[nodiscard]] AnyCancellable sink(std::function<void(const T&)> receiveValue) const
    {
        return sink([](const Completion&) { }, std::move(receiveValue));
    }
    [[nodiscard]] AnyCancellable sink(std::function<void(const Completion&)> receiveCompletion,
        std::function<void(const T&)> receiveValue) const;

    template<typename F>
    Publisher<detail::MappedType<F, T>> map(F transform) const;
    Publisher filter(std::function<bool(const T&)> isIncluded) const;
    Publisher dropFirst(size_t count = 1) const;
    // Drops a value equal to the one before it (by operator==, or by `equal`).
    Publisher removeDuplicates() const;
    Publisher removeDuplicates(std::function<bool(const T&, const T&)> equal) const;
    // Values of both, as they come; finished once both are, failed at the first failure.
    Publisher merge(const Publisher& other) const;

    Publisher receiveOn(std::shared_ptr<dispatch::Queue> queue) const;
    // The last value once `dueTime` passed without another one.
    Publisher debounce(dispatch::Duration dueTime, std::shared_ptr<dispatch::Queue> queue) const;
    // The first value at once, then at most one per `interval`: the latest
    // (or, with `latest` false, the first) that came during it.
    Publisher throttle(dispatch::Duration interval, std::shared_ptr<dispatch::Queue> queue, bool latest) const;
    // Every value and the completion `interval` later.
    Publisher delay(dispatch::Duration interval, std::shared_ptr<dispatch::Queue> queue) const;

    // The values as a stream for a task; a failure is thrown by its next().
    // Ending the stream (the consumer cancelled or the stream dropped) ends
    // the subscription.
    concurrency::AsyncStream<T> values() const;

private:
    SubscribeFunction m_subscribe;
};

// Values of all, as they come.
template<typename T>
Publisher<T> merge(std::vector<Publisher<T>> publishers);

// Tuples of the latest value of each, once each has sent one; finished once
// all are, failed at the first failure.
template<typename... Ts>
Publisher<std::tuple<Ts...>> combineLatest(Publisher<Ts>... publishers);

// ---- The operators that need no clock.

namespace detail {

// Where a subscription ends: the token's cancellation silences it.
template<typename T>
struct SinkState {
    std::function<void(const T&)> receive;
    std::function<void(const Completion&)> complete;
    std::atomic<bool> done{false};
};

} // namespace detail

template<typename T>
AnyCancellable Publisher<T>::sink(std::function<void(const Completion&)> receiveCompletion,
    std::function<void(const T&)> receiveValue) const
{
    auto state = std::make_shared<detail::SinkState<T>>();
    state->receive = std::move(receiveValue);
    state->complete = std::move(receiveCompletion);
    AnyCancellable upstream = subscribe(Subscriber<T>{
        [state](const T& value) {
            if (!state->done.load(std::memory_order_acquire))
                state->receive(value);
        },
        [state](const Completion& completion) {
            if (!state->done.exchange(true, std::memory_order_acq_rel))
                state->complete(completion);
        },
    });
    return AnyCancellable([state, upstream] {
        state->done.store(true, std::memory_order_release);
        upstream.cancel();
    });
}

template<typename T>
template<typename F>
Publisher<detail::MappedType<F, T>> Publisher<T>::map(F transform) const
{
    using U = detail::MappedType<F, T>;
    return Publisher<U>([upstream = *this, transform](Subscriber<U> downstream) {
        return upstream.subscribe(Subscriber<T>{
            [transform, receive = downstream.receive](const T& value) mutable {
                if constexpr (std::is_void_v<std::invoke_result_t<F&, const T&>>) {
                    transform(value);
                    receive(Void{});
                } else {
                    receive(transform(value));
                }
            },
            downstream.complete,
        });
    });
}

template<typename T>
Publisher<T> Publisher<T>::filter(std::function<bool(const T&)> isIncluded) const
{
    return Publisher([upstream = *this, isIncluded](Subscriber<T> downstream) {
        return upstream.subscribe(Subscriber<T>{
            [isIncluded, receive = downstream.receive](const T& value) {
                if (isIncluded(value))
                    receive(value);
            },
            downstream.complete,
        });
    });
}

template<typename T>
Publisher<T> Publisher<T>::dropFirst(size_t count) const
{
    return Publisher([upstream = *this, count](Subscriber<T> downstream) {
        auto seen = std::make_shared<std::atomic<size_t>>(0);
        return upstream.subscribe(Subscriber<T>{
            [count, seen, receive = downstream.receive](const T& value) {
                if (seen->fetch_add(1) >= count)
                    receive(value);
            },
            downstream.complete,
        });
    });
}

template<typename T>
Publisher<T> Publisher<T>::removeDuplicates() const
{
    return removeDuplicates([](const T& a, const T& b) { return a == b; });
}

template<typename T>
Publisher<T> Publisher<T>::removeDuplicates(std::function<bool(const T&, const T&)> equal) const
{
    struct Last {
        std::mutex mutex;
        std::optional<T> value;  // Guarded by mutex.
    };
    return Publisher([upstream = *this, equal](Subscriber<T> downstream) {
        auto last = std::make_shared<Last>();
        return upstream.subscribe(Subscriber<T>{
            [equal, last, receive = downstream.receive](const T& value) {
                {
                    std::lock_guard lock(last->mutex);
                    if (last->value && equal(*last->value, value))
                        return;
                    last->value = value;
                }
                receive(value);
            },
            downstream.complete,
        });
    });
}

template<typename T>
Publisher<T> Publisher<T>::merge(const Publisher& other) const
{
    return combine::merge<T>({*this, other});
}

template<typename T>
concurrency::AsyncStream<T> Publisher<T>::values() const
{
    // Not a structured binding: clang 14 cannot capture one in a lambda.
    auto made = concurrency::makeStream<T>();
    auto& stream = made.first;
    auto& continuation = made.second;
    AnyCancellable token = subscribe(Subscriber<T>{
        [continuation](const T& value) { continuation.yield(value); },
        [continuation](const Completion& completion) { continuation.finish(completion.error); },
    });
    continuation.onTermination([token] { token.cancel(); });
    return std::move(stream);
}

} // namespace platform::combine

#include "platform/Combine/detail/Combining.h"
#include "platform/Combine/detail/Scheduling.h"
