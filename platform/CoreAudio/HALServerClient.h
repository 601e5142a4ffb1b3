// HALServerClient: the backend that asks the audio-system server.
#pragma once

#include "platform/Concurrency/PriorityInheritingMutex.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/HALWire.h"
#include "platform/Foundation/Result.h"
#include "platform/Mach/MachTypes.h"

#include "platform/CoreAudio/HALListenerRegistry.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>

namespace platform::dispatch {
class Queue;
class Thread;
}

namespace platform::mach {
class MachSendSource;
}

namespace platform::coreaudio {

// Every call is one request and its reply on the calling thread's reply port,
// answered by the server with the HAL's statuses; object-valued properties
// cross as archives and arrive as fresh references, as in process. Listeners
// are kept here and run as in process (HALListenerRegistry); each is mirrored
// in the server's world, whose notifications for it come to this client's
// event port and go to that listener alone. Once the server
// is gone, calls answer "stop" (kAudioHardwareNotRunningError) and
// hasProperty false. Any thread.
class HALServerClient : public HALBackend {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // The bootstrap name the shared server serves: $TONARA_AUDIO_SERVER_NAME, else "org.tonara.audio-system".
    static std::string serverName();
    // The server program: $TONARA_AUDIO_SERVER when set, else the one built beside this library.
    static std::string serverProgram();

    // Connects through `service` (a send right, consumed).
    [[nodiscard]] static Result<std::shared_ptr<HALServerClient>> connect(mach::PortName service);
    // Connects to the server under `name`, starting `program` on the world
    // file `worldPath` when nobody serves the name. A server that runs already
    // keeps its own world.
    [[nodiscard]] static Result<std::shared_ptr<HALServerClient>> join(
        const std::string& name, const std::string& worldPath, const std::string& program);

    // A client whose server is gone: what a process gets when none can be reached.
    static std::shared_ptr<HALServerClient> disconnected();

    // The port the calling thread's calls take their replies on, made at its first use and made anew once a call
    // gave up on its server: where whatever stands in for a server answers them.
    static mach::PortName callReplyPort();

    HALServerClient(PassKey, mach::PortName session, mach::PortName events);
    ~HALServerClient() override;

    bool hasProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address) override;
    OSStatus isPropertySettable(AudioObjectID objectID, const AudioObjectPropertyAddress& address, bool& settable) override;
    OSStatus getPropertyDataSize(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
        const void* qualifier, UInt32& size) override;
    OSStatus getPropertyData(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
        const void* qualifier, UInt32& size, void* data) override;
    OSStatus setPropertyData(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32 qualifierSize,
        const void* qualifier, UInt32 size, const void* data) override;

    OSStatus addListener(AudioObjectID objectID, const AudioObjectPropertyAddress& address, AudioObjectPropertyListenerProc proc,
        void* clientData) override;
    OSStatus removeListener(AudioObjectID objectID, const AudioObjectPropertyAddress& address, AudioObjectPropertyListenerProc proc,
        void* clientData) override;
    OSStatus addListenerBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address, std::shared_ptr<dispatch::Queue> queue,
        AudioObjectPropertyListenerBlock block) override;
    OSStatus removeListenerBlock(AudioObjectID objectID, const AudioObjectPropertyAddress& address,
        const std::shared_ptr<dispatch::Queue>& queue, const AudioObjectPropertyListenerBlock& block) override;
    void settleNotifications() override;

    // Each procedure runs on a thread of its own in this process, one cycle
    // each time the server posts one in the procedure's shared region
    // (HALIORegion.h); its output is what the server mixes into the device's
    // cycle, when it came in time.
    OSStatus createIOProc(AudioObjectID device, AudioDeviceIOProc proc, void* clientData, AudioDeviceIOProcID* procID) override;
    OSStatus createIOBlock(AudioDeviceIOProcID* procID, AudioObjectID device, std::shared_ptr<dispatch::Queue> queue,
        AudioDeviceIOBlock block) override;
    OSStatus destroyIOProc(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus startIO(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus stopIO(AudioObjectID device, AudioDeviceIOProcID procID) override;

    OSStatus createProcessTap(const TapDescription& tap, std::string_view deviceUID, AudioObjectID* tapID) override;
    OSStatus destroyProcessTap(AudioObjectID tap) override;
    OSStatus createAggregateDevice(const foundation::Dictionary& description, unsigned channelDelay, AudioObjectID* device) override;
    OSStatus destroyAggregateDevice(AudioObjectID device) override;
    void setRecording(AudioObjectID device, bool recording) override;
    std::vector<RecordedCycle> takeRecording(AudioObjectID device) override;
    void setProcessRunning(AudioObjectID process, bool runningInput, bool runningOutput) override;
    std::vector<Float32> renderPlayback(AudioObjectID device, std::span<const AudioObjectID> processes, bool leavingOutMuted, uint32_t frames,
        uint64_t firstFrame, double sampleRate) override;

    [[nodiscard]] Result<AudioObjectID> addDriverDevice(std::string_view device) override;
    bool removeDriverDevice(std::string_view uid) override;
    void setDriverProperty(AudioObjectID objectID, const AudioObjectPropertyAddress& address, StoredProperty property) override;

    // False once the server has gone.
    bool connected() const { return !*m_serverGone; }

    // Takes over the listeners of `previous`, a client of a server that has
    // gone: each is registered in this server's world as it was in the last
    // one (one on an object this world lacks is dropped, as a registration
    // made now would be refused), and those on the system object then hear
    // that the audio service restarted ("srst"): whatever was made in the
    // last world (taps, aggregates, IO procedures) went with it. A server
    // that goes meanwhile too leaves them all to the client after this one.
    void takeListenersOf(HALServerClient& previous);
    // Runs `handler` on `queue` once the server's session port dies (the
    // server ended or was killed), the client already marked gone, so that
    // the process need not wait for its next call to learn of it. Once; not
    // after the client has gone.
    void whenServerGoes(std::shared_ptr<dispatch::Queue> queue, std::function<void()> handler);

private:
    struct Procedure;

    // One round trip; nothing when the server is gone or answered nonsense.
    // A reply that carries a region hands its right over in `region`.
    // A request and its reply; a payload larger than one message crosses in
    // pieces either way (staged before the request, fetched after its reply).
    std::optional<halwire::Reply> call(const halwire::Request& request, mach::PortName* region = nullptr);
    std::optional<halwire::Reply> callOnce(const halwire::Request& request, mach::PortName* region = nullptr);
    std::optional<halwire::Reply> joinPieces(halwire::Reply reply);
    OSStatus createProcedure(AudioObjectID device, std::shared_ptr<Procedure> procedure, AudioDeviceIOProcID* procID);
    static void runCycles(const std::shared_ptr<Procedure>& procedure);
    // Sets up the buffer lists over the region for the cycle the server posted.
    static void prepareCycle(Procedure& procedure);
    // A block with a queue: the cycle is handed to the queue, which runs it and says it is done.
    static void handToQueue(const std::shared_ptr<Procedure>& procedure, uint32_t number);
    // Registers the server's mirror of the registration `token`, or takes the registration back.
    OSStatus mirror(AudioObjectID objectID, const AudioObjectPropertyAddress& address, HALListenerRegistry::Token token);
    void unmirror(HALListenerRegistry::Token token);
    // A stream usage's procedure, named as the server knows it when it is one of this client's.
    void nameForServer(std::vector<uint8_t>& usage);
    OSStatus translate(AudioObjectID objectID, const AudioObjectPropertyAddress& address, UInt32& size, void* data);
    void receiveEvents();

    const mach::PortName m_session;
    const mach::PortName m_events;
    std::unique_ptr<HALListenerRegistry> m_listeners;
    std::atomic<uint32_t> m_lastMark {0};
    std::mutex m_markLock;
    std::condition_variable m_markHeard;
    uint32_t m_heardMark = 0;   // Guarded by m_markLock.
    // Shared with the server watch's handler, which may run while the client goes.
    const std::shared_ptr<std::atomic<bool>> m_serverGone = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<dispatch::Thread> m_eventThread;
    std::shared_ptr<mach::MachSendSource> m_serverWatch;   // Set once, by whenServerGoes().

    // The session keeps one staged payload: one large request at a time.
    std::mutex m_stageLock;
    // Taken by every procedure call (make, start, stop, destroy), which threads of any priority make.
    concurrency::PriorityInheritingMutex m_procedureLock;
    std::map<uintptr_t, std::shared_ptr<Procedure>> m_procedures;   // Guarded by m_procedureLock.
};

} // namespace platform::coreaudio
