// merge and combineLatest: one subscription over several upstreams. Included by Publisher.h.
#pragma once

#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace platform::combine {

namespace detail {

// The upstream tokens of a combining subscription and when it is over.
class Upstreams {
public:
    explicit Upstreams(size_t count) : m_running(count) { }

    // Keeps an upstream's token; cancels it at once when the subscription is over.
    void keep(AnyCancellable token)
    {
        std::unique_lock lock(m_mutex);
        // An upstream may complete inside its own subscribe(), before its token gets here, so the
        // token can arrive after the end. The lock is dropped first because cancel() runs an
        // unknown action that could come back into this object.
        if (m_over) {
            lock.unlock();
            token.cancel();
            return;
        }
        m_tokens.push_back(std::move(token));
    }
    // True when this completion ends the subscription (a failure, or the last finish).
    bool complete(const Completion& completion)
    {
        std::lock_guard lock(m_mutex);
        if (m_over)
            return false;
        // With two upstreams, the first finish takes m_running from 2 to 1 and returns false; the
        // second takes it to 0 and ends the subscription. A failure skips the countdown and ends
        // it at once.
        if (completion.isFinished() && --m_running > 0)
            return false;
        m_over = true;
        return true;
    }
    void cancelAll()
    {
        // The tokens are swapped out under the lock and cancelled outside it, since their actions
        // may re-enter. A second call finds an empty list, and with m_over set a late completion
        // is swallowed.
        std::vector<AnyCancellable> tokens;
        {
            std::lock_guard lock(m_mutex);
            m_over = true;
            tokens.swap(m_tokens);
        }
        combine::cancelAll(tokens);
    }

private:
    std::mutex m_mutex;
    size_t m_running;                    // Guarded by m_mutex.
    bool m_over = false;                 // Guarded by m_mutex.
    std::vector<AnyCancellable> m_tokens; // Guarded by m_mutex.
};

// Each upstream gets a copy of this handler over the same Upstreams, whose check and set under one
// lock lets a single completion through. Downstream hears it before the remaining upstreams are
// cancelled.
inline std::function<void(const Completion&)> completeCombined(std::shared_ptr<Upstreams> upstreams,
    std::function<void(const Completion&)> complete)
{
    return [upstreams, complete](const Completion& completion) {
        if (!upstreams->complete(completion))
            return;
        complete(completion);
        upstreams->cancelAll();
    };
}

// For an int and a bool, set<0>(1) gives nothing, set<1>(true) gives (1, true), and set<0>(2) then
// gives (2, true). The result is a copy, so the caller can deliver it without holding the mutex.
template<typename... Ts>
struct LatestValues {
    std::mutex mutex;
    std::tuple<std::optional<Ts>...> values;  // Guarded by mutex.

    // The tuple once every value is there.
    template<size_t I, typename V>
    std::optional<std::tuple<Ts...>> set(const V& value)
    {
        std::lock_guard lock(mutex);
        std::get<I>(values) = value;
        return std::apply(
            [](const auto&... each) -> std::optional<std::tuple<Ts...>> {
                if ((each.has_value() && ...))
                    return std::tuple<Ts...>(*each...);
                return std::nullopt;
            },
            values);
    }
};

} // namespace detail

template<typename T>
Publisher<T> merge(std::vector<Publisher<T>> publishers)
{
    return Publisher<T>([publishers = std::move(publishers)](Subscriber<T> downstream) {
        // Made per subscription, so two subscribers to one merged publisher count finishes
        // separately.
        auto upstreams = std::make_shared<detail::Upstreams>(publishers.size());
        Subscriber<T> each{downstream.receive, detail::completeCombined(upstreams, downstream.complete)};
        if (publishers.empty())
            each.complete(Completion::finished());
        // Upstreams are subscribed in vector order, so values they send while being subscribed
        // arrive in that order.
        for (const Publisher<T>& publisher : publishers)
            upstreams->keep(publisher.subscribe(each));
        return AnyCancellable([upstreams] { upstreams->cancelAll(); });
    });
}

template<typename... Ts>
Publisher<std::tuple<Ts...>> combineLatest(Publisher<Ts>... publishers)
{
    using Tuple = std::tuple<Ts...>;
    return Publisher<Tuple>([publishers = std::make_tuple(publishers...)](Subscriber<Tuple> downstream) {
        auto upstreams = std::make_shared<detail::Upstreams>(sizeof...(Ts));
        auto latest = std::make_shared<detail::LatestValues<Ts...>>();
        auto complete = detail::completeCombined(upstreams, downstream.complete);
        [&]<size_t... I>(std::index_sequence<I...>) {
            (upstreams->keep(std::get<I>(publishers).subscribe(Subscriber<std::tuple_element_t<I, Tuple>>{
                 [latest, receive = downstream.receive](const std::tuple_element_t<I, Tuple>& value) {
                     if (auto all = latest->template set<I>(value))
                         receive(*all);
                 },
                 complete,
             })),
                ...);
        }(std::index_sequence_for<Ts...>{});
        return AnyCancellable([upstreams] { upstreams->cancelAll(); });
    });
}

} // namespace platform::combine
