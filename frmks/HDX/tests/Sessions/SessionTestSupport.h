// SessionTestSupport: a session runner and captures that record what IO contexts and nodes tell them, and devices to put in nodes.
#pragma once

#include "HDXCaptureIO.h"
#include "HDXDevice.h"
#include "HDXDeviceNode.h"
#include "HDXDeviceReference.h"
#include "HDXDispatchQueue.h"
#include "HDXSessionCapture.h"
#include "HDXSessionRunnerLink.h"
#include "HDXUnstableClock.h"

#include "platform/CoreAudio/AudioHardware.h"
#include "platform/Foundation/Format.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace session_test {

// Which input streams a procedure has on, read as any caller reads it ("suse"); none for a device
// without input, {99} when the read fails.
inline std::vector<UInt32> inputStreamUsage(AudioObjectID device, AudioDeviceIOProcID proc)
{
    const AudioObjectPropertyAddress address {kFourCC("suse"), kAudioObjectPropertyScopeInput, 0};
    // Asked first so that a missing property gives the empty list, while every failure further
    // down gives {99}. A caller can then tell "no input" from "could not read".
    if (!AudioObjectHasProperty(device, &address))
        return {};
    UInt32 size = 0;
    // A size below the fixed header would leave no room for the procedure and the stream count
    // that are written and read below.
    if (AudioObjectGetPropertyDataSize(device, &address, 0, nullptr, &size) != kAudioHardwareNoError
        || size < kAudioHardwareIOProcStreamUsageHeaderSize)
        return {99};
    std::vector<uint8_t> bytes(size, 0);
    // The property is read per procedure: the caller puts the procedure at the front of the buffer
    // and the HAL fills in the rest for that one. Without this copy the request would name a null
    // procedure.
    std::memcpy(bytes.data(), &proc, sizeof proc);
    if (AudioObjectGetPropertyData(device, &address, 0, nullptr, &size, bytes.data()) != kAudioHardwareNoError)
        return {99};
    UInt32 count = 0;
    // The count follows the 8-byte procedure pointer. It is copied out, not read through a cast,
    // because a byte vector holds no UInt32 object to point at.
    std::memcpy(&count, bytes.data() + 8, sizeof count);
    // `size` now holds what the read returned, so the count is checked against it before the flags
    // are copied: two streams need the header plus 8 bytes. Widening to size_t keeps a huge count
    // from wrapping in 32 bits and passing.
    if (size < kAudioHardwareIOProcStreamUsageHeaderSize + 4 * size_t(count))
        return {99};
    std::vector<UInt32> usage(count);
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (count)
        std::memcpy(usage.data(), bytes.data() + kAudioHardwareIOProcStreamUsageHeaderSize, 4 * size_t(count));
    return usage;
}

// What happened, in order, as "who: what" lines.
class EventLog {
public:
    void add(std::string event)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    // Returns a copy made under the lock, so a test can walk the lines while other threads go on
    // adding.
    std::vector<std::string> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// Stands for the runner at the far end of a link: it answers queries from the public values a test
// sets, and turns calls into log lines, counters or stored sample times. The log is held by
// reference and must outlive it.
class FakeRunner : public HDXSessionRunnerLink {
public:
    explicit FakeRunner(EventLog& log, double clockRate = 48000)
        : m_log(log)
        , m_queue(HDXDispatchQueue::initWithName(std::string("session")))
        , m_clock(HDXUnstableClock::create(clockRate))
    {
    }
    ~FakeRunner() override { m_queue->cancel(); }

    std::shared_ptr<HDXDispatchQueue> queue() const override { return m_queue; }
    std::shared_ptr<HDXUnstableClock> clock() const override { return m_clock; }
    // The actual count wins once it is non-zero: 512 requested with 0 actual gives 512, and
    // setting actual to 256 gives 256. sampleRate() chooses the same way.
    uint32_t frameCount() const override { return actualFrames ? actualFrames : requestedFrames; }
    double sampleRate() const override { return actualRate > 0 ? actualRate : requestedRate; }
    uint32_t actualFrameCount() const override { return actualFrames; }
    double actualSampleRate() const override { return actualRate; }

    // Only logs, as in "runner: started 512@48000". The actual values stay as the test left them,
    // so a start does not change what frameCount() and sampleRate() answer.
    void audioContextDidStartWithFrameCount(uint32_t frames, double rate) override
    {
        m_log.add(platform::foundation::format("runner: started %u@%g", frames, rate));
    }
    // The log line carries no sample time, so every cycle reads alike there; the times go to
    // cycles(). The two have separate locks, and the line is added first.
    void audioContextPerformIOCycleWithSampleTime(uint64_t sampleTime) noexcept override
    {
        m_log.add("runner: cycle");
        std::lock_guard lock(m_mutex);
        m_cycles.push_back(sampleTime);
    }
    void audioContextDidAdjustFrameCount(HDXAudioContext&, uint32_t) override { }
    void audioContextDidStopFromConfigChange(HDXAudioContext&) override { }
    void notifyPropertyChanged() override { ++propertyChanges; }
    void updateChannelMap() override { ++channelMapUpdates; }

    std::vector<uint64_t> cycles() const
    {
        std::lock_guard lock(m_mutex);
        return m_cycles;
    }

    // These four values are plain fields without a lock, so set them while no other thread is
    // asking the runner. The two counters below are atomic and may be read at any moment.
    uint32_t requestedFrames = 0;
    double requestedRate = 0;
    uint32_t actualFrames = 0;
    double actualRate = 0;
    std::atomic<int> propertyChanges = 0;
    std::atomic<int> channelMapUpdates = 0;

private:
    EventLog& m_log;
    const std::shared_ptr<HDXDispatchQueue> m_queue;
    const std::shared_ptr<HDXUnstableClock> m_clock;
    mutable std::mutex m_mutex;
    std::vector<uint64_t> m_cycles;
};

// Logs each IO call under its own name, so several captures sharing one log show their order
// relative to each other and to the runner. Sample times are left out of the lines.
class FakeCapture : public HDXCaptureIO {
public:
    FakeCapture(EventLog& log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    {
    }
    void preflightIO() override { m_log.add(m_name + ": preflight"); }
    void startIOWithFrameCount(uint32_t frames, double rate) override
    {
        m_log.add(platform::foundation::format("%@: start %u@%g", m_name, frames, rate));
    }
    void prepareIOCycle(uint64_t) noexcept override { m_log.add(m_name + ": prepare"); }
    void completeIOCycle(uint64_t) noexcept override { m_log.add(m_name + ": complete"); }
    void stopIO() override { m_log.add(m_name + ": stop"); }

private:
    EventLog& m_log;
    const std::string m_name;
};

// A capture as the session runner sees it: its runner-side calls are logged
// too, and every reading of its signature (one per change pass) is counted.
class FakeSessionCapture : public HDXSessionCapture {
public:
    FakeSessionCapture(EventLog& log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    {
    }
    std::string signature() const override
    {
        // Counted before the lock is taken; the counter is atomic and mutable because this method
        // is const.
        ++signatureReads;
        std::lock_guard lock(m_mutex);
        return m_signature;
    }
    void setSignature(std::string signature)
    {
        std::lock_guard lock(m_mutex);
        m_signature = std::move(signature);
    }
    // The parameter hides the field of the same name, hence `this->`. Being weak, the field does
    // not keep the delegate alive.
    void setDelegate(std::weak_ptr<HDXCaptureDelegate> delegate) override { this->delegate = std::move(delegate); }
    // A runner means joining and null means leaving; the pointer itself is not kept. The line is
    // logged before the hook runs, so whatever the hook logs comes after it.
    void setSessionRunner(const std::shared_ptr<HDXSessionRunner>& runner) override
    {
        m_log.add(m_name + (runner ? ": joined" : ": left"));
        // Calling an empty std::function would throw, and tests need not set the hook.
        if (whileJoiningOrLeaving)
            whileJoiningOrLeaving();
    }
    void sessionRunnerWillStart() override { m_log.add(m_name + ": will start"); }
    void sessionRunnerDidStop() override { m_log.add(m_name + ": did stop"); }
    void sessionRunnerDidStopFromConfigChange() override { m_log.add(m_name + ": config change"); }
    void sessionRunnerServiceRestarted() override { m_log.add(m_name + ": service restarted"); }
    // Silent here, like the two cycle calls below, unlike in FakeCapture: the log then holds only
    // joining, starting and stopping, however many cycles run.
    void preflightIO() override { }
    void startIOWithFrameCount(uint32_t frames, double rate) override
    {
        m_log.add(platform::foundation::format("%@: start %u@%g", m_name, frames, rate));
    }
    void prepareIOCycle(uint64_t) noexcept override { }
    void completeIOCycle(uint64_t) noexcept override { }
    void stopIO() override { m_log.add(m_name + ": stop"); }

    mutable std::atomic<int> signatureReads = 0;
    std::weak_ptr<HDXCaptureDelegate> delegate;
    // Runs as the capture joins or leaves its runner, on the thread that does it.
    std::function<void()> whileJoiningOrLeaving;

private:
    EventLog& m_log;
    const std::string m_name;
    mutable std::mutex m_mutex;
    // Every capture starts with the same signature, so a test that needs them to differ must call
    // setSignature().
    std::string m_signature = "capture";
};

// A node that reports the context's calls, and can stand for a tap node or for one on a connected device.
class RecordingNode : public HDXDeviceNode {
public:
    RecordingNode(EventLog& log, std::string name, std::shared_ptr<HDXDevice> device, uint32_t channelCount,
        HDXDeviceNodeIOBlock ioblock, bool tap = false, bool viable = false)
        : HDXDeviceNode(PassKey(), std::move(device), channelCount, std::move(ioblock))
        , m_log(log)
        , m_name(std::move(name))
        , m_tap(tap)
        , m_viable(viable)
    {
        updateChannelMappings(std::nullopt);
    }
    bool isTap() const override { return m_tap; }
    // The flag can only add viability: true answers yes whatever the device, as for a disconnected
    // one from deviceWith(), and false leaves the answer to the base class.
    bool isViable() const override { return m_viable || HDXDeviceNode::isViable(); }
    void preflightIO() override
    {
        // Preflight, start and stop log first and then run the real node's work, so the line
        // stands ahead of anything that work causes.
        m_log.add(m_name + ": preflight");
        HDXDeviceNode::preflightIO();
    }
    void startIOWithFrameCount(uint32_t frames, double rate, HDXChannelGraphPtr graph) override
    {
        m_log.add(platform::foundation::format("%@: start %u@%g", m_name, frames, rate));
        HDXDeviceNode::startIOWithFrameCount(frames, rate, std::move(graph));
    }
    void stopIO() override
    {
        m_log.add(m_name + ": stop");
        HDXDeviceNode::stopIO();
    }
    // Logged without calling the base class, as is resetTaps(): here the node reports that the
    // call came and does none of its work.
    void completeIOCycle(uint64_t) noexcept override { m_log.add(m_name + ": complete"); }
    void resetTaps() override { m_log.add(m_name + ": reset taps"); }

private:
    EventLog& m_log;
    const std::string m_name;
    const bool m_tap;
    const bool m_viable;
};

// A disconnected device of `channels` channels on one side, with a preferred stereo pair.
inline std::shared_ptr<HDXDevice> deviceWith(const char* uid, bool input, uint32_t channels, std::vector<uint32_t> stereo = {1, 2})
{
    using platform::foundation::Array;
    using platform::foundation::Dictionary;
    using platform::foundation::Value;
    // Keeps the given order, left channel first. The pair is not checked against `channels`, so a
    // one-channel device carries {1, 2} unless the caller passes another.
    Array pair;
    for (uint32_t channel : stereo)
        pair.append(Value(channel));
    // Built from an archive, so no device has to exist in the HAL. The uid serves twice, under "n"
    // and inside the reference, which is stored in its string form and also carries the side.
    return HDXDevice::initWithArchive(Dictionary{
        {Value("vn"), Value(1)},
        {Value("c"), Value(channels)},
        {Value("n"), Value(uid)},
        {Value("sc"), Value(pair)},
        {Value("ref"), Value(HDXDeviceReference::initWithAttributes(
                           Dictionary{{Value("uid"), Value(uid)}, {Value("i"), Value(input)}}).string())},
    });
}

} // namespace session_test
