// HDXMeter: a level meter whose values the audio daemon keeps in a shared-memory area.
#include "HDXMeter.h"

#include "HDXMeteredLevel.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteMemoryEntry.h"

#include <mutex>

// Keeps a level meter's configuration together with a notifier port and a mapped area, and turns
// that area into one float per channel. The list getters all funnel through values(), which holds
// m_lock while it reads, so disconnect() can't unmap the area in the middle of a read.
std::shared_ptr<HDXMeter> HDXMeter::initWithConfig(const HDXMeterConfig& config)
{
    return std::make_shared<HDXMeter>(PassKey(), config);
}

HDXMeter::HDXMeter(PassKey, const HDXMeterConfig& config)
    : m_lock("HDXMeter")
    , m_config(config.copy())
    , m_channelCount(config.channelCount())
    , m_uid(config.uid())
{
}

HDXMeter::~HDXMeter()
{
    disconnect();
}

HDXMeterConfig HDXMeter::config() const
{
    std::lock_guard holder(m_lock);
    return m_config;
}

uint32_t HDXMeter::channelCount() const
{
    std::lock_guard holder(m_lock);
    return m_channelCount;
}

void HDXMeter::updateWithConfig(const HDXMeterConfig& config)
{
    // m_uid is const, so this comparison needs no lock.
    platform::check(config.uid() == m_uid, "a meter is updated with a configuration of its own uid");
    HDXMeterConfig copy = config.copy();
    std::lock_guard holder(m_lock);
    // The count is taken before the move, which may leave copy without its contents. Both fields
    // change under one hold of the lock: going from 2 to 6 channels, the next list has six
    // entries.
    m_channelCount = copy.channelCount();
    m_config = std::move(copy);
}

void HDXMeter::connect(platform::mach::PortName notifierPort, const void* address, uint64_t size)
{
    // disconnect() takes m_lock itself, so it is called before the lock is taken here.
    disconnect();
    std::lock_guard holder(m_lock);
    m_notifierPort = notifierPort;
    m_sharedStateAddr = address;
    m_sharedStateSize = size;
}

void HDXMeter::disconnect()
{
    std::lock_guard holder(m_lock);
    // Port and area are released independently, and each is reset afterwards, so the destructor
    // finds nothing to release after an explicit disconnect().
    if (platform::mach::isValidName(m_notifierPort)) {
        (void)platform::mach::modRefs(m_notifierPort, platform::mach::Right::Receive, -1);
        m_notifierPort = platform::mach::MACH_PORT_NULL;
    }
    if (m_sharedStateAddr && m_sharedStateSize) {
        (void)platform::mach::unmapMemoryEntry(const_cast<void*>(m_sharedStateAddr), m_sharedStateSize);
        m_sharedStateAddr = nullptr;
        m_sharedStateSize = 0;
    }
}

bool HDXMeter::isConnected() const
{
    std::lock_guard holder(m_lock);
    return platform::mach::isValidName(m_notifierPort) && m_sharedStateAddr;
}

std::vector<float> HDXMeter::values(HDXMeterSharedState::Field field, bool metered) const
{
    std::lock_guard holder(m_lock);
    // Sized before any check, so the early returns still give one entry per channel.
    std::vector<float> values(m_channelCount, 0.0f);
    // The 64-bit size is narrowed to size_t below; this refuses a build where that could truncate.
    static_assert(sizeof(size_t) >= sizeof(uint64_t));
    if (!m_sharedStateAddr)
        return values;
    std::span<const std::byte> area(static_cast<const std::byte*>(m_sharedStateAddr), size_t(m_sharedStateSize));
    if (!HDXMeterSharedState::read(area, field, values))
        return values;
    if (metered) {
        for (float& value : values)
            value = HDXMeteredLevel(value);
    }
    return values;
}

std::vector<float> HDXMeter::clip() const
{
    return values(HDXMeterSharedState::Field::Clip, false);
}

std::vector<float> HDXMeter::peakDecibels() const
{
    return values(HDXMeterSharedState::Field::PeakDecibels, false);
}

std::vector<float> HDXMeter::rmsDecibels() const
{
    return values(HDXMeterSharedState::Field::RMSDecibels, false);
}

std::vector<float> HDXMeter::peakMetered() const
{
    return values(HDXMeterSharedState::Field::PeakDecibels, true);
}

std::vector<float> HDXMeter::rmsMetered() const
{
    return values(HDXMeterSharedState::Field::RMSDecibels, true);
}

std::string HDXMeter::description() const
{
    // channelCount() takes the lock for itself, so description() must not already hold it.
    return platform::foundation::format("<%@: %p, %uch, %@>", "HDXMeter", static_cast<const void*>(this), channelCount(), m_uid);
}
