// RLYRouteServiceSeams: what the route service reaches through narrow calls: the picker window and the mirror device.
#pragma once

// The picker window (RLYPickerSelection) is four calls: make one for a context,
// select the receiver in it, stop its browsing, close it. The mirror device is its
// settings, its running state, the notice that the output device changed and
// its tear-down with a reason. RLYStubMirrorDevice records what it was told;
// RLYScriptedPickerWindow answers a scripted outcome, so a whole service can
// be run to each of its ends.
//
//     auto outcome = RLYPickerOutcome::parse("error:9");   // select throws connection error 9
//     auto window = std::make_shared<RLYScriptedPickerWindow>(outcome.value(), context);

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "RLYTargetConnection.h"
#include "platform/Concurrency/Async.h"
#include "platform/Foundation/Result.h"

class AVOutputContextProtocol;
class AVOutputDeviceProtocol;
class HDXDevice;

// What a scripted picker does when asked to select.
struct RLYPickerOutcome {
    enum class Kind {
        hold,              // never answers (a picker that never loads a receiver)
        selectNone,        // answers no output device
        selectRouted,      // answers the output device the context routes to
        connectionError,   // throws RLYDeviceConnectionError `errorCode`
        timeout,           // throws the time-out of the wait for the system's device
    };
    Kind kind = Kind::hold;
    int32_t errorCode = 0;   // 1 to 18, for connectionError

    // "hold", "none", "routed", "timeout" or "error:N" with N from 1 to 18; anything else is an error.
    [[nodiscard]] static platform::Result<RLYPickerOutcome> parse(std::string_view text);
};

class RLYScriptedPickerWindow final : public RLYPickerSelection {
public:
    RLYScriptedPickerWindow(RLYPickerOutcome outcome, std::shared_ptr<AVOutputContextProtocol> context)
        : m_outcome(outcome)
        , m_context(std::move(context))
    {
    }
    platform::concurrency::Async<std::shared_ptr<AVOutputDeviceProtocol>> selectDevice(std::shared_ptr<HDXDevice> device) override;
    void stopBrowing() override;
    void close() override;

    struct Calls {
        int selects = 0;
        int stopBrowsings = 0;
        int closes = 0;
    };
    Calls calls() const;

private:
    static platform::concurrency::Async<std::shared_ptr<AVOutputDeviceProtocol>> select(RLYPickerOutcome outcome,
        std::shared_ptr<AVOutputContextProtocol> context);
    const RLYPickerOutcome m_outcome;
    const std::shared_ptr<AVOutputContextProtocol> m_context;
    mutable std::mutex m_mutex;
    Calls m_calls;   // Guarded by m_mutex.
};

struct RLYMirrorDeviceSettings {
    pid_t parentPID = 0;
    std::string graphUID;
    std::string clockUID;
    double sampleRate = 0;
    double latency = 0;
    uint32_t chunkSize = 0;
    bool operator==(const RLYMirrorDeviceSettings&) const = default;
};

// The renderer of one receiver, as the service drives it. Any thread.
class RLYMirrorDevice {
public:
    virtual ~RLYMirrorDevice() = default;
    virtual RLYMirrorDeviceSettings settings() const = 0;
    virtual bool running() const = 0;
    virtual void setRunning(bool running) = 0;
    virtual void outputDeviceChanged() = 0;
    // The time domain's grandmaster changed: playback that runs restarts.
    virtual void handleGrandmasterChange() = 0;
    // No silent time and its synchroniser's rate above 0.
    virtual bool isRendering() const = 0;
    virtual void tearDown(std::string reason) = 0;
    // Once tear-down has begun.
    virtual bool isTearingDown() const = 0;
};

class RLYStubMirrorDevice final : public RLYMirrorDevice {
public:
    explicit RLYStubMirrorDevice(RLYMirrorDeviceSettings settings) : m_settings(std::move(settings)) { }
    RLYMirrorDeviceSettings settings() const override { return m_settings; }
    bool running() const override;
    void setRunning(bool running) override;
    void outputDeviceChanged() override;
    void handleGrandmasterChange() override;
    // It renders nothing.
    bool isRendering() const override { return false; }
    void tearDown(std::string reason) override;
    bool isTearingDown() const override;

    int outputDeviceChanges() const;
    int grandmasterChanges() const;
    // Every reason it was torn down with, the first first.
    std::vector<std::string> tearDownReasons() const;

private:
    const RLYMirrorDeviceSettings m_settings;
    mutable std::mutex m_mutex;
    bool m_running = false;               // Guarded by m_mutex.
    int m_outputDeviceChanges = 0;        // Guarded by m_mutex.
    int m_grandmasterChanges = 0;         // Guarded by m_mutex.
    std::vector<std::string> m_reasons;   // Guarded by m_mutex.
};
