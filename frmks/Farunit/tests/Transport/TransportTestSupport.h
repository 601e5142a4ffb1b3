// TransportTestSupport: a private name space, a hand-driven peer on a raw port, and waits on other threads' work.
#pragma once

#include "VLAUAudioMessages.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Mach/Bootstrap.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Waits, without sleeping, until another thread's work makes `done` true; false after 10 s of real time.
inline bool eventually(const std::function<bool()>& done)
{
    using platform::dispatch::clock_control::realNow;
    const auto limit = realNow() + std::chrono::seconds(10);
    while (!done()) {
        if (realNow() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Counts calls of a handler and lets a test wait for a number of them.
class CallCounter {
public:
    void count()
    {
        std::lock_guard lock(m_mutex);
        ++m_calls;
        m_changed.notify_all();
    }
    bool waitFor(int calls)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_calls >= calls; });
    }
    int calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_calls = 0;
};

// A port served under a name, read message by message by the test itself.
class RawReceiver {
public:
    explicit RawReceiver(const std::string& name)
    {
        EXPECT_EQ(platform::mach::bootstrapCheckIn(name, &port), platform::mach::KERN_SUCCESS);
    }
    ~RawReceiver()
    {
        for (auto& message : kept)
            VLAUDestroyReceivedMessage(std::as_bytes(std::span(message)));
        (void)platform::mach::modRefs(port, platform::mach::Right::Receive, -1);
    }

    // The next message, kept (rights and region) until the receiver goes.
    std::optional<VLAUAudioMessage> take(platform::mach::Timeout timeout = std::chrono::seconds(10))
    {
        alignas(8) std::byte buffer[kVLAUReceiveBufferSize];
        auto* header = reinterpret_cast<platform::mach::MessageHeader*>(buffer);
        if (platform::mach::receive(header, sizeof buffer, port, timeout) != platform::mach::KERN_SUCCESS)
            return std::nullopt;
        kept.emplace_back(buffer, buffer + header->size);
        VLAUAudioMessage message;
        std::memcpy(&message, buffer, std::min<size_t>(sizeof message, header->size));
        return message;
    }

    // Answers `request` (its reply right copied, so it may answer again) with `id` and `samples`.
    platform::mach::KernReturn reply(const VLAUAudioMessage& request, platform::mach::MessageId id, float* samples,
        int32_t channels, int32_t frames, uint32_t regionBytes)
    {
        VLAUAudioMessage answer = VLAUMakeAudioMessage(request.header.remotePort, platform::mach::MACH_PORT_NULL, 0,
            samples, channels, frames, request.rate);
        answer.header.bits = platform::mach::MACH_MSGH_BITS_COMPLEX
            | platform::mach::machMsghBits(platform::mach::MACH_MSG_TYPE_COPY_SEND, 0);
        answer.header.id = id;
        answer.region.size = regionBytes;
        return platform::mach::send(&answer.header, platform::mach::kNoWait);
    }

    platform::mach::PortName port = platform::mach::MACH_PORT_NULL;
    std::vector<std::vector<std::byte>> kept;
};
