// SequenceOperations: an asynchronous operation applied to every element of a sequence, one at a time or all at once.
#pragma once

// The async forms run the operation in the calling task, one element at a
// time in order, and stop at the first failure: no later element is taken.
// concurrentForEach gives each element a child task of a group (cancelled
// with the caller); its first failure to arrive cancels the other children,
// waits for them and goes on, later ones are dropped. The concurrent map
// forms start one independent task per element on the shared pool, not on
// the caller's actor (a cancelled caller still gets every value), and
// collect in element order: the first element in that order whose operation
// failed gives the error, after every earlier element delivered; later tasks
// run on unobserved. Every task is made before any is awaited. Without a
// priority the tasks take the caller's.
//
// The operation takes an element and returns Async<R> (compact map:
// Async<std::optional<R>>, flat map: Async of a sequence); a coroutine
// lambda given here captures nothing, as everywhere. The concurrent forms
// call it from several tasks at once, so it must be safe to.
//
//     co_await platform::concurrency::concurrentForEach(devices, std::nullopt, reconnectOne);

#include <iterator>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"
#include "platform/Concurrency/TaskGroup.h"
#include "platform/Concurrency/TaskPriority.h"

namespace platform::concurrency {

namespace sequence_detail {

template<typename Sequence>
using ElementOf = std::decay_t<decltype(*std::begin(std::declval<Sequence&>()))>;

template<typename F, typename Element>
using ResultOf = typename std::invoke_result_t<F&, Element>::value_type;

template<typename F, typename Element>
using FlatElementOf = ElementOf<ResultOf<F, Element>>;

template<typename F, typename Element>
Async<void> runOne(F operation, Element element)
{
    co_await operation(std::move(element));
}

template<typename F, typename Element>
Async<void> addAndWait(TaskGroup<void>& group, std::vector<Element> elements, std::optional<TaskPriority> priority, F operation)
{
    for (Element& element : elements)
        group.addTask(priority.value_or(detail::inheritedPriority()), runOne<F, Element>, operation, std::move(element));
    // In order of completion: the first failure ends the group.
    co_await group.waitForAll();
}

template<typename Sequence, typename F>
auto startEach(const Sequence& sequence, std::optional<TaskPriority> priority, const F& operation)
{
    using Element = ElementOf<const Sequence>;
    std::vector<Task<ResultOf<F, Element>>> tasks;
    for (const auto& element : sequence)
        tasks.push_back(runDetached(priority.value_or(detail::inheritedPriority()), operation, Element(element)));
    return tasks;
}

struct AwaitIt {
    template<typename R>
    Async<R> operator()(Task<R> task) const
    {
        co_return co_await task;
    }
};

} // namespace sequence_detail

template<typename Sequence, typename F>
Async<void> asyncForEach(Sequence sequence, F operation)
{
    for (auto& element : sequence)
        co_await operation(element);
}

template<typename Sequence, typename F>
auto asyncMap(Sequence sequence, F operation)
    -> Async<std::vector<sequence_detail::ResultOf<F, sequence_detail::ElementOf<Sequence>>>>
{
    std::vector<sequence_detail::ResultOf<F, sequence_detail::ElementOf<Sequence>>> values;
    for (auto& element : sequence)
        values.push_back(co_await operation(element));
    co_return values;
}

template<typename Sequence, typename F>
auto asyncCompactMap(Sequence sequence, F operation)
    -> Async<std::vector<typename sequence_detail::ResultOf<F, sequence_detail::ElementOf<Sequence>>::value_type>>
{
    std::vector<typename sequence_detail::ResultOf<F, sequence_detail::ElementOf<Sequence>>::value_type> values;
    for (auto& element : sequence) {
        auto value = co_await operation(element);
        if (value)
            values.push_back(std::move(*value));
    }
    co_return values;
}

template<typename Sequence, typename F>
auto asyncFlatMap(Sequence sequence, F operation)
    -> Async<std::vector<sequence_detail::FlatElementOf<F, sequence_detail::ElementOf<Sequence>>>>
{
    std::vector<sequence_detail::FlatElementOf<F, sequence_detail::ElementOf<Sequence>>> values;
    for (auto& element : sequence) {
        auto part = co_await operation(element);
        for (auto& value : part)
            values.push_back(std::move(value));
    }
    co_return values;
}

template<typename Sequence, typename F>
Async<void> concurrentForEach(Sequence sequence, std::optional<TaskPriority> withPriority, F operation)
{
    using Element = sequence_detail::ElementOf<Sequence>;
    std::vector<Element> elements(std::begin(sequence), std::end(sequence));
    if (elements.empty())
        co_return;
    co_await withTaskGroup<void>(sequence_detail::addAndWait<F, Element>, std::move(elements), withPriority, std::move(operation));
}

template<typename Sequence, typename F>
auto concurrentMap(Sequence sequence, std::optional<TaskPriority> withPriority, F operation)
    -> Async<std::vector<sequence_detail::ResultOf<F, sequence_detail::ElementOf<Sequence>>>>
{
    co_return co_await asyncMap(sequence_detail::startEach(sequence, withPriority, operation), sequence_detail::AwaitIt {});
}

template<typename Sequence, typename F>
auto concurrentCompactMap(Sequence sequence, std::optional<TaskPriority> withPriority, F operation)
    -> Async<std::vector<typename sequence_detail::ResultOf<F, sequence_detail::ElementOf<Sequence>>::value_type>>
{
    co_return co_await asyncCompactMap(sequence_detail::startEach(sequence, withPriority, operation), sequence_detail::AwaitIt {});
}

template<typename Sequence, typename F>
auto concurrentFlatMap(Sequence sequence, std::optional<TaskPriority> withPriority, F operation)
    -> Async<std::vector<sequence_detail::FlatElementOf<F, sequence_detail::ElementOf<Sequence>>>>
{
    co_return co_await asyncFlatMap(sequence_detail::startEach(sequence, withPriority, operation), sequence_detail::AwaitIt {});
}

// The elements for which the predicate is false, in the sequence's order.
template<typename Sequence, typename Predicate>
auto filterNot(const Sequence& sequence, Predicate isIncluded) -> std::vector<sequence_detail::ElementOf<const Sequence>>
{
    std::vector<sequence_detail::ElementOf<const Sequence>> kept;
    for (const auto& element : sequence) {
        if (!isIncluded(element))
            kept.push_back(element);
    }
    return kept;
}

// A set's elements for which the predicate is false, as a set.
template<typename T, typename Predicate>
std::unordered_set<T> filterNot(const std::unordered_set<T>& set, Predicate isIncluded)
{
    std::unordered_set<T> kept;
    for (const T& element : set) {
        if (!isIncluded(element))
            kept.insert(element);
    }
    return kept;
}

template<typename T>
std::vector<T> asArray(const std::unordered_set<T>& set)
{
    return std::vector<T>(set.begin(), set.end());
}

} // namespace platform::concurrency
