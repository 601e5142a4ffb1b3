// HDXDevice+TNAudioDeviceChangeMuter: while devices change, a muting tap over the device's active processes, ended a few seconds later.
#pragma once

// Each extend() of a device's muter starts the muting tap (or, while it runs,
// writes that the muting was extended) and replaces the task that ends it:
// that task waits 2 s, then checks every 100 ms until the duration has
// passed, ending the muting early when more processes became active than
// the tap started with, and meanwhile keeps the tap's variety at "system"
// while the device is the default of its direction. Only the task of the
// latest extend() ends the muting. The tap's delegate, which gives the
// daemon its IO contexts (each a new one whose IO leaves the samples as
// they are), lives as long as the tap. Everything of the muter runs on its
// actor; the debug log traces each muting period.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "HDXDevice.h"
#include "HDXProcessManager.h"
#include "HDXTap.h"
#include "platform/Concurrency/Concurrency.h"

class HDXDeviceChangeMuter : public platform::concurrency::Actor {
public:
    // The device's muter, made on first request and kept with the device.
    static std::shared_ptr<HDXDeviceChangeMuter> of(HDXDevice& device);

    // `processes`: whose running processes the tap covers (null: the shared
    // process manager); `client`: the daemon client of its taps (null: the process's).
    explicit HDXDeviceChangeMuter(std::shared_ptr<HDXProcessManager> processes = nullptr,
        std::shared_ptr<KSAudiodClient> client = nullptr);
    ~HDXDeviceChangeMuter() override;

    // Mutes `owner`'s active processes for at least `duration` seconds more.
    static platform::concurrency::Async<void> extend(std::shared_ptr<HDXDeviceChangeMuter> muter, double duration,
        std::shared_ptr<HDXDevice> owner);

    // Read on the muter's actor, or once it is idle.
    const std::shared_ptr<HDXTap>& tap() const { return m_tap; }
    int64_t generation() const { return m_generation; }

private:
    class Delegate;

    static platform::concurrency::Async<void> teardown(std::weak_ptr<HDXDeviceChangeMuter> muter, int64_t generation,
        std::weak_ptr<HDXDevice> owner, double duration);
    HDXProcessSet activeProcesses() const;
    void startTap(const HDXDevice& owner);
    void keepVariety(const HDXDevice& owner);
    void endMuting(int64_t generation, const HDXDevice& owner);

    const std::shared_ptr<HDXProcessManager> m_processes;
    const std::shared_ptr<KSAudiodClient> m_client;
    // Isolated to the actor.
    std::shared_ptr<HDXTap> m_tap;
    std::shared_ptr<Delegate> m_delegate; // the tap holds its delegate weakly
    std::optional<platform::concurrency::Task<void>> m_teardown;
    int64_t m_generation = 0;
    HDXProcessSet m_activeProcessesInitial;
};

// When the device's change affects playback: on-demand taps are enforced for
// a while and the device's muter extends its muting by 4 seconds. Any thread.
void beginDeviceChangeMuting(const std::shared_ptr<HDXDevice>& device);
// When the device's change affects playback: on-demand taps are enforced for a while. Any thread.
void beginSystemOutputChange(const std::shared_ptr<HDXDevice>& device);
