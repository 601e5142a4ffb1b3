// RLYDeviceConnectionStateTests: the derived state of a device, who is told of its changes, and writes kept to the main thread.
#include "RLYDeviceConnectionState.h"

#include <gtest/gtest.h>

#include "HDXDevice.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include <map>
#include <memory>
#include <string>
#include <thread>

using platform::observation::AnyValue;
using platform::observation::Observable;

namespace {

// A device whose connection and reachability the test sets, announcing each
// change as the device manager and the device list do.
class StateDevice : public HDXDevice {
public:
    // The transport type is what makes the device count as Bluetooth. Connection and reachability
    // both begin false, whatever the transport.
    explicit StateDevice(bool bluetooth) : HDXDevice(PassKey(), false) { m_transportType = bluetooth ? "blue" : "virt"; }
    bool isConnected() const override { return m_connected; }
    // The write sits between the two notices so that observers of this key, and of the state
    // derived from it, can tell before from after. Setting the same value again is announced too.
    void setConnected(bool connected)
    {
        willChangeValueForKey("isConnected");
        m_connected = connected;
        didChangeValueForKey("isConnected");
    }
    void setReachable(bool reachable)
    {
        willChangeValueForKey("isReachable");
        m_reachable = reachable;
        didChangeValueForKey("isReachable");
    }

protected:
    // The reachability field is private and read only here, so the derived state can learn of it
    // only by asking for the key. Every other key keeps the base class's answer.
    AnyValue valueForUndefinedKey(const std::string& key) const override
    {
        if (key == "isReachable")
            return AnyValue(m_reachable);
        return HDXDevice::valueForUndefinedKey(key);
    }

private:
    bool m_connected = false;
    bool m_reachable = false;
};

// Registers the keys before the device exists. This runs for every device made, so registering
// again has to be harmless. Connection and reachability are set before the caller can observe
// anything, so their notices are not counted in the tests.
std::shared_ptr<StateDevice> makeDevice(bool connected, bool reachable, bool bluetooth = false)
{
    RLYRegisterConnectionStateKeys();
    auto device = std::make_shared<StateDevice>(bluetooth);
    device->setConnected(connected);
    device->setReachable(reachable);
    return device;
}

// Counts the did-change notices of each key observed.
class Announcements {
public:
    // The callbacks hold this object's address, so it must stay where it was built for as long as
    // they can fire.
    Announcements(Observable& object, std::initializer_list<const char*> keys)
    {
        for (const char* key : keys)
            m_tokens.push_back(object.observe(key, Observable::New, [this, name = std::string(key)](const Observable::Change&) { ++m_counts[name]; }));
    }
    // Looks the key up without inserting it: a key never announced reads as 0.
    int operator[](const std::string& key) const
    {
        auto found = m_counts.find(key);
        return found == m_counts.end() ? 0 : found->second;
    }

private:
    std::map<std::string, int> m_counts;
    // Declared after the counts, so the observations are released before the map they write to.
    std::vector<std::shared_ptr<Observable::Observation>> m_tokens;
};

} // namespace

TEST(RLYDeviceConnectionState, TheFirstRuleThatAppliesDecides)
{
    struct Row {
        const char* what;
        bool awaiting, connectingFlag, activatingFlag, connected, reachable, bluetooth;
        RLYDeviceConnectionState expected;
    };
    using State = RLYDeviceConnectionState;
    // The rows bear out this order. Awaiting activity decides only while the device is connected.
    // Next, connecting or activating decides if the device is reachable or Bluetooth. After that,
    // a device is connected only if it is both connected and reachable, and disconnected
    // otherwise. For example, awaiting and connecting on a reachable but unconnected device skips
    // the first rule and gives connecting.
    const Row rows[] = {
        {"nothing set, connected and reachable", false, false, false, true, true, false, State::connected},
        {"awaiting activity while connected", true, false, false, true, true, false, State::awaitingActivity},
        {"awaiting activity wins over connecting", true, true, false, true, true, false, State::awaitingActivity},
        {"awaiting activity while not connected falls through", true, false, false, false, true, false, State::disconnected},
        {"awaiting activity, not connected but connecting", true, true, false, false, true, false, State::connecting},
        {"connecting and reachable", false, true, false, false, true, false, State::connecting},
        {"activating a connected, reachable device", false, false, true, true, true, false, State::connecting},
        {"activating a Bluetooth device nobody reaches", false, false, true, false, false, true, State::connecting},
        {"connecting, neither reachable nor Bluetooth nor connected", false, true, false, false, false, false, State::disconnected},
        {"connecting, connected but unreachable", false, true, false, true, false, false, State::disconnected},
        {"not connected", false, false, false, false, true, false, State::disconnected},
        {"connected but unreachable", false, false, false, true, false, false, State::disconnected},
        {"a Bluetooth device with nothing set, unreachable", false, false, false, true, false, true, State::disconnected},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh device for each row, so no flag carries over into the next.
        auto device = makeDevice(row.connected, row.reachable, row.bluetooth);
        setAwaitingActivity(*device, row.awaiting);
        setConnecting(*device, row.connectingFlag);
        setActivating(*device, row.activatingFlag);
        EXPECT_EQ(connectionState(*device), row.expected);
        const AnyValue read = device->valueForKey("connectionState");
        // The value read by key holds the enum type itself, not its number. A mismatch gives a
        // null pointer, so this check must come before the dereference.
        ASSERT_NE(read.get<RLYDeviceConnectionState>(), nullptr);
        EXPECT_EQ(*read.get<RLYDeviceConnectionState>(), row.expected) << "through key-value coding";
    }
}

TEST(RLYDeviceConnectionState, RawValuesAndDescriptions)
{
    struct Row {
        int64_t raw;
        const char* description;   // nullptr: no state
    };
    // The valid numbers are 0 to 3, with 4 and -1 just outside at either end. As 0 is a real
    // state, a missing one has to show as an empty optional and not as zero.
    const Row rows[] = {{0, "awaitingActivity"}, {1, "connecting"}, {2, "connected"}, {3, "disconnected"}, {4, nullptr}, {-1, nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        auto state = RLYDeviceConnectionStateFromRawValue(row.raw);
        if (!row.description) {
            EXPECT_FALSE(state.has_value());
            // An empty optional must not be dereferenced below, and there is no text to compare it
            // with.
            continue;
        }
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(int64_t(*state), row.raw);
        EXPECT_EQ(RLYDeviceConnectionStateDescription(*state), row.description);
    }
}

TEST(RLYDeviceConnectionState, EachWriteAnnouncesAsItsFlagDoes)
{
    struct Row {
        const char* what;
        std::function<void(StateDevice&)> write;
        const char* key;
        int flagNotices;
        int stateNotices;
    };
    // Connecting and activating announce only real changes: true twice gives 1 notice. Awaiting
    // activity announces every write: true twice gives 2, and false on a fresh device still gives
    // 1. The two flags with 0 notices change silently. State notices follow those of the keys the
    // state depends on, not its value: that write of false announces the state once although it
    // stays connected. Audio activity is no such key.
    const Row rows[] = {
        {"connecting false on a fresh device", [](StateDevice& d) { setConnecting(d, false); }, "connecting", 0, 0},
        {"activating false on a fresh device", [](StateDevice& d) { setActivating(d, false); }, "activating", 0, 0},
        {"awaitingActivity false on a fresh device", [](StateDevice& d) { setAwaitingActivity(d, false); }, "awaitingActivity", 1, 1},
        {"awaitingActivity true twice", [](StateDevice& d) { setAwaitingActivity(d, true); setAwaitingActivity(d, true); }, "awaitingActivity", 2, 2},
        {"connecting true twice", [](StateDevice& d) { setConnecting(d, true); setConnecting(d, true); }, "connecting", 1, 1},
        {"activating true, then false", [](StateDevice& d) { setActivating(d, true); setActivating(d, false); }, "activating", 2, 2},
        {"connectingInternal true", [](StateDevice& d) { setConnectingInternal(d, true); }, "connectingInternal", 0, 0},
        {"establishingRoute true", [](StateDevice& d) { setEstablishingRoute(d, true); }, "establishingRoute", 0, 0},
        {"audio activity false on a fresh device", [](StateDevice& d) { updateAudioActivity(d, false); }, "isAudioActive", 0, 0},
        {"audio activity true twice", [](StateDevice& d) { updateAudioActivity(d, true); updateAudioActivity(d, true); }, "isAudioActive", 1, 0},
        {"the device disconnects", [](StateDevice& d) { d.setConnected(false); }, "isConnected", 1, 1},
        {"the device becomes unreachable", [](StateDevice& d) { d.setReachable(false); }, "isReachable", 1, 1},
        {"only isBluetooth announced", [](StateDevice& d) { d.willChangeValueForKey("isBluetooth"); d.didChangeValueForKey("isBluetooth"); },
            "isBluetooth", 1, 0},
        {"through key-value coding", [](StateDevice& d) { EXPECT_TRUE(d.setValueForKey(AnyValue(true), "connecting")); }, "connecting", 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Starts connected and reachable, so the rows that take either away make a real change.
        auto device = makeDevice(true, true);
        // Observing begins only now, after the device's setup, so the counts hold nothing but what
        // the row's write causes.
        Announcements notices(*device, {row.key, "connectionState"});
        row.write(*device);
        EXPECT_EQ(notices[row.key], row.flagNotices);
        EXPECT_EQ(notices["connectionState"], row.stateNotices);
    }
}

TEST(RLYDeviceConnectionState, FlagsLiveOnTheirOwnDeviceAndReadThroughKeyValueCoding)
{
    auto first = makeDevice(true, true);
    auto second = makeDevice(true, true);
    // Different flags are set on the two devices, so a value shared between devices or between
    // keys would show up in the reads below.
    setConnecting(*first, true);
    setEstablishingRoute(*first, true);
    setAutoConnectionDisabled(*second, true);
    EXPECT_TRUE(connecting(*first));
    EXPECT_FALSE(connecting(*second));
    EXPECT_TRUE(establishingRoute(*first));
    EXPECT_FALSE(connectingInternal(*first)) << "each flag has a key of its own";
    EXPECT_TRUE(autoConnectionDisabled(*second));
    EXPECT_FALSE(autoConnectionDisabled(*first));
    EXPECT_EQ(first->valueForKey("establishingRoute"), AnyValue(true));
    // A flag nobody wrote reads as a Boolean false, not as an empty value.
    EXPECT_EQ(second->valueForKey("awaitingActivity"), AnyValue(false)) << "never written";
    EXPECT_FALSE(second->setValueForKey(AnyValue(true), "isAudioActive")) << "written by the activity monitor only";
    // The number 1 is refused, not converted to true; the read that follows shows that the flag
    // kept its old value.
    EXPECT_FALSE(second->setValueForKey(AnyValue(1), "connecting")) << "a value that is no Boolean";
    EXPECT_FALSE(connecting(*second));
}

TEST(RLYDeviceConnectionState, AChangeOfAudioActivityIsLoggedWithTheDevice)
{
    ZLSetLog(ZLLogLevelDebug);
    auto device = makeDevice(true, true);
    // Capturing starts after the device is made, so records from its setup do not shift the
    // indexes below.
    ZLLogCapture capture;
    updateAudioActivity(*device, true);
    updateAudioActivity(*device, true);
    updateAudioActivity(*device, false);
    const auto records = capture.records();
    // Three calls, two changes: the repeated true leaves no record. This is fatal on failure
    // because the lines below index both records.
    ASSERT_EQ(records.size(), 2u) << "only changes are logged";
    EXPECT_EQ(records[0].level, ZLLogLevelDebug);
    EXPECT_EQ(records[0].text, "[Relaydock] updateAudioActivity: true [" + device->description() + "]\n");
    EXPECT_EQ(records[1].text, "[Relaydock] updateAudioActivity: false [" + device->description() + "]\n");
    EXPECT_FALSE(isAudioActive(*device));
}

TEST(RLYDeviceConnectionStateDeathTest, AWriteOffTheMainThreadStopsTheProcess)
{
    // In this style the child process runs the test binary afresh up to the statement under test,
    // instead of going on from a fork, which suits a statement that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto device = makeDevice(true, true);
    struct Row {
        const char* what;
        std::function<void(StateDevice&)> write;
    };
    // Awaiting activity is written as false, its value on a fresh device, so even a write that
    // would change nothing has to stop the process.
    const Row rows[] = {
        {"connecting", [](StateDevice& d) { setConnecting(d, true); }},
        {"awaitingActivity", [](StateDevice& d) { setAwaitingActivity(d, false); }},
        {"establishingRoute", [](StateDevice& d) { setEstablishingRoute(d, true); }},
        {"isAudioActive", [](StateDevice& d) { updateAudioActivity(d, true); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The write happens in the child process, so the parent's device keeps its flags from row
        // to row. The join keeps the child alive until the thread has made its write.
        EXPECT_DEATH(std::thread([&] { row.write(*device); }).join(), "written on the main thread only");
    }
    // The same setter and value as in the first row, so the thread alone makes the difference.
    setConnecting(*device, true);
    EXPECT_TRUE(connecting(*device)) << "the main thread writes";
}
