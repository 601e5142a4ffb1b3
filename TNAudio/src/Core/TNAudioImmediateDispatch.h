// syncImmed and asyncImmed: run work on a dispatch queue, inline when the caller already runs on it.
#pragma once

// The caller counts as running on the queue when the queue (or a queue it
// targets along the caller's chain) is marked as itself under the shared
// key; both calls mark the queue first. That avoids the deadlock of a sync
// onto the queue already running the caller, and the hop of an async.
// syncImmed passes the work's error on from either path. Any thread.
//
//     int value = syncImmed(queue, [] { return 42; });
//     asyncImmed(Queue::main(), [] { ... });

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Work.h"

// Marks `queue` and tells whether the calling code runs on it.
bool TNAudioIsRunningOn(platform::dispatch::Queue& queue);

template<typename F>
auto syncImmed(const std::shared_ptr<platform::dispatch::Queue>& queue, F&& work) -> std::invoke_result_t<F&>
{
    using R = std::invoke_result_t<F&>;
    if (TNAudioIsRunningOn(*queue))
        return work();
    // The error is carried back: thrown on the queue's thread, it would end the process there.
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        queue->sync([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<R> result = queue->sync([&]() -> std::optional<R> {
            try {
                return work();
            } catch (...) {
                error = std::current_exception();
                return std::nullopt;
            }
        });
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

void asyncImmed(const std::shared_ptr<platform::dispatch::Queue>& queue, platform::dispatch::Work work);
