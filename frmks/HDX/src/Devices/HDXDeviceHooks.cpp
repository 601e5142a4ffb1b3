// HDXDevice hooks: the members layers above may replace for every device, each calling the library's own behaviour first.
#include "HDXDevice.h"

#include <atomic>

using platform::foundation::Value;

namespace {

std::atomic<bool> s_displayNameIncludesConnectionStateSymbolPrefix{false};

// Made once and never destroyed: queue threads call the members while the process exits.
template<typename Slot, typename Original>
Slot& makeSlot(const char* selector, Original original)
{
    return *new Slot(selector, std::move(original));
}

} // namespace

HDXDevice::DoubleSetterHook& HDXDevice::setVolumeHook()
{
    static auto& slot = makeSlot<DoubleSetterHook>("setVolume:", [](HDXDevice& device, double volume) {
        return device.ownSetVolume(volume);
    });
    return slot;
}

HDXDevice::DoubleGetterHook& HDXDevice::volumeHook()
{
    static auto& slot = makeSlot<DoubleGetterHook>("volume", [](const HDXDevice& device) { return device.ownVolume(); });
    return slot;
}

HDXDevice::DoubleSetterHook& HDXDevice::setBalanceHook()
{
    static auto& slot = makeSlot<DoubleSetterHook>("setBalance:", [](HDXDevice& device, double balance) {
        return device.ownSetBalance(balance);
    });
    return slot;
}

HDXDevice::DoubleGetterHook& HDXDevice::balanceHook()
{
    static auto& slot = makeSlot<DoubleGetterHook>("balance", [](const HDXDevice& device) { return device.ownBalance(); });
    return slot;
}

HDXDevice::BoolSetterHook& HDXDevice::setMutedHook()
{
    static auto& slot = makeSlot<BoolSetterHook>("setMuted:", [](HDXDevice& device, bool muted) {
        return device.ownSetMuted(muted);
    });
    return slot;
}

HDXDevice::BoolGetterHook& HDXDevice::isMutedHook()
{
    static auto& slot = makeSlot<BoolGetterHook>("isMuted", [](const HDXDevice& device) { return device.ownIsMuted(); });
    return slot;
}

HDXDevice::DoubleSetterHook& HDXDevice::setSampleRateHook()
{
    static auto& slot = makeSlot<DoubleSetterHook>("setSampleRate:", [](HDXDevice& device, double sampleRate) {
        return device.ownSetSampleRate(sampleRate);
    });
    return slot;
}

HDXDevice::StreamFormatHook& HDXDevice::setStreamFormatHook()
{
    static auto& slot = makeSlot<StreamFormatHook>("setStreamFormat:", [](HDXDevice& device, const HDXBasicStream& format) {
        return device.ownSetStreamFormat(format);
    });
    return slot;
}

HDXDevice::NameHook& HDXDevice::nameWithSourceHook()
{
    static auto& slot = makeSlot<NameHook>("nameWithSource", [](const HDXDevice& device) { return device.ownNameWithSource(); });
    return slot;
}

HDXDevice::NameHook& HDXDevice::displayNameHook()
{
    static auto& slot = makeSlot<NameHook>("displayName", [](const HDXDevice& device) { return device.ownDisplayName(); });
    return slot;
}

HDXDevice::NameHook& HDXDevice::displayNameWithSourceHook()
{
    static auto& slot = makeSlot<NameHook>("displayNameWithSource", [](const HDXDevice& device) {
        return device.ownDisplayNameWithSource();
    });
    return slot;
}

HDXDevice::OverrideHook& HDXDevice::setOverrideHook()
{
    static auto& slot = makeSlot<OverrideHook>("setOverride:forKey:",
        [](HDXDevice& device, std::optional<Value> value, std::string_view key) {
            device.ownSetOverride(std::move(value), key);
        });
    return slot;
}

bool HDXDevice::setVolume(double volume)
{
    return setVolumeHook()(*this, volume);
}

double HDXDevice::volume() const
{
    return volumeHook()(*this);
}

bool HDXDevice::setBalance(double balance)
{
    return setBalanceHook()(*this, balance);
}

double HDXDevice::balance() const
{
    return balanceHook()(*this);
}

bool HDXDevice::setMuted(bool muted)
{
    return setMutedHook()(*this, muted);
}

bool HDXDevice::isMuted() const
{
    return isMutedHook()(*this);
}

bool HDXDevice::setSampleRate(double sampleRate)
{
    return setSampleRateHook()(*this, sampleRate);
}

bool HDXDevice::setStreamFormat(const HDXBasicStream& format)
{
    return setStreamFormatHook()(*this, format);
}

std::string HDXDevice::nameWithSource() const
{
    return nameWithSourceHook()(*this);
}

std::string HDXDevice::displayName() const
{
    return displayNameHook()(*this);
}

std::string HDXDevice::displayNameWithSource() const
{
    return displayNameWithSourceHook()(*this);
}

void HDXDevice::setOverride(std::optional<Value> value, std::string_view key)
{
    setOverrideHook()(*this, std::move(value), key);
}

void HDXDevice::setDisplayNameIncludesConnectionStateSymbolPrefix(bool includes)
{
    s_displayNameIncludesConnectionStateSymbolPrefix = includes;
}

bool HDXDevice::displayNameIncludesConnectionStateSymbolPrefix()
{
    return s_displayNameIncludesConnectionStateSymbolPrefix;
}
