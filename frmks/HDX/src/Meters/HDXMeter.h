// HDXMeter: a level meter whose values the audio daemon keeps in a shared-memory area.
#pragma once

#include "HDXMeterConfig.h"
#include "HDXMeterSharedState.h"
#include "HDXSynchronization.h"

#include "platform/Mach/MachTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The daemon client makes one per meter it asks the daemon for and connects
// it once it has mapped the daemon's area; until then, and whenever the area
// disagrees with the meter's channel count, every list reads as zeros. The
// lists always hold channelCount() numbers. Any thread: every field is read
// and written under the meter's lock; the area itself is written by the
// daemon without coordination.
class HDXMeter {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<HDXMeter> initWithConfig(const HDXMeterConfig& config);
    HDXMeter(PassKey, const HDXMeterConfig& config);
    // Disconnects.
    ~HDXMeter();
    HDXMeter(const HDXMeter&) = delete;
    HDXMeter& operator=(const HDXMeter&) = delete;

    HDXMeterConfig config() const;
    // Fixed for the meter's life.
    const std::string& uid() const { return m_uid; }
    uint32_t channelCount() const;

    // A configuration of another uid is a programming fault. The lists read
    // as zeros until the daemon has rewritten its area for a new channel count.
    void updateWithConfig(const HDXMeterConfig& config);
    // Takes over the notifier's receive right and the mapping at `address`
    // (`size` bytes, released with unmapMemoryEntry), after disconnecting.
    void connect(platform::mach::PortName notifierPort, const void* address, uint64_t size);
    // Drops the receive right and unmaps the area; harmless when not connected.
    void disconnect();
    bool isConnected() const;

    std::vector<float> clip() const;
    std::vector<float> peakDecibels() const;
    std::vector<float> rmsDecibels() const;
    // HDXMeteredLevel of the peak and RMS levels.
    std::vector<float> peakMetered() const;
    std::vector<float> rmsMetered() const;

    // "<HDXMeter: 0x…, 2ch, uid>"
    std::string description() const;

private:
    std::vector<float> values(HDXMeterSharedState::Field field, bool metered) const;

    mutable HDXLock m_lock;
    HDXMeterConfig m_config;                                            // Guarded by m_lock.
    platform::mach::PortName m_notifierPort = platform::mach::MACH_PORT_NULL; // Guarded by m_lock.
    const void* m_sharedStateAddr = nullptr;                            // Guarded by m_lock.
    uint64_t m_sharedStateSize = 0;                                     // Guarded by m_lock.
    uint32_t m_channelCount;                                            // Guarded by m_lock.
    const std::string m_uid;
};
