// HDXDevice: the stereo pair of an output device written as its preferred layout and its preferred channels.
#include "HDXDevice.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "HDXPropertyAddress.h"
#include "MWDebugCenter.h"

namespace {

constexpr const char* kDebuggerName = "Tonara";
constexpr size_t kDescriptionSize = sizeof(AudioChannelDescription);
constexpr UInt32 kSphericalCoordinates = 2;

// Asked of the debug centre once per process, at the first failure that has something to say.
bool debugLogIsActive()
{
    static const bool active = [] {
        auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed(kDebuggerName);
        return debugger && debugger->isActive();
    }();
    return active;
}

bool fail(const char* message)
{
    if (debugLogIsActive())
        MWLogDebuggerMessage(kDebuggerName, message);
    return false;
}

AudioChannelDescription readDescription(std::span<const uint8_t> layout, size_t index)
{
    AudioChannelDescription description;
    std::memcpy(&description, layout.data() + kAudioChannelLayoutHeaderSize + index * kDescriptionSize, kDescriptionSize);
    return description;
}

void writeDescription(std::span<uint8_t> layout, size_t index, const AudioChannelDescription& description)
{
    std::memcpy(layout.data() + kAudioChannelLayoutHeaderSize + index * kDescriptionSize, &description, kDescriptionSize);
}

} // namespace

bool HDXDevice::setPreferredStereoChannels(UInt32 left, UInt32 right)
{
    const AudioObjectID device = deviceID();
    const HDXPropertyAddress layoutAddress = HDXPropertyAddress::devicePreferredChannelLayout(kAudioObjectPropertyScopeOutput);
    const HDXPropertyAddress pairAddress = HDXPropertyAddress::devicePreferredStereoChannels(kAudioObjectPropertyScopeOutput);

    UInt32 size = 0;
    if (!device || AudioObjectGetPropertyDataSize(device, &layoutAddress.address(), 0, nullptr, &size) != kAudioHardwareNoError)
        return fail("Error: Failed to get property data size.");

    std::vector<uint8_t> layout;
    try {
        layout.resize(size);
    } catch (const std::bad_alloc&) {
        return fail("Error: Memory allocation failed.");
    }

    UInt32 returned = size;
    if (AudioObjectGetPropertyData(device, &layoutAddress.address(), 0, nullptr, &returned, layout.data()) != kAudioHardwareNoError
        || returned < kAudioChannelLayoutHeaderSize || returned > layout.size())
        return fail("Error: Failed to get property data.");
    layout.resize(returned);

    // The count the header announces is trusted only as far as the answer holds descriptions.
    UInt32 announced = 0;
    std::memcpy(&announced, layout.data() + offsetof(AudioChannelLayout, mNumberChannelDescriptions), sizeof announced);
    const size_t held = (returned - kAudioChannelLayoutHeaderSize) / kDescriptionSize;
    const size_t count = std::min<size_t>(announced, held);
    if (left == 0 || right == 0 || left > count || right > count)
        return fail("Error: Left or right channel index out of bounds.");

    for (size_t index = 0; index < count; ++index) {
        AudioChannelDescription description = readDescription(layout, index);
        description.mChannelLabel = kAudioChannelLabel_Unknown;
        writeDescription(layout, index, description);
    }
    // Right after left, so that one channel asked for both sides plays right.
    for (auto [channel, label] : {std::pair{left, kAudioChannelLabel_Left}, std::pair{right, kAudioChannelLabel_Right}}) {
        AudioChannelDescription description;
        description.mChannelLabel = label;
        description.mChannelFlags = kSphericalCoordinates;
        writeDescription(layout, channel - 1, description);
    }
    const AudioChannelLayoutTag tag = kAudioChannelLayoutTag_UseChannelDescriptions;
    std::memcpy(layout.data() + offsetof(AudioChannelLayout, mChannelLayoutTag), &tag, sizeof tag);

    if (!layoutAddress.setData(layout, device))
        return fail("Error: Failed to set property data.");

    const UInt32 pair[2] = {left, right};
    if (!pairAddress.setData(std::span(reinterpret_cast<const uint8_t*>(pair), sizeof pair), device))
        return fail("Error: Failed to set preferred stereo channels.");
    return true;
}
