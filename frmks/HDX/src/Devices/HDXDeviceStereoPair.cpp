// HDXDevice: the stereo pair of an output device written as its preferred layout and its preferred channels.
#include "HDXDevice.h"

#include <new>
#include <span>
#include <vector>

#include "HDXPropertyAddress.h"
#include "HDXStereoPairLayout.h"
#include "MWDebugCenter.h"

namespace {

// Makes two output channels the stereo pair through two HAL writes: first the preferred channel
// layout, relabelled in a byte buffer, then the channel pair itself. A step runs only once the one
// before it has succeeded, and every failure leaves through fail.
constexpr const char* kDebuggerName = "Tonara";

// Asked of the debug centre once per process, at the first failure that has something to say.
bool debugLogIsActive()
{
    // The first answer is kept, so a debugger activated later goes unnoticed.
    static const bool active = [] {
        auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed(kDebuggerName);
        return debugger && debugger->isActive();
    }();
    return active;
}

// Always returns false, so a caller can log and give up in one return statement.
bool fail(const char* message)
{
    if (debugLogIsActive())
        MWLogDebuggerMessage(kDebuggerName, message);
    return false;
}

} // namespace

bool HDXDevice::setPreferredStereoChannels(UInt32 left, UInt32 right)
{
    const AudioObjectID device = deviceID();
    const HDXPropertyAddress layoutAddress = HDXPropertyAddress::devicePreferredChannelLayout(kAudioObjectPropertyScopeOutput);
    const HDXPropertyAddress pairAddress = HDXPropertyAddress::devicePreferredStereoChannels(kAudioObjectPropertyScopeOutput);

    UInt32 size = 0;
    // A zero device identifier fails here before the HAL is asked.
    if (!device || AudioObjectGetPropertyDataSize(device, &layoutAddress.address(), 0, nullptr, &size) != kAudioHardwareNoError)
        return fail("Error: Failed to get property data size.");

    std::vector<uint8_t> layout;
    try {
        layout.resize(size);
    } catch (const std::bad_alloc&) {
        return fail("Error: Memory allocation failed.");
    }

    // Goes in as the buffer's capacity and comes back as the bytes written. The buffer is then cut
    // to that length, because the rewrite counts the descriptions it holds from the buffer's size.
    UInt32 returned = size;
    if (AudioObjectGetPropertyData(device, &layoutAddress.address(), 0, nullptr, &returned, layout.data()) != kAudioHardwareNoError
        || returned > layout.size())
        return fail("Error: Failed to get property data.");
    layout.resize(returned);

    // Both channel numbers are checked in here, so a bad one is refused before anything is written
    // to the device.
    if (auto refused = HDXRewriteLayoutForStereoPair(layout, left, right))
        return fail(*refused == HDXStereoPairRefusal::shortLayout ? "Error: Failed to get property data."
                                                                  : "Error: Left or right channel index out of bounds.");

    if (!layoutAddress.setData(layout, device))
        return fail("Error: Failed to set property data.");

    const UInt32 pair[2] = {left, right};
    if (!pairAddress.setData(std::span(reinterpret_cast<const uint8_t*>(pair), sizeof pair), device))
        return fail("Error: Failed to set preferred stereo channels.");
    return true;
}
