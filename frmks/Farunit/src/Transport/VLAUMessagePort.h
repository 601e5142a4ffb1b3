// VLAUMessagePort: the two ends of an audio channel between processes: blocks of float samples sent by name,
// processed in place by the receiver, and copied back over the sender's buffer.
#pragma once

// The receiving end serves a bootstrap name; the sending end looks it up.
// The bootstrap service only joins processes of one user, so no process of
// another user reaches a receiver. Every message a receiver takes is checked
// against its layout before anything in it is used (VLAUAudioMessages.h), and
// a reply before the sender copies from it.
//
// Blocks travel as Mach messages with the samples in an out-of-line region,
// or, once the sender has set up a shared area and the receiver reports it
// ready, through that area and a pair of semaphores (enableSharedRendering).

#include "VLAUAudioMessages.h"
#include "VLAUReceiveWorkgroup.h"
#include "VLAUSharedWakeup.h"

#include "platform/Dispatch/Monitor.h"
#include "platform/Mach/MachTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// Real-time: processes `channels` × `frames` interleaved samples in place.
using VLAUMessagePortHandler = std::function<void(float* samples, int32_t channels, int32_t frames, double rate)>;

class VLAUMessagePortSend {
public:
    // Null when the name cannot be looked up or no reply port can be made.
    static std::unique_ptr<VLAUMessagePortSend> initWithPortName(std::string name);
    ~VLAUMessagePortSend();

    // With `seconds` above 0 a request: waits that long for the processed
    // block and copies it over `samples`. Otherwise a one-way message that
    // leaves `samples` as they are. Real-time, serialised with every other
    // operation of this end.
    bool sendMessageWithTimeoutSeconds(double seconds, float* samples, int32_t channels, int32_t frames, double rate);

    // An end whose sends run on a real-time thread hands what a failure needs
    // (its debug line, setting the port up again after a send that broke it,
    // taking the shared area down after its wakeup failed) to a thread of
    // its owner's: a send only records the fact in atomics and answers NO at
    // once while the port waits to be set up again; it never waits for the
    // end's lock (a send that finds it held, by that repair or a control
    // thread, answers NO). Each kind of failure keeps its latest code, so
    // failures recorded before the owner's turn give one line. Without this
    // the send does that work itself, as a non-real-time caller may.
    void setDefersFailureWork(bool defers) { m_defersFailureWork.store(defers); }
    // Real-time: whether failures wait for serviceFailureWork().
    bool hasFailureWork() const noexcept { return m_failureWork.load(std::memory_order_acquire) != 0; }
    // The owner's thread, never a real-time one: writes the lines and does the repairs recorded so far.
    void serviceFailureWork();
    // Hands the receiver the render workgroup behind `workgroupPort` (0: leave).
    bool sendWorkgroupPort(platform::mach::PortName workgroupPort);
    // Sets up the shared area (once; YES again while it exists).
    bool enableSharedRendering();
    bool isSharedRenderingReady();
    void invalidate();

    bool isValid() const { return m_isValid.load(); }
    const std::string& portName() const { return m_portName; }

    // For tests: what the end keeps between requests.
    int32_t outstandingID() const { return m_machOutstandingID; }
    uint32_t sequence() const { return m_machSequence; }
    void setSequenceForTesting(uint32_t sequence) { m_machSequence = sequence & kVLAUSequenceMask; }
    VLAUSharedRenderHeader* sharedHeaderForTesting() const { return header(); }

private:
    explicit VLAUMessagePortSend(std::string name) : m_portName(std::move(name)) { }
    bool setupPort();
    platform::mach::KernReturn receiveReply(std::byte* buffer, uint64_t ticks);
    bool receiveOutstandingReply();
    bool sendShared(double seconds, float* samples, int32_t channels, int32_t frames, double rate);
    void disableSharedRendering();
    bool sendWorkgroupPortTo(platform::mach::PortName workgroupPort, platform::mach::PortName destination);
    VLAUSharedRenderHeader* header() const { return reinterpret_cast<VLAUSharedRenderHeader*>(m_sharedAddress); }
    bool sharedReadyLocked() const;
    // `m_lock`, taken; when failure work is deferred, only if free and no set-up is awaited (else not owned).
    std::unique_lock<std::recursive_mutex> lockForSending();
    // A failure's line and repair: done now, or recorded for serviceFailureWork(). `m_lock` held.
    void failedSend(platform::mach::KernReturn status, bool setUpAgain);
    void failedReply();
    void failedWorkgroupSend(platform::mach::KernReturn status);
    void failedSharedWakeup(int result);
    enum FailureWork : uint32_t {
        kSendFailed = 1u << 0,
        kReplyNotValid = 1u << 1,
        kWorkgroupSendFailed = 1u << 2,
        kSharedWakeupFailed = 1u << 3,
        kSetUpAgain = 1u << 4,
    };
    void record(uint32_t work) noexcept { m_failureWork.fetch_or(work, std::memory_order_acq_rel); }

    const std::string m_portName;
    std::recursive_mutex m_lock; // Held by every operation; guards every field below.
    platform::mach::PortName m_remotePort = platform::mach::MACH_PORT_NULL;
    platform::mach::PortName m_receivePort = platform::mach::MACH_PORT_NULL;
    std::unique_ptr<VLAUSharedWakeup> m_wakeup;
    platform::mach::PortName m_sharedControlPort = platform::mach::MACH_PORT_NULL;
    void* m_sharedAddress = nullptr;
    uint64_t m_sharedSize = 0;
    uint64_t m_sharedSeq = 0;
    int32_t m_machOutstandingID = 0;
    uint32_t m_machSequence = 0;
    std::atomic<bool> m_isValid {false};
    std::atomic<bool> m_defersFailureWork {false};
    std::atomic<uint32_t> m_failureWork {0};
    // Set with kSetUpAgain or kSharedWakeupFailed until the repair is done: sends (or the shared area) wait for it.
    std::atomic<bool> m_awaitingSetUp {false};
    std::atomic<bool> m_sharedBroken {false};
    std::atomic<int32_t> m_lastSendStatus {0};
    std::atomic<int32_t> m_lastWorkgroupStatus {0};
    std::atomic<int32_t> m_lastWakeupResult {0};
};

class VLAUMessagePortRecieve {
public:
    // Null when the name cannot be served ("bootstrap_look_up() for port %@ failed with code 0x%x\n").
    static std::unique_ptr<VLAUMessagePortRecieve> initWithPortName(std::string name);
    // Invalidates and waits for its threads.
    ~VLAUMessagePortRecieve();

    // Starts the receiver thread; `handler` runs on it (and on the shared
    // channel's threads), one call at a time.
    void resume(VLAUMessagePortHandler handler);
    // Waits (at most 0.5 s) for the threads to end, unless called on the receiver thread.
    void invalidate();
    void invalidateWithoutWaitingForThreadExit();

    bool isValid() const;
    const std::string& portName() const;
    // The receiver thread's id while it runs.
    std::thread::id thread() const;
    // The shared render threads that run now.
    int64_t sharedThreadCount() const;

    struct Core;

private:
    explicit VLAUMessagePortRecieve(std::shared_ptr<Core> core) : m_core(std::move(core)) { }
    std::shared_ptr<Core> m_core;
};
