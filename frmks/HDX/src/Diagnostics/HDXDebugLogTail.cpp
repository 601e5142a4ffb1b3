// HDXDebugLogTail: the thread that copies the trace ring to a writer, its history first and then each record as it arrives.
#include "HDXDebugLogTail.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Thread.h"

#include "ZLDebug.h"
#include "tracebuffer.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

using namespace std::chrono_literals;

namespace {

// Copies the records of the trace ring to a writer from a thread of its own. setEnabled() starts
// that thread and waits until run() has written the history and registered its thread id. After
// that run() makes one pass after another over the ring, pausing on the monitor in between, until
// the destructor sets the stop flag and joins it. The writer is also reached through vlogf(),
// which expands the header marks and takes no lock.
constexpr std::string_view kHistoryBanner =
    "================================================================\n"
    "==== [ORB (History)] ===========================================\n"
    "================================================================\n"
    "\n";

constexpr std::string_view kLossBanner =
    "\n\n@[HDR]ERROR: ************************************\n"
    "@[HDR]ERROR: *** ORB debug log data was lost! ***\n"
    "@[HDR]ERROR: ************************************\n\n\n";

// A record ends at its length or at its first zero byte.
std::string_view recordText(const char* bytes, size_t length)
{
    // A record of 5 bytes "ab\0cd" yields "ab"; without a zero byte all `length` bytes count. The
    // view borrows the ring's bytes, nothing is copied.
    const void* zero = std::memchr(bytes, 0, length);
    return {bytes, zero ? size_t(static_cast<const char*>(zero) - bytes) : length};
}

std::string prefix()
{
    // Seconds and milliseconds come from this one reading, so they cannot disagree across a
    // second's edge: 12.345 s gives second 12 and ".345".
    auto since = platform::dispatch::wallNow().time_since_epoch();
    time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    unsigned milliseconds = unsigned(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000);
    tm local{};
    localtime_r(&seconds, &local);
    char date[64];
    std::strftime(date, sizeof date, "%F %T", &local);
    return platform::foundation::format("%s.%03u %@[%d]: ", date, milliseconds, "HDXDebugLogger", int(getpid()));
}

} // namespace

HDXDebugLogTail::HDXDebugLogTail(Writer writer) : m_writer(std::move(writer)) { }

HDXDebugLogTail::~HDXDebugLogTail()
{
    std::unique_ptr<platform::dispatch::Thread> thread;
    {
        auto lock = m_monitor.lock();
        m_stopping = true;
        m_monitor.notifyAll();
        // The thread is taken out under the monitor but joined after its release: the tail must
        // get the monitor back to leave its wait and see the stop flag, so joining while holding
        // it would deadlock.
        thread = std::move(m_thread);
    }
    if (thread)
        thread->join();
    // Only after the join, since the tail thread uses the ring until it ends.
    tracebuffer_destroy(m_ring);
}

void HDXDebugLogTail::setEnabled(bool enabled)
{
    if (!enabled)
        return;
    auto lock = m_monitor.lock();
    if (m_enabled || m_stopping)
        return;
    // Set before the thread starts, because run() leaves its loop at once when it is false.
    m_enabled = true;
    m_thread = platform::dispatch::Thread::start("HDXDebugLogger", [this] { run(); });
    // Waiting gives up the monitor, which the new thread needs to publish its id.
    m_monitor.wait(lock, [this] { return m_threadID != 0; }, "the debug log tail to start");
}

pid_t HDXDebugLogTail::threadID()
{
    auto lock = m_monitor.lock();
    return m_threadID;
}

void HDXDebugLogTail::vlogf(std::string_view format, std::span<const platform::foundation::FormatArgument> arguments)
{
    std::string expanded;
    // Taken once, so every mark in one message shows the same time. Marks are replaced in the
    // format before the arguments go in, so a mark inside an argument stays as it is.
    const std::string header = prefix();
    constexpr std::string_view kMark = "@[HDR]";
    for (size_t at = 0;;) {
        size_t found = format.find(kMark, at);
        expanded.append(format.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
        if (found == std::string_view::npos)
            break;
        expanded += header;
        at = found + kMark.size();
    }
    m_writer(platform::foundation::formatArguments(expanded, arguments));
}

void HDXDebugLogTail::writeHistory()
{
    std::string ring = ZLLogRingName();
    if (!ring.empty())
        m_ring = tracebuffer_connect(ring.c_str(), false);
    bool wroteAny = false;
    // The banner waits for the first record with text, so a ring without any writes neither banner
    // nor trailing blank lines.
    while (tracebuffer_read(m_ring, [&](const char* bytes, size_t length, bool) {
        std::string_view text = recordText(bytes, length);
        if (text.empty())
            return;
        if (!wroteAny)
            m_writer(kHistoryBanner);
        wroteAny = true;
        m_writer(text);
    })) { }
    if (wroteAny)
        m_writer("\n\n\n");
}

void HDXDebugLogTail::copyNewRecords()
{
    if (!m_ring) {
        std::string ring = ZLLogRingName();
        if (!ring.empty())
            m_ring = tracebuffer_connect(ring.c_str(), false);
    }
    while (tracebuffer_read(m_ring, [&](const char* bytes, size_t length, bool lost) {
        // The loss banner precedes the record that carries the flag.
        if (lost)
            logf(kLossBanner);
        m_writer(recordText(bytes, length));
    })) { }
}

void HDXDebugLogTail::run()
{
    // The history is copied before the starter is released, so whoever
    // enabled the tail finds it written.
    writeHistory();
    auto lock = m_monitor.lock();
    m_threadID = platform::dispatch::currentThreadID();
    m_monitor.notifyAll();
    while (m_enabled && !m_stopping) {
        copyNewRecords();
        auto deadline = platform::dispatch::MonotonicClock::now() + (m_ring ? 5ms : 10ms);
        // A wake before the deadline resumes the same wait, while stopping ends it early.
        while (!m_stopping && platform::dispatch::MonotonicClock::now() < deadline)
            (void)m_monitor.waitUntil(lock, deadline, "the next pass over the trace ring");
    }
}
