// TapTestSupport: a tap served in this process, a delegate that makes recording contexts, and the daemon's half
// of the exchange (its own codec) to drive them message by message.
#pragma once

#include "HDXBuffer.h"
#include "HDXChannelMap.h"
#include "HDXDeviceReference.h"
#include "HDXRemoteIOBuffer.h"
#include "HDXTap.h"
#include "HDXTapIOContext.h"

#include "Archive.h"
#include "Links/TapWire.h"

#include "platform/Dispatch/Semaphore.h"
#include "platform/Foundation/ErrorValue.h"
#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace TapTestSupport {

namespace mach = platform::mach;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace std::chrono_literals;

// The configuration the daemon would send for a stream of the built-in speakers.
inline Dictionary contextArchive(uint32_t channels = 2, uint32_t frames = 512, double rate = 48000)
{
    return Dictionary {
        {"vn", 1},
        {"channels", channels},
        {"map", HDXChannelMap::create({}, true)->archive()},
        {"device", HDXDeviceReference::initWithDeviceUID("BuiltInSpeakerDevice", false)->string()},
        {"frames", frames},
        {"mute", "never"},
        {"processes", platform::foundation::Array {}},
        {"rate", rate},
        {"uid", "STREAM-1"},
        {"variety", "application"},
    };
}

// A context that counts its hooks; cycles with no IO block halve the samples.
class RecordingContext : public HDXTapIOContext {
public:
    using HDXTapIOContext::HDXTapIOContext;

    std::atomic<int> starts {0};
    std::atomic<int> stops {0};
    std::atomic<int> invalidations {0};
    std::atomic<int> cycles {0};
    platform::dispatch::Semaphore invalidated {0};
    // Runs inside each cycle, on the context's queue, before the cycle counts.
    std::function<void()> duringCycle;

protected:
    void willStartIO() override { ++starts; }
    void didStopIO() override { ++stops; }
    void didInvalidate() override
    {
        ++invalidations;
        invalidated.signal();
    }
    void processIO(int64_t, HDXBuffer& buffer) override
    {
        if (duringCycle)
            duringCycle();
        buffer.applyGain(0.5f);
        ++cycles;
    }
};

class RecordingDelegate : public HDXTapDelegate {
public:
    bool refuses = false;
    std::shared_ptr<RecordingContext> made;

    std::shared_ptr<HDXTapIOContext> tapCreateIOContext(
        const std::shared_ptr<HDXTap>& tap, const HDXTapIOContextConfig& config) override
    {
        if (refuses)
            return nullptr;
        made = HDXTapIOContext::initWithTap<RecordingContext>(tap, config, nullptr, nullptr);
        return made;
    }
};

// What the daemon holds of one context after 5000.
struct DaemonSide {
    mach::PortName server = mach::MACH_PORT_NULL;
    mach::PortName signal = mach::MACH_PORT_NULL;
    std::optional<std::string> error; // the reply's "error", or the failure to get one
};

// A request and its reply on a reply port of the test's own.
class Exchange {
public:
    Exchange() { EXPECT_EQ(mach::allocate(mach::Right::Receive, &m_reply), mach::KERN_SUCCESS); }
    ~Exchange() { (void)mach::modRefs(m_reply, mach::Right::Receive, -1); }
    mach::PortName replyPort() const { return m_reply; }

    std::optional<std::span<const uint8_t>> call(const std::vector<uint8_t>& request)
    {
        if (mach::send(reinterpret_cast<const mach::MessageHeader*>(request.data()), mach::Timeout(5s)) != mach::KERN_SUCCESS)
            return std::nullopt;
        auto* header = reinterpret_cast<mach::MessageHeader*>(m_buffer);
        if (mach::receive(header, sizeof m_buffer, m_reply, mach::Timeout(5s)) != mach::KERN_SUCCESS)
            return std::nullopt;
        return std::span<const uint8_t>(m_buffer, header->size);
    }

private:
    mach::PortName m_reply = mach::MACH_PORT_NULL;
    alignas(8) uint8_t m_buffer[256] = {};
};

// A tap of this process connected to a port the test holds a send right to.
class ServedTap {
public:
    explicit ServedTap(const HDXTapConfig& config = HDXTapConfig {})
        : tap(HDXTap::initWithConfig(config))
        , delegate(std::make_shared<RecordingDelegate>())
    {
        tap->setDelegate(delegate);
        mach::PortName port = mach::MACH_PORT_NULL;
        EXPECT_EQ(mach::allocate(mach::Right::Receive, &port), mach::KERN_SUCCESS);
        EXPECT_EQ(mach::insertRight(port, port, mach::MACH_MSG_TYPE_MAKE_SEND), mach::KERN_SUCCESS);
        m_send = port;
        tap->connect(port);
    }
    ~ServedTap()
    {
        (void)mach::deallocate(m_send);
        tap->disconnect();
    }

    // 5000 with `body` as the request's archive bytes.
    DaemonSide createWithBytes(const std::vector<uint8_t>& body)
    {
        Exchange exchange;
        DaemonSide side;
        auto reply = exchange.call(orbaudiod::tapwire::createIOContextRequest(m_send, exchange.replyPort(), body));
        if (!reply) {
            side.error = "no reply";
            return side;
        }
        auto read = orbaudiod::tapwire::readCreateReply(*reply);
        if (!read.created) {
            side.error = read.failure;
            return side;
        }
        side.server = read.created->serverPort;
        side.signal = read.created->signalPort;
        auto answer = orbaudiod::tapwire::readReplyArchive(read.created->archive);
        (void)mach::vmDeallocate(const_cast<uint8_t*>(read.created->archive.data()), read.created->archive.size());
        if (!answer)
            side.error = "reply not valid";
        else if (const Value* error = answer->find("error"))
            side.error = error->error() ? error->error()->message() : "error not an error";
        return side;
    }
    DaemonSide create(const Dictionary& body) { return createWithBytes(orbaudiod::archive(body)); }

    std::shared_ptr<HDXTap> tap;
    std::shared_ptr<RecordingDelegate> delegate;

private:
    mach::PortName m_send = mach::MACH_PORT_NULL;
};

// 5200 with the area's memory entry; true when the context answered.
inline bool startIO(const DaemonSide& side, const HDXRemoteIOBuffer& area)
{
    Exchange exchange;
    uint64_t size = 0;
    mach::PortName entry = area.makeMemoryEntry(&size);
    auto reply = exchange.call(orbaudiod::tapwire::startRequest(side.server, exchange.replyPort(), entry, size));
    (void)mach::deallocate(entry);
    return reply && orbaudiod::tapwire::readStatusReply(*reply, orbaudiod::tapwire::kStart) == 0;
}

inline bool stopIO(const DaemonSide& side)
{
    Exchange exchange;
    auto reply = exchange.call(orbaudiod::tapwire::stopRequest(side.server, exchange.replyPort()));
    return reply && orbaudiod::tapwire::readStatusReply(*reply, orbaudiod::tapwire::kStop) == 0;
}

// Writes a cycle's input, signals it with `sequenceNumber` and waits for its output (real time: another thread serves it).
inline bool runCycle(const DaemonSide& side, HDXRemoteIOBuffer& area, uint32_t sequenceNumber, int64_t sampleTime, float value)
{
    auto input = HDXBuffer::create(area.channelCount(), area.frameCount(), 48000, false);
    for (size_t index = 0; index < input->sampleCount(); ++index)
        input->samples()[index] = value;
    area.writeBuffer(input.get(), sampleTime, kAudioObjectPropertyScopeInput);
    mach::MessageHeader signal = orbaudiod::tapwire::signal(side.signal, sequenceNumber);
    if (mach::send(&signal, mach::Timeout(5s)) != mach::KERN_SUCCESS)
        return false;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (__atomic_load_n(&area.header()->outputSampleTime, __ATOMIC_ACQUIRE) != sampleTime) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

inline float outputSample(const HDXRemoteIOBuffer& area, size_t index)
{
    auto* base = reinterpret_cast<const uint8_t*>(area.header());
    return reinterpret_cast<const float*>(base + area.header()->outputOffset)[index];
}

} // namespace TapTestSupport
