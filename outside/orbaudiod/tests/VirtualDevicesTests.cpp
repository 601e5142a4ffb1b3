// VirtualDevicesTests: the daemon's virtual devices show in the simulated audio system after the delays its options
// set, on the virtual clock, and take the hidden state of their configuration.
#include "VirtualDevices.h"

#include "frmks/HDX/tests/Capture/CaptureTestWorld.h"
#include "platform/CoreAudio/HALBackend.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Drives the daemon's virtual devices against a simulated audio system whose clock moves only when
// a test advances it. The fixture builds the device object with chosen delays, and each test
// creates, updates or removes a configuration, advances time, then compares what the system lists
// under one UID. The table's steps share one object and one clock, so each starts from the state
// the previous one left.
const char* kWorld = R"({
  "devices": [{"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}}],
  "defaults": {"output": "Speakers"}
})";

Dictionary config(const std::string& name, bool hidden = false)
{
    // The UID stays "Mix" whatever the name, so configurations with different names all address
    // the same device, and removed("Mix") matches any of them.
    return Dictionary {{"class", "HDXVirtualDeviceConfig"}, {"uid", "Mix"}, {"name", name}, {"hidden", hidden}};
}

class DaemonVirtualDevices : public ::testing::Test {
protected:
    capture_test::CaptureTestWorld world {kWorld};
    int appeared = 0;

    std::unique_ptr<orbaudiod::VirtualDevices> devices(orbaudiod::DeviceDelays delays)
    {
        // The callback holds the fixture's this pointer, so the returned object must not outlive
        // the fixture; the tests keep it in a local.
        return std::make_unique<orbaudiod::VirtualDevices>(delays, [this] { ++appeared; });
    }
    void advance(std::chrono::milliseconds by)
    {
        world.devices.world.advance(by);
        world.settle();
    }
    AudioObjectID mix() const { return world.devices.hal->deviceForUID("Mix"); }
    // What the system lists under "Mix": its name and hidden state, "" when it lists nothing.
    std::string shown() const
    {
        const AudioObjectID device = mix();
        // An unlisted device gives "", while a listed one without a readable name gives "?", so
        // the two cases cannot be confused in a comparison.
        if (device == kAudioObjectUnknown)
            return "";
        auto name = world.devices.hal->storedProperty(device, {kFourCC("lnam"), kAudioObjectPropertyScopeGlobal, 0});
        auto hidden = world.devices.hal->storedProperty(device, {kFourCC("hidn"), kAudioObjectPropertyScopeGlobal, 0});
        UInt32 isHidden = 0;
        // The size check keeps the copy within both buffers; a missing or differently sized
        // property leaves isHidden at 0 and reads as visible.
        if (hidden && hidden->bytes.size() == sizeof isHidden)
            std::memcpy(&isHidden, hidden->bytes.data(), sizeof isHidden);
        const std::string text = name && name->object && name->object->string() ? *name->object->string() : "?";
        return text + (isHidden ? " (hidden)" : "");
    }
};

} // namespace

TEST_F(DaemonVirtualDevices, ADeviceShowsAndLeavesAfterTheDelaysSet)
{
    struct Step {
        const char* what;
        std::function<void(orbaudiod::VirtualDevices&)> action;
        std::chrono::milliseconds after;
        std::string shown;
    };
    auto devices = this->devices({500ms, 300ms});
    // Delays are checked on both sides of their edge: 499ms shows nothing and 1ms more reaches
    // 500ms; after removal, 299ms still lists the device and 1ms more reaches 300ms.
    const Step steps[] = {
        {"created: not yet", [](auto& d) { d.created(config("Stream Mix")); }, 499ms, ""},
        {"at the creation delay", [](auto&) { }, 1ms, "Stream Mix"},
        {"deleted: still listed", [](auto& d) { d.removed("Mix"); }, 299ms, "Stream Mix"},
        {"at the deletion delay", [](auto&) { }, 1ms, ""},
        {"created and deleted before it showed", [](auto& d) { d.created(config("Brief")); d.removed("Mix"); }, 1000ms, ""},
        {"created, then updated to hidden before it showed", [](auto& d) {
             d.created(config("Quiet"));
             d.updated(config("Quiet", true));
         }, 500ms, "Quiet (hidden)"},
        {"shown again", [](auto& d) { d.updated(config("Quiet", false)); }, 0ms, "Quiet"},
        {"deleted and made again before it left", [](auto& d) {
             d.removed("Mix");
             d.created(config("Again"));
         }, 1000ms, "Again"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.action(*devices);
        advance(step.after);
        EXPECT_EQ(shown(), step.shown);
    }
    // Brief was removed before its 500ms passed, so it never counts, and updating Quiet from
    // hidden to visible adds nothing.
    EXPECT_EQ(appeared, 3) << "Stream Mix, Quiet and Again were added";
    EXPECT_TRUE(world.devices.hal->storedProperty(mix(), {kFourCC("KSdr"), kAudioObjectPropertyScopeGlobal, 0}).has_value())
        << "a device of the driver lists its runners";
}

TEST_F(DaemonVirtualDevices, WithoutDelaysTheSystemFollowsAtOnceAndNothingIsLeftForAnOwnerThatWent)
{
    auto devices = this->devices({});
    devices->created(config("Now", true));
    EXPECT_EQ(shown(), "Now (hidden)");
    devices->removed("Mix");
    EXPECT_EQ(shown(), "");

    devices = this->devices({200ms, 200ms});
    devices->created(config("Late"));
    // Destroying the object straight after created() leaves the 200ms step pending; advancing
    // 500ms then passes its due time with no owner.
    devices.reset();
    advance(500ms);
    EXPECT_EQ(shown(), "") << "a step queued for a daemon that stopped does nothing";
}
