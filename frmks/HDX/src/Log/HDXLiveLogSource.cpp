// HDXLiveLogSource: entries read out of the shared trace ring as they arrive.
#include "HDXLiveLogSource.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Monitor.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

#include "ZLDebug.h"
#include "tracebuffer.h"

#include <cstring>

using platform::dispatch::durationFromSeconds;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// Turns records of the shared trace ring into entries for one reader. A read goes to the ring only
// when m_entries is empty; readRecord then parses what arrives and queues it, and the read hands
// out the front entry. One record can queue two entries (a marker and itself), or none when the
// parser drops it.
std::shared_ptr<HDXLiveLogSource> HDXLiveLogSource::create()
{
    return std::make_shared<HDXLiveLogSource>(PassKey{});
}

HDXLiveLogSource::HDXLiveLogSource(PassKey)
{
    std::string ring = ZLLogRingName();
    if (!ring.empty())
        m_tb = tracebuffer_connect(ring.c_str(), false);
}

HDXLiveLogSource::~HDXLiveLogSource()
{
    tracebuffer_destroy(m_tb);
}

void HDXLiveLogSource::readRecord(const char* bytes, size_t length, bool lost)
{
    // The marker goes before the record that reported the loss; that record
    // itself is kept (it arrived whole). The very first record read never
    // gets a marker: earlier losses are no news to a new reader.
    if (lost && !m_dataWasLost) {
        Dictionary marker;
        marker.set(HDXLogEntryContent,
            Array{"", "****************************************************************",
                "************************ DATA WAS LOST *************************",
                "****************************************************************", ""});
        m_entries.push_back(std::move(marker));
    }
    // Cleared by the first record and never set again, so each later loss gets its own marker.
    m_dataWasLost = false;
    // The text ends at the first zero byte, if there is one: the 5 bytes "ab\0cd" are parsed as
    // "ab".
    const void* zero = std::memchr(bytes, 0, length);
    size_t used = zero ? size_t(static_cast<const char*>(zero) - bytes) : length;
    Value entry = entryForBuffer(bytes, used);
    if (!entry.isNull())
        m_entries.push_back(std::move(entry));
}

Value HDXLiveLogSource::readNextEntry(double timeout)
{
    using namespace platform::dispatch;
    // Fixed once, so records that yield no entry do not lengthen the wait.
    TimePoint deadline = MonotonicClock::now() + durationFromSeconds(timeout);
    Monitor monitor;
    for (;;) {
        if (m_entries.empty())
            (void)tracebuffer_read(m_tb, [this](const char* bytes, size_t length, bool lost) { readRecord(bytes, length, lost); });
        if (!m_entries.empty()) {
            Value entry = std::move(m_entries.front());
            m_entries.pop_front();
            return entry;
        }
        // Tested after the ring was read, so a timeout of 0 still gets what is already there.
        // After a wait the loop likewise reads once more before it answers null.
        if (MonotonicClock::now() >= deadline)
            return Value();
        auto lock = monitor.lock();
        (void)monitor.waitUntil(lock, deadline, "a record in the trace ring");
    }
}

Value HDXLiveLogSource::readNextEntry()
{
    for (;;) {
        // Null only means that 0.01 s passed, so this call blocks for as long as no entry comes.
        Value entry = readNextEntry(0.01);
        if (!entry.isNull())
            return entry;
    }
}
