// receiveOn, debounce, throttle and delay: operators that deliver on a queue. Included by Publisher.h.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/WorkItem.h"

namespace platform::combine {

namespace detail {

// A subscription's pending deliveries on a queue, dropped when it is cancelled.
class ScheduledWork {
public:
    explicit ScheduledWork(std::shared_ptr<dispatch::Queue> queue) : m_queue(std::move(queue)) { }

    // The block is wrapped by track() before it is queued, so cancelAll() can still reach it while
    // it waits.
    void async(dispatch::Work work) { m_queue->async(track(std::move(work))); }
    void after(dispatch::Duration delay, dispatch::Work work) { m_queue->after(delay, track(std::move(work))); }
    // Replaces the one timer this subscription keeps (debounce, throttle).
    void restartTimer(dispatch::Duration delay, dispatch::Work work)
    {
        // track() locks m_mutex itself and std::mutex is not recursive, so the item must be made
        // before the lock below is taken.
        auto item = track(std::move(work));
        std::shared_ptr<dispatch::WorkItem> previous;
        {
            std::lock_guard lock(m_mutex);
            previous = std::exchange(m_timer, item);
        }
        // The old item is cancelled after m_mutex is released and before the new one is queued.
        // With a delay of 300 ms and calls at 0 and 100, the item due at 300 is cancelled and its
        // replacement is due at 400.
        if (previous)
            previous->cancel();
        m_queue->after(delay, item);
    }
    void cancelTimer()
    {
        std::shared_ptr<dispatch::WorkItem> timer;
        {
            std::lock_guard lock(m_mutex);
            // A moved-from shared_ptr is null, so a second call finds no timer and does nothing.
            timer = std::move(m_timer);
        }
        if (timer)
            timer->cancel();
    }
    void cancelAll()
    {
        std::vector<std::weak_ptr<dispatch::WorkItem>> items;
        {
            std::lock_guard lock(m_mutex);
            // The flag is set under the same lock that takes the list. An item is therefore either
            // in the list cancelled below, or track() sees the flag and cancels it.
            m_cancelled = true;
            items.swap(m_items);
            m_timer = nullptr;
        }
        for (auto& weak : items) {
            if (auto item = weak.lock())
                item->cancel();
        }
    }

private:
    // Makes an item and records it for cancelAll(). After cancellation it returns an item that is
    // already cancelled, not null, so callers can queue it without a check.
    std::shared_ptr<dispatch::WorkItem> track(dispatch::Work work)
    {
        auto item = dispatch::WorkItem::create(std::move(work));
        std::lock_guard lock(m_mutex);
        if (m_cancelled) {
            item->cancel();
            return item;
        }
        // Expired entries are pruned at each addition, otherwise the list would grow with every
        // value a long subscription delivers.
        std::erase_if(m_items, [](const std::weak_ptr<dispatch::WorkItem>& weak) { return weak.expired(); });
        m_items.push_back(item);
        return item;
    }

    const std::shared_ptr<dispatch::Queue> m_queue;
    std::mutex m_mutex;
    // The pointers are weak so that being listed here does not keep an item, or the value its
    // block captured, alive.
    std::vector<std::weak_ptr<dispatch::WorkItem>> m_items;  // Guarded by m_mutex.
    std::shared_ptr<dispatch::WorkItem> m_timer;             // Guarded by m_mutex.
    // Nothing sets this back to false, so a ScheduledWork serves one subscription and cannot be
    // reused after cancelAll().
    bool m_cancelled = false;                                // Guarded by m_mutex.
};

// Joins the upstream subscription and its queued deliveries into one token. The upstream is
// cancelled first so that it stops handing in work before the queued items are dropped.
inline AnyCancellable cancellingBoth(AnyCancellable upstream, std::shared_ptr<ScheduledWork> work)
{
    return AnyCancellable([upstream, work] {
        upstream.cancel();
        work->cancelAll();
    });
}

// The one value held back between the upstream's calls and the blocks on the queue. The two sides
// may run on different threads, so it has its own mutex.
template<typename T>
struct Pending {
    std::mutex mutex;
    std::optional<T> value;   // Guarded by mutex.
    bool windowOpen = false;  // Guarded by mutex; throttle only.

    // Reads and clears in one locked step, so a value goes to one taker. If a timer block and the
    // completion block both call it, the second gets an empty optional.
    std::optional<T> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(value, std::nullopt);
    }
};

// Delivers what is pending, then the completion: a finished upstream loses no value.
template<typename T>
void completeAfterPending(const std::shared_ptr<Pending<T>>& pending, const Subscriber<T>& downstream,
    const Completion& completion)
{
    // A failure skips take(), so the pending value is not delivered and the failure goes down
    // alone.
    if (completion.isFinished()) {
        if (std::optional<T> last = pending->take())
            downstream.receive(*last);
    }
    downstream.complete(completion);
}

} // namespace detail

// Each subscription makes its own ScheduledWork, so cancelling one subscriber leaves the
// deliveries of the others alone.
template<typename T>
Publisher<T> Publisher<T>::receiveOn(std::shared_ptr<dispatch::Queue> queue) const
{
    return Publisher([upstream = *this, queue](Subscriber<T> downstream) {
        auto work = std::make_shared<detail::ScheduledWork>(queue);
        AnyCancellable token = upstream.subscribe(Subscriber<T>{
            [work, receive = downstream.receive](const T& value) { work->async([receive, value] { receive(value); }); },
            [work, complete = downstream.complete](const Completion& completion) {
                // The completion takes the same queue as the values; called directly, it could
                // overtake values still waiting there.
                work->async([complete, completion] { complete(completion); });
            },
        });
        return detail::cancellingBoth(token, work);
    });
}

template<typename T>
Publisher<T> Publisher<T>::delay(dispatch::Duration interval, std::shared_ptr<dispatch::Queue> queue) const
{
    return Publisher([upstream = *this, interval, queue](Subscriber<T> downstream) {
        auto work = std::make_shared<detail::ScheduledWork>(queue);
        AnyCancellable token = upstream.subscribe(Subscriber<T>{
            [work, interval, receive = downstream.receive](const T& value) {
                work->after(interval, [receive, value] { receive(value); });
            },
            [work, interval, complete = downstream.complete](const Completion& completion) {
                // The completion is shifted by the same interval as the values, which keeps it
                // behind them. With 250 ms, a value at 500 and a finish at 600 come out at 750 and
                // 850.
                work->after(interval, [complete, completion] { complete(completion); });
            },
        });
        return detail::cancellingBoth(token, work);
    });
}

template<typename T>
Publisher<T> Publisher<T>::debounce(dispatch::Duration dueTime, std::shared_ptr<dispatch::Queue> queue) const
{
    return Publisher([upstream = *this, dueTime, queue](Subscriber<T> downstream) {
        auto work = std::make_shared<detail::ScheduledWork>(queue);
        auto pending = std::make_shared<detail::Pending<T>>();
        AnyCancellable token = upstream.subscribe(Subscriber<T>{
            [work, pending, dueTime, receive = downstream.receive](const T& value) {
                {
                    std::lock_guard lock(pending->mutex);
                    pending->value = value;
                }
                // The block takes whatever is pending when it runs instead of capturing this
                // value. If an earlier timer block is already running, it may deliver the newer
                // value, and this one then finds nothing to send.
                work->restartTimer(dueTime, [pending, receive] {
                    if (std::optional<T> last = pending->take())
                        receive(*last);
                });
            },
            [work, pending, downstream](const Completion& completion) {
                // The completion block delivers the pending value itself, so the timer is no
                // longer needed. With 300 ms, a value at 100 and a finish at 200, the value goes
                // out at 200 and not at 400.
                work->cancelTimer();
                work->async([pending, downstream, completion] { detail::completeAfterPending(pending, downstream, completion); });
            },
        });
        return detail::cancellingBoth(token, work);
    });
}

template<typename T>
Publisher<T> Publisher<T>::throttle(dispatch::Duration interval, std::shared_ptr<dispatch::Queue> queue, bool latest) const
{
    struct Window {
        // At the end of a window: the value that came during it opens the
        // next one; with none, the throttle is open again.
        static void close(std::shared_ptr<detail::ScheduledWork> work, std::shared_ptr<detail::Pending<T>> pending,
            dispatch::Duration interval, std::function<void(const T&)> receive)
        {
            std::optional<T> next;
            {
                // Taking the value and updating windowOpen under one lock means a value arriving
                // meanwhile sees either the old window or the new state, never a mix.
                std::lock_guard lock(pending->mutex);
                next = std::exchange(pending->value, std::nullopt);
                pending->windowOpen = next.has_value();
            }
            if (!next)
                return;
            // The next window is timed before the subscriber is called, so a slow receive() does
            // not push its end back.
            work->restartTimer(interval, [work, pending, interval, receive] { close(work, pending, interval, receive); });
            receive(*next);
        }
    };
    return Publisher([upstream = *this, interval, queue, latest](Subscriber<T> downstream) {
        auto work = std::make_shared<detail::ScheduledWork>(queue);
        auto pending = std::make_shared<detail::Pending<T>>();
        AnyCancellable token = upstream.subscribe(Subscriber<T>{
            [work, pending, interval, latest, receive = downstream.receive](const T& value) {
                {
                    std::lock_guard lock(pending->mutex);
                    if (pending->windowOpen) {
                        // With values 2 and 3 in one window, latest keeps 3; otherwise the first
                        // one stored, 2, stays.
                        if (latest || !pending->value)
                            pending->value = value;
                        return;
                    }
                    // The flag is set under the lock that tested it, so of two threads sending at
                    // once only one opens the window.
                    pending->windowOpen = true;
                }
                // Even the first value goes through the queue, so the subscriber is not called on
                // the sender's stack.
                work->async([receive, value] { receive(value); });
                work->restartTimer(interval, [work, pending, interval, receive] { Window::close(work, pending, interval, receive); });
            },
            [work, pending, downstream](const Completion& completion) {
                work->cancelTimer();
                work->async([pending, downstream, completion] { detail::completeAfterPending(pending, downstream, completion); });
            },
        });
        return detail::cancellingBoth(token, work);
    });
}

} // namespace platform::combine
