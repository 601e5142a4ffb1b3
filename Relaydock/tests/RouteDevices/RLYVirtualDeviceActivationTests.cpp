// RLYVirtualDeviceActivationTests: the activation table of a receiver's virtual device on the virtual clock, over a
// daemon and system whose devices appear and leave as the test sets, through the mutation coordinator.
#include "RLYVirtualDeviceActivation.h"

#include <gtest/gtest.h>

#include "../Connections/ConnectionsTestWorld.h"
#include "DeviceMutationCoordinator.h"
#include "RLYDeviceIdentity.h"
#include "RLYNetworkDevice.h"
#include "RLYOverrideKeys.h"

#include "HDXVirtualDeviceConfig.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Seconds.h"

#include <optional>
#include <string>
#include <vector>

using platform::dispatch::durationFromSeconds;

using namespace connections_test;
using namespace platform::concurrency;

namespace {

// A receiver's device object: connected while the system lists its UID; its volume and rate writes recorded.
class Receiver : public HDXDevice {
public:
    Receiver(std::shared_ptr<TestHost> host, const std::string& uid, bool input)
        : HDXDevice(PassKey(), input)
        , m_host(std::move(host))
        , m_uid(uid)
    {
        m_reference = HDXDeviceReference::initWithAttributes(
            platform::foundation::Dictionary {{"uid", platform::foundation::Value(uid)}, {"i", platform::foundation::Value(input)}});
        m_deviceID = 77;
        m_sampleRate = 48000;
    }
    static std::shared_ptr<Receiver> create(std::shared_ptr<TestHost> host, const std::string& uid, bool input = false)
    {
        auto made = std::make_shared<Receiver>(std::move(host), uid, input);
        made->makeOverrides(*made->m_reference);
        return made;
    }
    // Asks the host each time and keeps no state: an ID of 0 means the UID is not listed. A device
    // therefore turns connected in the middle of an activation's wait, once the host lists it.
    bool isConnected() const override { return m_host->deviceIDForDeviceUID(m_uid) != 0; }
    bool setVolume(double volume) override
    {
        volumes.push_back(volume);
        return true;
    }
    bool setSampleRate(double rate) override
    {
        rates.push_back(rate);
        m_sampleRate = rate;
        return true;
    }
    std::vector<double> volumes;
    std::vector<double> rates;

private:
    std::shared_ptr<TestHost> m_host;
    std::string m_uid;
};

const std::string kUID = std::string(RLYDeviceUIDPrefix) + "AA:BB:CC";

// Drives activateVAD against one host: the hidden query reads its configurations, creation and
// deletion go to it through the coordinator, and the monitor is two counters. The host's call log
// therefore shows an activation's own calls together with the coordinator's.
class Activation : public ::testing::Test {
protected:
    ConnectionsTestWorld test;
    std::shared_ptr<DeviceMutationCoordinator> mutations = std::make_shared<DeviceMutationCoordinator>(test.host);
    // The system's hidden state of the device: the daemon's configuration, unless the test keeps it hidden.
    bool staysHidden = false;
    int monitorStarts = 0;
    int monitorStops = 0;
    // The lambdas read uid and staysHidden when called, not when this is built. uid is declared
    // further down and may be changed by a test later, as the block on the empty UID does.
    RLYActivationEnvironment environment {
        test.host,
        [this](AudioObjectID) {
            std::lock_guard hold(test.host->lock);
            auto found = test.host->configs.find(uid);
            // The order matters: a test that keeps the device hidden gets true whatever the
            // configuration says. Otherwise a device without a configuration counts as hidden
            // until the system lists it, and one with a configuration answers by its own flag.
            if (staysHidden)
                return true;
            // A device the system lists without the daemon's configuration shows as it is.
            return found == test.host->configs.end() ? !test.host->listedBySystem.count(uid) : found->second->isHidden();
        },
        [this](std::shared_ptr<HDXVirtualDeviceConfig> config) { return mutations->createDevice(std::move(config)); },
        [this](std::string removed) { return mutations->deleteDevice(std::move(removed)); },
        [this](std::shared_ptr<HDXDevice>) -> Async<void> {
            ++monitorStarts;
            co_return;
        },
        [this](std::shared_ptr<HDXDevice>) -> Async<void> {
            ++monitorStops;
            co_return;
        },
        nullptr,
        nullptr,
    };
    std::string uid = kUID;

    // The daemon holds the device and the system lists it, hidden or not.
    void holdDevice(bool hidden) { test.host->hold(uid, hidden); }
    // Runs an activation to its end on the virtual clock; its error, if any.
    std::exception_ptr activate(const std::shared_ptr<Receiver>& device, bool visible, platform::dispatch::Duration* took = nullptr)
    {
        const auto started = test.world.now();
        auto task = runTask([this, device, visible]() -> Async<void> { co_await activateVAD(device, visible, environment); });
        EXPECT_TRUE(test.world.advanceUntil([&] { return task.isFinished(); }, std::chrono::seconds(30)));
        if (took)
            *took = test.world.now() - started;
        // result() rethrows what the task threw; handing it back as a pointer lets callers compare
        // the text, and null means success.
        try {
            task.result();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
};

// Needs a non-null pointer, since std::rethrow_exception must not be given null. The table can
// stream it behind EXPECT_FALSE because gtest evaluates the streamed part only when the check
// fails, that is when there is an error.
std::string messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    }
    return "";
}

} // namespace

// Each row sets up the host, runs one activation and compares what it left behind. The refusal
// "UID already exists" is the odd one, as it does not end the activation: with the UID listed it
// goes on and seeds 0.25, with the UID unlisted it waits until the 10 s limit.
TEST_F(Activation, TheTableOfActivations)
{
    struct Row {
        const char* what;
        bool input = false;
        std::optional<bool> held;           // the daemon holds the device (hidden or not) and the system lists it
        bool listedOnly = false;            // the system lists the UID, the daemon holds nothing
        bool visible = false;
        std::string refusal;                // the daemon's text for a creation
        bool stuck = false;                 // the system keeps reporting the device hidden
        std::optional<double> lastVolume;
        std::vector<std::string> calls;     // the daemon's and the manager's, in order
        std::vector<double> volumes;
        bool rateSet = true;
        int starts = 1;
        const char* error = nullptr;
        // A negative value means that the time is not checked.
        double seconds = -1;                // how long it took, when it matters
    };
    // The rows that send anything begin with q and a. What follows depends on the system's list: u
    // for a device it lists, c for one it does not, and both when the update of a listed device is
    // refused.
    const std::string q = "query " + kUID, a = "allow " + kUID, u = "update " + kUID, c = "create " + kUID;
    const char* timedOut = "operationTimedOut(operation: \"activateVAD(visible:)\")";
    const Row rows[] = {
        {"an input device does nothing", true, std::nullopt, false, true, "", false, 0.5, {}, {}, false, 0},
        {"the hidden state asked for already: only the monitor", false, true, false, false, "", false, 0.5, {}, {}, false, 1},
        {"hidden to shown: an update, no volume", false, true, false, true, "", false, 0.5, {q, a, u}, {}, true, 1},
        {"missing: created, seeded, 44.1 kHz", false, std::nullopt, false, true, "", false, 0.5, {q, a, c}, {0.5}, true, 1},
        {"missing, no last volume: created, not seeded", false, std::nullopt, false, false, "", false, std::nullopt, {q, a, c}, {}, true, 1},
        {"the update refused, \"UID already exists\" carries on and seeds", false, std::nullopt, true, false, "UID already exists", false,
            0.25, {q, a, u, c}, {0.25}, true, 1},
        {"another refusal ends it", false, std::nullopt, false, true, "out of devices", false, 0.5, {q, a, c}, {}, false, 0,
            "out of devices"},
        {"still hidden 5 s after being shown", false, true, false, true, "", true, 0.5, {q, a, u}, {}, false, 0, timedOut, 5.0},
        {"never connected: no longer than a creation may take", false, std::nullopt, false, false, "UID already exists", false, 0.5,
            {q, a, c}, {}, false, 0, timedOut, 10.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test.host->forget();
        test.host->refuseCreation = row.refusal;
        staysHidden = row.stuck;
        monitorStarts = monitorStops = 0;
        auto device = Receiver::create(test.host, uid, row.input);
        setRlyLastVolume(*device, row.lastVolume);
        if (row.held)
            holdDevice(*row.held);
        if (row.listedOnly) {
            std::lock_guard hold(test.host->lock);
            test.host->listedBySystem.insert(uid);
        }
        // Taken before the activation, which may itself get the device listed; the monitor check
        // at the end needs the state from before.
        const bool listedAtStart = device->isConnected();
        platform::dispatch::Duration took {};
        const std::exception_ptr error = activate(device, row.visible, &took);
        if (row.error) {
            ASSERT_TRUE(error);
            EXPECT_EQ(messageOf(error), row.error);
        } else {
            EXPECT_FALSE(error) << messageOf(error);
        }
        // The limit must be reached but not overrun by 0.6 s or more, which leaves room for one
        // half-second pause between looks: a 5 s row passes from 5.0 up to just under 5.6.
        if (row.seconds >= 0) {
            EXPECT_GE(took, durationFromSeconds(row.seconds));
            EXPECT_LT(took, durationFromSeconds(row.seconds + 0.6));
        }
        // The activation's own look-up first, then its update or creation; the coordinator's checks aside.
        const std::vector<std::string> made = test.host->callsSoFar();
        // The first two calls are kept as they are; after them just updates and creations of this
        // UID stay. A log of query, allow, query, update becomes query, allow, update. The minimum
        // keeps the range valid when there are fewer than two calls, as in the rows that send
        // none.
        std::vector<std::string> calls(made.begin(), made.begin() + std::min<size_t>(2, made.size()));
        for (size_t index = 2; index < made.size(); ++index)
            if (made[index] == u || made[index] == c)
                calls.push_back(made[index]);
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(device->volumes, row.volumes);
        EXPECT_EQ(device->rates, row.rateSet ? std::vector<double> {44100.0} : std::vector<double> {});
        EXPECT_EQ(monitorStarts, row.starts);
        EXPECT_EQ(monitorStops, listedAtStart || row.input ? 0 : 1) << "a device not listed first loses a left-over monitor";
    }
}

TEST_F(Activation, LinesOfTheWaitsAndTheSeedTheEmptyUIDAndTheDeactivation)
{
    ZLSetLog(ZLLogLevelDebug);
    {
        ZLLogCapture capture;
        test.host->appearAfter = std::chrono::milliseconds(0);
        auto device = Receiver::create(test.host, uid);
        setRlyLastVolume(*device, 0.5);
        EXPECT_FALSE(activate(device, false));
        bool seeded = false;
        for (const auto& record : capture.records())
            seeded = seeded || record.text == "[Relaydock] Seeding new VAD with last volume=0.5 [" + device->description() + "]\n";
        EXPECT_TRUE(seeded);

        // The activation above has already stopped a left-over monitor once, because the device
        // was not listed when it began; without the reset the count would be 2.
        monitorStops = 0;
        auto off = runTask([this, device]() -> Async<void> { co_await deactiveVAD(device, environment); });
        ASSERT_TRUE(test.world.advanceUntil([&] { return off.isFinished(); }, std::chrono::seconds(15)));
        EXPECT_EQ(monitorStops, 1);
        EXPECT_EQ(test.host->count("delete " + uid), 1u);
        EXPECT_FALSE(device->isConnected());
    }
    {
        // Made, but never listed: the wait says so every half second until a creation's own limit.
        ZLLogCapture capture;
        test.host->forget();
        test.host->refuseCreation = "UID already exists";
        auto device = Receiver::create(test.host, uid);
        EXPECT_TRUE(activate(device, false));
        size_t waiting = 0;
        for (const auto& record : capture.records())
            waiting += record.text == "[Relaydock] Waiting for device to connect\n" && record.level == ZLLogLevelInfo;
        EXPECT_EQ(waiting, 19u) << "after each 500 ms pause: twenty looks in 10 s";
    }
    {
        test.host->forget();
        test.host->refuseCreation.clear();
        // The fixture's uid changes along with the device's, since the hidden query looks up uid.
        uid = "";
        auto anonymous = Receiver::create(test.host, "");
        (void)activate(anonymous, false);
        const auto calls = test.host->callsSoFar();
        // Guards the two index accesses below. How the activation ends is not checked, just how it
        // begins.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0], "query ") << "activated under the empty UID";
        EXPECT_EQ(calls[1], "allow ");
    }
}

// Showing is asked in each row. For a receiver that plays only the system output the request acts
// as one to hide: when hidden already, nothing is sent; when shown, an update hides it. With bit 0
// set, as in 0x1, the same request shows the device.
TEST_F(Activation, AReceiverThatPlaysOnlyTheSystemOutputStaysHiddenWhenShowingIsAsked)
{
    struct Row {
        const char* what;
        const char* features;   // of its TXT record; bit 0 clear: the system output only
        bool heldHidden;
        std::vector<std::string> calls;
        bool hiddenAfter;
    };
    const std::string q = "query " + kUID, a = "allow " + kUID, u = "update " + kUID;
    const Row rows[] = {
        {"system output only, hidden: stays so, nothing sent", "0x0", true, {}, true},
        {"system output only, shown: hidden", "0x0", false, {q, a, u}, true},
        {"an ordinary receiver is shown", "0x1", true, {q, a, u}, false},
    };
    // The rule holds only under the legacy receiver rules.
    auto settings = RLYUserDefaults::initWithSuiteName("com.velmora.Relaydock.hidden-rule");
    ASSERT_TRUE(settings);
    settings->setLegacyAirPlay(true);
    // A raw pointer: the local variable keeps the settings alive, and it outlives the activations
    // in the loop.
    environment.settings = settings.get();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test.host->forget();
        auto device = Receiver::create(test.host, uid);
        device->setOverride(platform::foundation::Value(platform::foundation::Dictionary {
                                {"features", platform::foundation::Value(std::string(row.features))}}),
            RLYTxtRecordKey);
        ASSERT_EQ(isSystemOutputOnlyAirPlay(*device, settings.get()), std::string(row.features) == "0x0");
        holdDevice(row.heldHidden);
        EXPECT_FALSE(activate(device, true));
        // Unlike in the table the log is compared unfiltered, so an update has to add exactly one
        // entry after the look-up and the allow.
        EXPECT_EQ(test.host->callsSoFar(), row.calls);
        // Held until the end of the iteration, so the next row's forget() runs after its release.
        // The index access below finds an entry because each row holds the device; on a missing
        // key it would insert an empty pointer.
        std::lock_guard hold(test.host->lock);
        EXPECT_EQ(test.host->configs[uid]->isHidden(), row.hiddenAfter);
    }
}
