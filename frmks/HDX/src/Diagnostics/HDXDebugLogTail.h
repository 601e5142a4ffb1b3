// HDXDebugLogTail: the thread that copies the trace ring to a writer, its history first and then each record as it arrives.
#pragma once

#include "platform/Dispatch/Monitor.h"
#include "platform/Foundation/Format.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace platform::dispatch {
class Thread;
}
struct tracebuffer_s;

// The debug logger's engine. Reading takes the records out of the ring
// (ZLLogRingName(), connected without locking it in memory), so while a tail
// runs no other reader sees them. The tail thread holds the monitor while it
// reads and writes and lets go of it only while it waits: 5 ms between
// passes, 10 ms while there is no ring to connect to. The writer is called
// by the tail thread with the monitor held, and by vlogf() on its caller's
// thread.
class HDXDebugLogTail {
public:
    using Writer = std::function<void(std::string_view)>;

    explicit HDXDebugLogTail(Writer writer);
    // Stops the thread and waits for it. The debug logger's own tail is never
    // destroyed: it runs until the process ends.
    ~HDXDebugLogTail();
    HDXDebugLogTail(const HDXDebugLogTail&) = delete;
    HDXDebugLogTail& operator=(const HDXDebugLogTail&) = delete;

    // Any thread. Enabling starts the tail thread once and returns when that
    // thread has written the ring's history and registered; disabling has no
    // effect.
    void setEnabled(bool enabled);

    // Any thread. Formats the text and hands it to the writer, every "@[HDR]"
    // in the format replaced first by the prefix "<local date and time>.<ms>
    // HDXDebugLogger[<pid>]: ".
    void vlogf(std::string_view format, std::span<const platform::foundation::FormatArgument> arguments);
    template<typename... Args>
    void logf(std::string_view format, const Args&... arguments)
    {
        const platform::foundation::FormatArgument converted[] = {
            platform::foundation::FormatArgument(arguments)..., platform::foundation::FormatArgument(0)};
        vlogf(format, std::span<const platform::foundation::FormatArgument>(converted, sizeof...(Args)));
    }

    // The tail thread's kernel id once it has registered, else 0.
    pid_t threadID();

private:
    void run();
    void writeHistory();
    // Tail thread, monitor held: one pass over what the ring holds now.
    void copyNewRecords();

    Writer m_writer;
    platform::dispatch::Monitor m_monitor;
    bool m_enabled = false;                             // Guarded by m_monitor.
    bool m_stopping = false;                            // Guarded by m_monitor.
    pid_t m_threadID = 0;                               // Guarded by m_monitor.
    std::unique_ptr<platform::dispatch::Thread> m_thread; // Guarded by m_monitor.
    tracebuffer_s* m_ring = nullptr;                    // Tail thread only, once started.
};
