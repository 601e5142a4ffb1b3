// RLYSequenceOperations: an asynchronous operation applied to every element of a sequence, one at a time or all at once.
#pragma once

// The async forms run the operation in the calling task, one element at a
// time in order, and stop at the first failure: no later element is taken.
// concurrentForEach gives each element a child task of a group (cancelled
// with the caller); its first failure to arrive cancels the other children,
// waits for them and goes on, later ones are dropped. The concurrent map
// forms start one independent task per element on the shared pool (a
// cancelled caller still gets every value) and collect in element order:
// the first element in that order whose operation failed gives the error,
// after every earlier element delivered; later tasks run on unobserved.
// Every task is made before any is awaited. Without a priority the tasks
// take the caller's.
//
// The operation takes an element and returns Async<R> (compact map:
// Async<std::optional<R>>, flat map: Async of a sequence); a coroutine
// lambda given here captures nothing, as everywhere.
//
//     co_await rly_sequence::concurrentForEach(devices, std::nullopt, reconnectOne);

#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"
#include "platform/Concurrency/TaskGroup.h"
#include "platform/Concurrency/TaskPriority.h"

namespace rly_sequence {

namespace detail {

template<typename Sequence>
using ElementOf = std::decay_t<decltype(*std::begin(std::declval<Sequence&>()))>;

template<typename F, typename Element>
using ResultOf = typename std::invoke_result_t<F&, Element>::value_type;

template<typename F, typename Element>
using FlatElementOf = ElementOf<ResultOf<F, Element>>;

using Priority = std::optional<platform::concurrency::TaskPriority>;

template<typename F, typename Element>
platform::concurrency::Async<void> runOne(F operation, Element element)
{
    co_await operation(std::move(element));
}

template<typename F, typename Element>
platform::concurrency::Async<void> addAndWait(platform::concurrency::TaskGroup<void>& group, std::vector<Element> elements,
    Priority priority, F operation)
{
    for (Element& element : elements)
        group.addTask(priority.value_or(platform::concurrency::detail::inheritedPriority()), runOne<F, Element>, operation,
            std::move(element));
    // In order of completion: the first failure ends the group.
    co_await group.waitForAll();
}

template<typename Sequence, typename F>
auto startEach(const Sequence& sequence, Priority priority, const F& operation)
{
    using Element = ElementOf<const Sequence>;
    std::vector<platform::concurrency::Task<ResultOf<F, Element>>> tasks;
    for (const auto& element : sequence)
        tasks.push_back(platform::concurrency::runDetached(
            priority.value_or(platform::concurrency::detail::inheritedPriority()), operation, Element(element)));
    return tasks;
}

struct AwaitIt {
    template<typename R>
    platform::concurrency::Async<R> operator()(platform::concurrency::Task<R> task) const
    {
        co_return co_await task;
    }
};

} // namespace detail

using detail::Priority;

template<typename Sequence, typename F>
platform::concurrency::Async<void> asyncForEach(Sequence sequence, F operation)
{
    for (auto& element : sequence)
        co_await operation(element);
}

template<typename Sequence, typename F>
auto asyncMap(Sequence sequence, F operation)
    -> platform::concurrency::Async<std::vector<detail::ResultOf<F, detail::ElementOf<Sequence>>>>
{
    std::vector<detail::ResultOf<F, detail::ElementOf<Sequence>>> values;
    for (auto& element : sequence)
        values.push_back(co_await operation(element));
    co_return values;
}

template<typename Sequence, typename F>
auto asyncCompactMap(Sequence sequence, F operation) -> platform::concurrency::Async<
    std::vector<typename detail::ResultOf<F, detail::ElementOf<Sequence>>::value_type>>
{
    std::vector<typename detail::ResultOf<F, detail::ElementOf<Sequence>>::value_type> values;
    for (auto& element : sequence) {
        auto value = co_await operation(element);
        if (value)
            values.push_back(std::move(*value));
    }
    co_return values;
}

template<typename Sequence, typename F>
auto asyncFlatMap(Sequence sequence, F operation)
    -> platform::concurrency::Async<std::vector<detail::FlatElementOf<F, detail::ElementOf<Sequence>>>>
{
    std::vector<detail::FlatElementOf<F, detail::ElementOf<Sequence>>> values;
    for (auto& element : sequence) {
        auto part = co_await operation(element);
        for (auto& value : part)
            values.push_back(std::move(value));
    }
    co_return values;
}

template<typename Sequence, typename F>
platform::concurrency::Async<void> concurrentForEach(Sequence sequence, Priority withPriority, F operation)
{
    using Element = detail::ElementOf<Sequence>;
    std::vector<Element> elements(std::begin(sequence), std::end(sequence));
    if (elements.empty())
        co_return;
    co_await platform::concurrency::withTaskGroup<void>(detail::addAndWait<F, Element>, std::move(elements), withPriority,
        std::move(operation));
}

template<typename Sequence, typename F>
auto concurrentMap(Sequence sequence, Priority withPriority, F operation)
    -> platform::concurrency::Async<std::vector<detail::ResultOf<F, detail::ElementOf<Sequence>>>>
{
    co_return co_await asyncMap(detail::startEach(sequence, withPriority, operation), detail::AwaitIt {});
}

template<typename Sequence, typename F>
auto concurrentCompactMap(Sequence sequence, Priority withPriority, F operation) -> platform::concurrency::Async<
    std::vector<typename detail::ResultOf<F, detail::ElementOf<Sequence>>::value_type>>
{
    co_return co_await asyncCompactMap(detail::startEach(sequence, withPriority, operation), detail::AwaitIt {});
}

template<typename Sequence, typename F>
auto concurrentFlatMap(Sequence sequence, Priority withPriority, F operation)
    -> platform::concurrency::Async<std::vector<detail::FlatElementOf<F, detail::ElementOf<Sequence>>>>
{
    co_return co_await asyncFlatMap(detail::startEach(sequence, withPriority, operation), detail::AwaitIt {});
}

} // namespace rly_sequence
