// HDXDevice+TNAudioVirtualVolumeTests: the software volume's gates against the hardware controls, its stored values and its announcements.
#include "HDXDevice+TNAudioVirtualVolume.h"

#include "HDXDevice.h"
#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"

#include "platform/Foundation/Value.h"
#include "platform/Observation/Observable.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using platform::foundation::Value;
using platform::observation::Observable;

namespace {

// "Plain" has neither a volume nor a mute control; "Knob" has both.
const char* kControlsWorld = R"({
  "devices": [
    {"uid": "Plain", "name": "Plain", "manufacturer": "Maker", "modelUID": "Plain:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}]}},
    {"uid": "Knob", "name": "Knob", "manufacturer": "Maker", "modelUID": "Knob:1", "transport": "usb ",
     "output": {"streams": [{"channels": 2}], "volume": 0.5, "mute": false}}
  ],
  "defaults": {"output": "Plain"}
})";

// An empty optional means that the device has no entry under that key, which differs from storing
// false or 0.
struct StoredOverrides {
    std::optional<Value> hasVolume;
    std::optional<Value> volume;
    std::optional<Value> muted;
    std::optional<Value> duckingDisabled;
};

class HDXDeviceVirtualVolumeTest : public testing::Test {
protected:
    // Looks up an output and gives it exactly the overrides in `stored`. Tests call it once per
    // row on the same world, so it has to wipe what the row before left behind.
    std::shared_ptr<HDXDevice> device(const std::string& uid, const StoredOverrides& stored = {})
    {
        auto found = test.device(uid, false);
        if (!found) {
            // The fatal assertions of the test library can't be used in a function that returns a
            // value, so a missing device is recorded here and the caller stops on the null.
            ADD_FAILURE() << "no device " << uid;
            return nullptr;
        }
        // All four keys are written even when their optional is empty, since an empty one removes
        // the entry. Without this a mute stored by one row would still silence the next.
        found->setOverride(stored.hasVolume, HDXDeviceHasVolumeKey);
        found->setOverride(stored.volume, SVKVolumeKey);
        found->setOverride(stored.muted, SVKMutedKey);
        found->setOverride(stored.duckingDisabled, SVKDuckingDisabledKey);
        // Work queued by these writes runs now, before the caller starts to observe, so it can't
        // be mistaken for an effect of the action under test.
        test.world.runUntilIdle();
        return found;
    }

    // Records "will <key>" and "did <key>" for the announced keys, in order.
    std::vector<std::string> announcementsDuring(HDXDevice& target, const std::function<void()>& action)
    {
        // Declared before the tokens, so it is destroyed after them: the callbacks write to it
        // through a reference.
        std::vector<std::string> seen;
        std::vector<std::shared_ptr<Observable::Observation>> tokens;
        // SVKEnabled is watched although no row expects it, so a setter that began to announce it
        // would fail the comparison.
        for (std::string key : {"SVKVolume", "SVKMuted", "SVKDuckingDisabled", "SVKEnabled", "virtualVolume"}) {
            // With Prior the callback runs once before the change and once after it. One write to
            // a key thus leaves a "will" entry and a "did" entry.
            tokens.push_back(target.observe(key, Observable::Prior | Observable::New, [&seen](const Observable::Change& change) {
                seen.push_back((change.isPrior ? "will " : "did ") + change.key);
            }));
        }
        // The world is not run between the action and the return, so the list holds what is
        // announced during the call itself.
        action();
        return seen;
    }

    devices_test::DeviceTestWorld test{kControlsWorld};
};

TEST_F(HDXDeviceVirtualVolumeTest, ControlsOfTheHardwareGateTheStoredSoftwareVolume)
{
    struct Row {
        const char* name;
        const char* uid;
        StoredOverrides stored;
        // True in a single row, where the bool false is stored over existing hardware controls. A
        // device without controls reads false here, although its stored software volume is used.
        bool enabled;
        double volume;
        bool muted;
        double virtualVolume;
    };
    // Muting turns 0.3 into a virtual volume of 0.0, and disabling ducking then lifts it to 1.0,
    // while the volume still reads 0.3 and the mute still reads true. Where hardware is in charge
    // the software side reads a neutral 1.0, not the 0.5 that Knob has in hardware. Values such as
    // 1.7 and -0.25 pass through without clamping, and an entry of the wrong type reads as if it
    // were absent.
    const Row rows[] = {
        {"nothing stored", "Plain", {}, false, 1.0, false, 1.0},
        {"kept without the has-volume override", "Plain", {.volume = Value(0.3)}, false, 0.3, false, 0.3},
        {"muted", "Plain", {.volume = Value(0.3), .muted = Value(true)}, false, 0.3, true, 0.0},
        {"above one, unchanged", "Plain", {.volume = Value(1.7)}, false, 1.7, false, 1.7},
        {"below zero, unchanged", "Plain", {.volume = Value(-0.25)}, false, -0.25, false, -0.25},
        {"a volume of another type", "Plain", {.volume = Value("loud")}, false, 1.0, false, 1.0},
        {"a mute of another type", "Plain", {.volume = Value(0.3), .muted = Value("yes")}, false, 0.3, false, 0.3},
        {"ducking disabled while muted", "Plain", {.volume = Value(0.3), .muted = Value(true), .duckingDisabled = Value(true)},
            false, 0.3, true, 1.0},
        {"has-volume switched on", "Plain", {.hasVolume = Value(true), .volume = Value(0.3)}, false, 1.0, false, 1.0},
        {"hardware controls in use", "Knob", {.volume = Value(0.3), .muted = Value(true)}, false, 1.0, false, 1.0},
        {"hardware volume switched off", "Knob", {.hasVolume = Value(false), .volume = Value(0.3), .muted = Value(true)},
            true, 0.3, true, 0.0},
        {"has-volume of another type", "Knob", {.hasVolume = Value("no"), .volume = Value(0.3)}, false, 1.0, false, 1.0},
        // The number turns the hardware volume off but is no switch of the software control: the hardware mute stays in use.
        {"has-volume stored as the number 0", "Knob", {.hasVolume = Value(0), .volume = Value(0.3), .muted = Value(true)}, false,
            0.3, false, 0.3},
        {"has-volume stored as the number 0.0", "Plain", {.hasVolume = Value(0.0), .volume = Value(0.3)}, false, 0.3, false, 0.3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto target = device(row.uid, row.stored);
        ASSERT_TRUE(target);
        EXPECT_EQ(SVKEnabled(*target), row.enabled);
        EXPECT_DOUBLE_EQ(SVKVolume(*target), row.volume);
        EXPECT_EQ(SVKMuted(*target), row.muted);
        EXPECT_DOUBLE_EQ(virtualVolume(*target), row.virtualVolume);
    }
}

TEST_F(HDXDeviceVirtualVolumeTest, SettersStoreAndAnnounceOnlyWhereTheSoftwareControlCounts)
{
    struct Row {
        const char* name;
        const char* uid;
        StoredOverrides stored;
        std::function<void(HDXDevice&)> write;
        const char* key;
        // Empty means that no entry may exist after the write, either because the setter ignored
        // it or because it removed the entry.
        std::optional<Value> storedAfter;
        std::vector<std::string> announced;
    };
    // The announcements are compared in order, and the order differs by setter: for a volume the
    // outer pair is not closed last, while for a mute the virtualVolume pair encloses the SVKMuted
    // pair. On Knob a write of 0.25 leaves the stored 0.7 alone and announces nothing. Enabling
    // ducking again removes the entry instead of storing false.
    const Row rows[] = {
        {"volume without a hardware volume", "Plain", {}, [](HDXDevice& d) { setSVKVolume(d, 0.25); }, "SVKVolume", Value(0.25),
            {"will SVKVolume", "will virtualVolume", "did SVKVolume", "did virtualVolume"}},
        {"volume outside 0 to 1", "Plain", {}, [](HDXDevice& d) { setSVKVolume(d, 2.5); }, "SVKVolume", Value(2.5),
            {"will SVKVolume", "will virtualVolume", "did SVKVolume", "did virtualVolume"}},
        {"volume on a hardware volume", "Knob", {.volume = Value(0.7)}, [](HDXDevice& d) { setSVKVolume(d, 0.25); }, "SVKVolume",
            Value(0.7), {}},
        {"volume with the hardware volume switched off", "Knob", {.hasVolume = Value(false)},
            [](HDXDevice& d) { setSVKVolume(d, 0.25); }, "SVKVolume", Value(0.25),
            {"will SVKVolume", "will virtualVolume", "did SVKVolume", "did virtualVolume"}},
        {"mute without a hardware mute", "Plain", {}, [](HDXDevice& d) { setSVKMuted(d, true); }, "SVKMuted", Value(true),
            {"will virtualVolume", "will SVKMuted", "did SVKMuted", "did virtualVolume"}},
        {"mute on a hardware mute", "Knob", {}, [](HDXDevice& d) { setSVKMuted(d, true); }, "SVKMuted", std::nullopt, {}},
        {"mute with the hardware volume switched off", "Knob", {.hasVolume = Value(false)},
            [](HDXDevice& d) { setSVKMuted(d, true); }, "SVKMuted", Value(true),
            {"will virtualVolume", "will SVKMuted", "did SVKMuted", "did virtualVolume"}},
        {"ducking disabled", "Plain", {}, [](HDXDevice& d) { setSVKDuckingDisabled(d, true); }, "SVKDuckingDisabled", Value(true), {}},
        {"ducking enabled again removes the entry", "Plain", {.duckingDisabled = Value(true)},
            [](HDXDevice& d) { setSVKDuckingDisabled(d, false); }, "SVKDuckingDisabled", std::nullopt, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto target = device(row.uid, row.stored);
        ASSERT_TRUE(target);
        EXPECT_EQ(announcementsDuring(*target, [&] { row.write(*target); }), row.announced);
        auto stored = target->overrideForKey(row.key);
        // A fatal check, because the comparison below dereferences the expected value whenever
        // something is stored.
        ASSERT_EQ(stored.has_value(), row.storedAfter.has_value());
        if (stored) {
            EXPECT_TRUE(stored->isIdenticalTo(*row.storedAfter)) << stored->description();
        }
    }
}

TEST_F(HDXDeviceVirtualVolumeTest, TheMembersAreKeysOfEveryDevice)
{
    // Makes the members available as string keys. The observer and the lookups by key below depend
    // on it, so it comes first.
    TNAudioRegisterVirtualVolumeKeys();
    auto target = device("Plain", {.volume = Value(0.3)});
    ASSERT_TRUE(target);
    std::vector<double> heard;
    auto observation = target->observe("virtualVolume", Observable::New, [&heard](const Observable::Change& change) {
        if (const double* volume = change.newValue.get<double>())
            heard.push_back(*volume);
    });
    const auto enabled = target->valueForKey("SVKEnabled");
    // This tests the pointer from the typed read, so it proves that the value is a bool at all.
    // What the bool says is checked on the next line.
    ASSERT_TRUE(enabled.get<bool>());
    EXPECT_FALSE(*enabled.get<bool>());
    EXPECT_TRUE(target->setValueForKey(platform::observation::AnyValue(0.25), "SVKVolume"));
    EXPECT_TRUE(target->setValueForKey(platform::observation::AnyValue(true), "SVKMuted"));
    // A value of the wrong type is refused by the return value and has no side effect: the volume
    // still reads 0.25 at the end and observers hear nothing of it.
    EXPECT_FALSE(target->setValueForKey(platform::observation::AnyValue(std::string("loud")), "SVKVolume"));
    EXPECT_FALSE(target->setValueForKey(platform::observation::AnyValue(0.5), "virtualVolume")) << "read-only";
    // 0.25 comes from the volume write and 0.0 from the mute. The stored 0.3 from the start is not
    // delivered, and the two refused writes add no entry.
    EXPECT_EQ(heard, (std::vector<double>{0.25, 0.0})) << "observers of the key see each new value";
    EXPECT_DOUBLE_EQ(SVKVolume(*target), 0.25);
}

TEST_F(HDXDeviceVirtualVolumeTest, ObserversOfTheOverridesHearWritesMadeAroundTheSetters)
{
    auto target = device("Plain");
    ASSERT_TRUE(target);
    std::vector<double> heard;
    // Unlike the plain key observer in the test above, this one reports the current value first,
    // which is why the expected list starts with 1.0 before anything is written.
    auto tokens = observeVirtualVolume(target, [&heard](double volume) { heard.push_back(volume); });
    setSVKVolume(*target, 0.5);
    target->setOverride(Value(true), SVKMutedKey);   // The application writes the override itself.
    setSVKDuckingDisabled(*target, true);
    test.world.runUntilIdle();
    // In order: the starting value, the volume set to 0.5, silence from the mute written directly
    // as an override, and full volume once ducking is disabled. The last one shows that this
    // observer also follows the ducking override, whose setter announces none of the keys watched
    // in the setter test.
    EXPECT_EQ(heard, (std::vector<double>{1.0, 0.5, 0.0, 1.0}));
}

} // namespace
