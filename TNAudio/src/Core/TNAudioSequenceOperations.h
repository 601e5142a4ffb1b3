// Asynchronous and concurrent operations over a sequence: for-each, map, compact-map and flat-map.
#pragma once

// The async members take one element at a time in sequence order and stop
// at the first error, which they pass on. concurrentForEach runs one child
// task per element in a task group: the first failure (in time) cancels the
// rest, waits for them, and is passed on; cancelling the caller cancels the
// children. concurrentMap, concurrentCompactMap and concurrentFlatMap start
// one independent task per element (not cancelled with the caller) and
// collect their results in sequence order, stopping at the first task in
// that order that failed; later tasks run on unobserved.
//
// The operation is a callable taking an element and returning Async<R>
// (for compact-map, Async<std::optional<R>>; for flat-map, Async of a
// sequence). As with every coroutine lambda, it captures nothing.
//
//     std::vector<int> lengths = co_await asyncMap(names, [](std::string name) -> Async<int> { ... });

#include <iterator>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/Concurrency/Concurrency.h"

namespace tnaudio_detail {

template<typename Sequence>
using ElementOf = std::decay_t<decltype(*std::begin(std::declval<Sequence&>()))>;

template<typename F, typename Element>
using OperationResult = typename std::invoke_result_t<F&, Element>::value_type;

template<typename F, typename Element>
platform::concurrency::Async<void> childRunning(F operation, Element element)
{
    co_await operation(std::move(element));
}

template<typename F, typename Element>
platform::concurrency::Async<void> forEachInGroup(platform::concurrency::TaskGroup<void>& group,
    std::vector<Element> elements, F operation, std::optional<platform::concurrency::TaskPriority> priority)
{
    for (Element& element : elements) {
        if (priority)
            group.addTask(*priority, childRunning<F, Element>, operation, std::move(element));
        else
            group.addTask(childRunning<F, Element>, operation, std::move(element));
    }
    co_await group.waitForAll();
}

template<typename Sequence>
auto toVector(const Sequence& sequence)
{
    return std::vector<ElementOf<const Sequence>>(std::begin(sequence), std::end(sequence));
}

template<typename F, typename Element>
auto startAll(const std::vector<Element>& elements, const F& operation, std::optional<platform::concurrency::TaskPriority> priority)
{
    using R = OperationResult<F, Element>;
    std::vector<platform::concurrency::Task<R>> tasks;
    tasks.reserve(elements.size());
    for (const Element& element : elements) {
        tasks.push_back(priority ? platform::concurrency::runTask(*priority, operation, element)
                                 : platform::concurrency::runTask(operation, element));
    }
    return tasks;
}

template<typename R>
platform::concurrency::Async<R> awaitTask(platform::concurrency::Task<R> task)
{
    co_return co_await task;
}

// What the one-at-a-time members run on a list of started tasks.
struct AwaitTask {
    template<typename R>
    platform::concurrency::Async<R> operator()(platform::concurrency::Task<R> task) const
    {
        return awaitTask(std::move(task));
    }
};

} // namespace tnaudio_detail

template<typename Sequence, typename F>
platform::concurrency::Async<void> asyncForEach(Sequence sequence, F operation)
{
    for (auto& element : sequence)
        co_await operation(element);
}

template<typename Sequence, typename F>
auto asyncMap(Sequence sequence, F transform)
    -> platform::concurrency::Async<std::vector<tnaudio_detail::OperationResult<F, tnaudio_detail::ElementOf<Sequence>>>>
{
    std::vector<tnaudio_detail::OperationResult<F, tnaudio_detail::ElementOf<Sequence>>> results;
    for (auto& element : sequence) {
        auto value = co_await transform(element);
        results.push_back(std::move(value));
    }
    co_return results;
}

template<typename Sequence, typename F>
auto asyncCompactMap(Sequence sequence, F transform)
    -> platform::concurrency::Async<std::vector<typename tnaudio_detail::OperationResult<F, tnaudio_detail::ElementOf<Sequence>>::value_type>>
{
    std::vector<typename tnaudio_detail::OperationResult<F, tnaudio_detail::ElementOf<Sequence>>::value_type> results;
    for (auto& element : sequence) {
        auto value = co_await transform(element);
        if (value)
            results.push_back(std::move(*value));
    }
    co_return results;
}

template<typename Sequence, typename F>
auto asyncFlatMap(Sequence sequence, F transform)
    -> platform::concurrency::Async<std::vector<tnaudio_detail::ElementOf<tnaudio_detail::OperationResult<F, tnaudio_detail::ElementOf<Sequence>>>>>
{
    std::vector<tnaudio_detail::ElementOf<tnaudio_detail::OperationResult<F, tnaudio_detail::ElementOf<Sequence>>>> results;
    for (auto& element : sequence) {
        auto values = co_await transform(element);
        for (auto& value : values)
            results.push_back(std::move(value));
    }
    co_return results;
}

template<typename Sequence, typename F>
platform::concurrency::Async<void> concurrentForEach(Sequence sequence, F operation,
    std::optional<platform::concurrency::TaskPriority> priority = std::nullopt)
{
    auto elements = tnaudio_detail::toVector(sequence);
    if (elements.empty())
        co_return;
    co_await platform::concurrency::withTaskGroup<void>(
        tnaudio_detail::forEachInGroup<F, tnaudio_detail::ElementOf<Sequence>>, std::move(elements), operation, priority);
}

// The tasks' results collected in list order by the one-at-a-time member of the same kind.
template<typename Sequence, typename F>
auto concurrentMap(Sequence sequence, F transform, std::optional<platform::concurrency::TaskPriority> priority = std::nullopt)
    -> platform::concurrency::Async<std::vector<tnaudio_detail::OperationResult<F, tnaudio_detail::ElementOf<Sequence>>>>
{
    auto tasks = tnaudio_detail::startAll(tnaudio_detail::toVector(sequence), transform, priority);
    co_return co_await asyncMap(std::move(tasks), tnaudio_detail::AwaitTask{});
}

template<typename Sequence, typename F>
auto concurrentCompactMap(Sequence sequence, F transform, std::optional<platform::concurrency::TaskPriority> priority = std::nullopt)
    -> platform::concurrency::Async<std::vector<typename tnaudio_detail::OperationResult<F, tnaudio_detail::ElementOf<Sequence>>::value_type>>
{
    auto tasks = tnaudio_detail::startAll(tnaudio_detail::toVector(sequence), transform, priority);
    co_return co_await asyncCompactMap(std::move(tasks), tnaudio_detail::AwaitTask{});
}

template<typename Sequence, typename F>
auto concurrentFlatMap(Sequence sequence, F transform, std::optional<platform::concurrency::TaskPriority> priority = std::nullopt)
    -> platform::concurrency::Async<std::vector<tnaudio_detail::ElementOf<tnaudio_detail::OperationResult<F, tnaudio_detail::ElementOf<Sequence>>>>>
{
    auto tasks = tnaudio_detail::startAll(tnaudio_detail::toVector(sequence), transform, priority);
    co_return co_await asyncFlatMap(std::move(tasks), tnaudio_detail::AwaitTask{});
}

// The elements for which the predicate is false.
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

template<typename Sequence, typename Predicate>
auto filterNot(const Sequence& sequence, Predicate isIncluded) -> std::vector<tnaudio_detail::ElementOf<const Sequence>>
{
    std::vector<tnaudio_detail::ElementOf<const Sequence>> kept;
    for (const auto& element : sequence) {
        if (!isIncluded(element))
            kept.push_back(element);
    }
    return kept;
}

template<typename T>
std::vector<T> asArray(const std::unordered_set<T>& set)
{
    return std::vector<T>(set.begin(), set.end());
}
