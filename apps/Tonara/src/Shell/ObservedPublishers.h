// observedDoublePublisher, observedBoolPublisher, observedFocusRequestPublisher: one property of an observable object as a publisher of its values.
#pragma once

// The property is read through `keyPath` (a callable from the root to the
// value) inside observation tracking, so the keys it touches are watched. A
// subscriber gets the current value at once, then each later value on the
// main thread: at the next change of a tracked key the bridge re-reads and
// re-arms, either when the main thread's batch of model edits ends (for a
// change made inside one) or in a main-actor task, whichever runs first; one
// generation counter lets only the first act. Changes made before the re-read
// runs fold into the one value it reads. The root is held weakly: once it is
// gone nothing is tracked and nothing more is sent. Cancelling a subscription
// stops the bridge for good; an arming still pending does nothing.
//
// Make and subscribe on the main thread; the root may change on any thread.
//
//     auto token = observedDoublePublisher([](VolumeController& c) { return c.volume(); }, controller)
//         .dropFirst()
//         .sink([](double volume) { ... });   // main thread

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "CancellableStore.h"
#include "FocusedNotification.h"
#include "platform/Combine/Publisher.h"
#include "platform/Combine/Subject.h"
#include "platform/Observation/ObservationTracking.h"

namespace observedpublisher_detail {

// Runs `rearm` once the change has been made: at the end of the current
// batch of model edits when this is the main thread inside one, and in a
// main-actor task in every case. Any thread.
void scheduleRearm(std::function<void()> rearm);

template<typename T, typename Root>
struct Bridge {
    Bridge(std::weak_ptr<Root> held, std::function<T(Root&)> path, T first)
        : root(std::move(held)), keyPath(std::move(path)), last(first), subject(std::move(first))
    {
    }

    // The property's value while the root lives (kept as the last value), none after.
    std::optional<T> read()
    {
        std::shared_ptr<Root> alive = root.lock();
        if (!alive)
            return std::nullopt;
        last = keyPath(*alive);
        return last;
    }

    const std::weak_ptr<Root> root;
    const std::function<T(Root&)> keyPath;
    T last;  // Main thread, after the first read.
    platform::combine::CurrentValueSubject<T> subject;
    CancellableStore store;
    std::atomic<uint64_t> generation{0};
};

template<typename T, typename Root>
void arm(const std::shared_ptr<Bridge<T, Root>>& bridge, uint64_t generation)
{
    if (bridge->store.cancelled.load())
        return;
    uint64_t expected = generation;
    if (!bridge->generation.compare_exchange_strong(expected, generation + 1))
        return;
    std::optional<T> value;
    platform::observation::withObservationTracking([&] { value = bridge->read(); },
        [bridge, next = generation + 1] { scheduleRearm([bridge, next] { arm(bridge, next); }); });
    if (value)
        bridge->subject.send(*value);
}

} // namespace observedpublisher_detail

template<typename T, typename Root>
platform::combine::Publisher<T> observedPublisher(std::function<T(Root&)> keyPath, const std::shared_ptr<Root>& root)
{
    using Bridge = observedpublisher_detail::Bridge<T, Root>;
    T first = keyPath(*root);
    auto bridge = std::make_shared<Bridge>(root, std::move(keyPath), std::move(first));
    observedpublisher_detail::arm(bridge, 0);
    return platform::combine::Publisher<T>([bridge](platform::combine::Subscriber<T> subscriber) {
        platform::combine::AnyCancellable inner = bridge->subject.publisher().subscribe(std::move(subscriber));
        return platform::combine::AnyCancellable([bridge, inner] {
            inner.cancel();
            bridge->store.cancelled = true;
            ++bridge->generation;
        });
    });
}

template<typename Root, typename KeyPath>
platform::combine::Publisher<double> observedDoublePublisher(KeyPath keyPath, const std::shared_ptr<Root>& root)
{
    return observedPublisher<double, Root>(std::function<double(Root&)>(std::move(keyPath)), root);
}

template<typename Root, typename KeyPath>
platform::combine::Publisher<bool> observedBoolPublisher(KeyPath keyPath, const std::shared_ptr<Root>& root)
{
    return observedPublisher<bool, Root>(std::function<bool(Root&)>(std::move(keyPath)), root);
}

// The request of a focus object (FocusedNotification::shared() in the application).
template<typename KeyPath>
platform::combine::Publisher<std::optional<FocusedNotification::FocusRequest>> observedFocusRequestPublisher(
    KeyPath keyPath, const std::shared_ptr<FocusedNotification>& root)
{
    using Request = std::optional<FocusedNotification::FocusRequest>;
    return observedPublisher<Request, FocusedNotification>(std::function<Request(FocusedNotification&)>(std::move(keyPath)), root);
}
