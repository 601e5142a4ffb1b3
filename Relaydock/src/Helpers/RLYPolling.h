// RLYPolling: bounded waits that try, pause and try again until a condition clears or a result comes.
#pragma once

// Both helpers leave the caller's executor, compute their deadline once on the
// dispatch clock (the World's virtual clock under test) and end with
// OperationTimeout naming the caller's operation. The closure may be plain
// (returning bool, or an optional) or asynchronous (returning Async of one);
// an error it throws ends the wait unchanged. A cancelled task ends with
// CancellationError, after the current try or during a pause.
//
// What a try saw decides: a condition that turned false, or a result that
// came, on a try that began before the deadline is never reported as a
// time-out, however late the try finished. A time-out of zero or less makes
// no try at all.
//
//     co_await awaitWhileCondition(10, 0.1, "activateVAD(visible:)", [&] { return !device->isConnected(); });
//     auto port = co_await awaitResult(30, 0.1, "setupRemotePort()", [&] { return lookUpPort(name); });

#include "RLYOverrideKeys.h"

#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Dispatch/Clock.h"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace rly_polling {

template<typename T>
struct AsyncValue {
    using type = T;
    static constexpr bool isAsync = false;
};
template<typename T>
struct AsyncValue<platform::concurrency::Async<T>> {
    using type = T;
    static constexpr bool isAsync = true;
};
template<typename Closure>
using ClosureResult = typename AsyncValue<std::invoke_result_t<Closure&>>::type;

template<typename T>
struct IsOptional : std::false_type { };
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type { };

// The deadline `seconds` from now; a span too long for the clock waits as long as it can.
platform::dispatch::TimePoint deadlineAfter(double seconds);
// A pause of `seconds`; zero for one that is negative or not a number, the
// longest the clock can hold for one too long for it.
platform::dispatch::Duration pauseOf(double seconds);

template<typename Closure>
platform::concurrency::Async<ClosureResult<Closure>> callOnce(Closure& closure)
{
    if constexpr (AsyncValue<std::invoke_result_t<Closure&>>::isAsync) {
        ClosureResult<Closure> result = co_await closure();
        co_return result;
    } else {
        co_return closure();
    }
}

} // namespace rly_polling

// `condition` answers true while the wait must go on.
template<typename Condition>
    requires std::is_same_v<rly_polling::ClosureResult<Condition>, bool>
platform::concurrency::Async<void> awaitWhileCondition(double timeout, double sleep, std::string operation, Condition condition)
{
    co_await platform::concurrency::hopToGlobal();
    const auto deadline = rly_polling::deadlineAfter(timeout);
    const auto pause = rly_polling::pauseOf(sleep);
    while (platform::dispatch::MonotonicClock::now() < deadline) {
        bool goOn = co_await rly_polling::callOnce(condition);
        platform::concurrency::checkCancellation();
        if (!goOn)
            co_return;
        co_await platform::concurrency::sleep(pause);
    }
    throw OperationTimeout(std::move(operation));
}

// The first result `operation` gives that is not empty; never an empty one.
template<typename Operation>
    requires rly_polling::IsOptional<rly_polling::ClosureResult<Operation>>::value
platform::concurrency::Async<rly_polling::ClosureResult<Operation>> awaitResult(double timeout, double sleep, std::string operation, Operation tryOnce)
{
    co_await platform::concurrency::hopToGlobal();
    const auto deadline = rly_polling::deadlineAfter(timeout);
    const auto pause = rly_polling::pauseOf(sleep);
    while (platform::dispatch::MonotonicClock::now() < deadline) {
        rly_polling::ClosureResult<Operation> result = co_await rly_polling::callOnce(tryOnce);
        platform::concurrency::checkCancellation();
        if (result)
            co_return result;
        co_await platform::concurrency::sleep(pause);
    }
    throw OperationTimeout(std::move(operation));
}
