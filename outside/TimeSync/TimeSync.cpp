// TimeSync: the time-synchronisation object's five entry points over the receivers' clock domain file.
#include "TimeSync.h"
#include "TimeSyncDomain.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#define TIMESYNC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint64_t kSystemDomainIdentifier = 0x54534400000001ull;
// A receiver that dies without taking its line away is noticed by looking again now and then.
constexpr int kLookAgainMilliseconds = 100;

struct Clock {
    std::string domainFile;
    std::mutex callbackLock;   // Held while the callback runs, so removing it waits for a call in progress.
    TimeSyncGrandmasterChangeCallback callback = nullptr;   // Guarded by callbackLock.
    void* context = nullptr;                                  // Guarded by callbackLock.
    uint64_t reported = 0;                                    // The watcher's, once it runs.
    std::thread watcher;
    int stop = -1;

    uint64_t grandmaster() const { return timesync_domain::grandmaster(timesync_domain::parseDomain(timesync_domain::readDomainFile(domainFile))); }

    void report(uint64_t identity)
    {
        std::lock_guard lock(callbackLock);
        if (callback)
            callback(this, context, identity);
    }

    void watch()
    {
        const int notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        const size_t slash = domainFile.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : domainFile.substr(0, slash);
        if (notify >= 0)
            inotify_add_watch(notify, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_CREATE);
        for (;;) {
            pollfd fds[2] = {{stop, POLLIN, 0}, {notify, POLLIN, 0}};
            const int polled = ::poll(fds, notify >= 0 ? 2 : 1, kLookAgainMilliseconds);
            if (polled > 0 && fds[0].revents)
                break;
            if (polled > 0 && fds[1].revents) {
                char events[4096];
                while (::read(notify, events, sizeof events) > 0) { }
            }
            const uint64_t now = grandmaster();
            if (now != reported) {
                reported = now;
                report(now);
            }
        }
        if (notify >= 0)
            ::close(notify);
    }

    void stopWatching()
    {
        if (!watcher.joinable())
            return;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t wrote = ::write(stop, &one, sizeof one);
        watcher.join();
        ::close(stop);
        stop = -1;
    }
};

// Every clock not yet disposed of, for the test's report.
std::mutex s_clocksLock;
std::set<Clock*> s_clocks;   // Guarded by s_clocksLock.

} // namespace

TIMESYNC_EXPORT uint64_t TimeSyncSystemDomainClockIdentifier(void)
{
    return kSystemDomainIdentifier;
}

TIMESYNC_EXPORT TimeSyncClockRef TimeSyncClockCreateWithClockIdentifier(uint64_t identifier)
{
    const char* domain = std::getenv("TONARA_TIMESYNC_DOMAIN");
    if (identifier != kSystemDomainIdentifier || !domain || !*domain)
        return nullptr;
    auto* clock = new Clock;
    clock->domainFile = domain;
    std::lock_guard lock(s_clocksLock);
    s_clocks.insert(clock);
    return clock;
}

TIMESYNC_EXPORT void TimeSyncClockDispose(TimeSyncClockRef reference)
{
    auto* clock = static_cast<Clock*>(reference);
    if (!clock)
        return;
    {
        std::lock_guard lock(s_clocksLock);
        s_clocks.erase(clock);
    }
    clock->stopWatching();
    delete clock;
}

TIMESYNC_EXPORT uint64_t TimeSyncClockGetgPTPGrandmasterIdentity(TimeSyncClockRef reference)
{
    auto* clock = static_cast<Clock*>(reference);
    return clock ? clock->grandmaster() : 0;
}

#ifndef TIMESYNC_WITHOUT_CHANGE_CALLBACK
TIMESYNC_EXPORT void TimeSyncClockSetgPTPGrandmasterChangeCallback(TimeSyncClockRef reference, TimeSyncGrandmasterChangeCallback callback, void* context)
{
    auto* clock = static_cast<Clock*>(reference);
    if (!clock)
        return;
    clock->stopWatching();
    {
        std::lock_guard lock(clock->callbackLock);
        clock->callback = callback;
        clock->context = context;
    }
    if (callback) {
        // The identity a caller read just before installing is what a change is measured against.
        clock->reported = clock->grandmaster();
        clock->stop = ::eventfd(0, EFD_CLOEXEC);
        clock->watcher = std::thread([clock] { clock->watch(); });
    }
}
#endif

TIMESYNC_EXPORT int TimeSyncTestingReportGrandmaster(uint64_t identity)
{
    // Under the table's lock, so no clock is disposed of while it is called.
    std::lock_guard clocks(s_clocksLock);
    int called = 0;
    for (Clock* clock : s_clocks) {
        std::lock_guard lock(clock->callbackLock);
        if (clock->callback) {
            clock->callback(clock, clock->context, identity);
            ++called;
        }
    }
    return called;
}
