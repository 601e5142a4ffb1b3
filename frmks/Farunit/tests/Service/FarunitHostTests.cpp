// The host's service object: when and how the process ends, re-registration, the wakeups monitor's switch, the
// main-thread watchdog, and the start-up that gives the host its client's identity.
#include "FarunitHost.h"
#include "MWAppThemeCenter.h"
#include "VLAUAccentColor.h"
#include "VLAUAudioMessages.h"
#include "VLAUDebugLogger.h"
#include "VLAUDescriptor.h"
#include "VLAUServiceConstants.h"
#include "VLAUXPCProtocols.h"
#include "ZLLogCapture.h"
#include "testing/BuiltInUnitsForTests.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/WindowServerConnection.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/PropertyList.h"
#include "platform/Mach/GuardBehavior.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <mutex>

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;
using platform::xpc::Connection;

namespace {

struct Ending {
    FarunitHost::Exit how;
    std::string message;
    bool operator==(const Ending&) const = default;
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VLAUUseBuiltInUnitsForTests();
        m_host = FarunitHost::create(m_listener);
        m_host->setTerminator([this](FarunitHost::Exit how, const std::string& message) {
            std::lock_guard lock(m_lock);
            m_endings.push_back({how, message});
        });
    }
    void TearDown() override
    {
        for (auto& connection : m_clients)
            connection->invalidate();
        m_clients.clear();
        m_world.runUntil([&] { return m_host->connectionCount() == 0; });
        m_world.runUntilIdle();
        // What start-up changed for the whole process.
        platform::defaults::standardUserDefaultsHook().restore("FarunitHost");
        platform::defaults::resetRegisteredDefaults();
        platform::appkit::Event::buttonNumberHook().restore("FarunitHost");
        platform::appkit::Application::shared().reset();
        platform::appkit::resetConnectionPropertiesForTesting();
        platform::mach::resetTaskExcGuardBehaviorForTesting();
        MWAppThemeCenter::sharedCenter().reset();
        VLAUDebugLogger::sharedLogger()->setEnabled(false);
    }

    // A client application's bundle in the scratch folder.
    std::string clientBundle(const std::string& name, const std::string& identifier)
    {
        const auto folder = m_settings.path() / (name + ".app");
        std::filesystem::create_directories(folder / "Contents");
        auto plist = platform::foundation::PropertyList::write(
            Value(Dictionary {{"CFBundleIdentifier", Value(identifier)}, {"CFBundleExecutable", Value(name)}}),
            platform::foundation::PropertyListFormat::XML);
        EXPECT_TRUE(plist.ok());
        std::ofstream(folder / "Contents" / "Info.plist", std::ios::binary)
            .write(reinterpret_cast<const char*>(plist.value().begin()), std::streamsize(plist.value().size()));
        return folder.string();
    }

    static std::vector<std::string> argumentsFor(const VLAUHostLaunchContext& context)
    {
        return {"FarunitHost", std::string(VLAUServiceConstants::argHostLaunchContext), context.encodedValue().value()};
    }

    std::vector<Ending> endings()
    {
        std::lock_guard lock(m_lock);
        return m_endings;
    }

    std::shared_ptr<Connection> connect(std::map<std::string, platform::xpc::MethodHandler> exported = {})
    {
        const size_t before = m_host->connectionCount();
        auto connection = Connection::withListenerEndpoint(m_listener->endpoint());
        connection->setRemoteObjectInterface(FarunitHostXPCInterface());
        connection->setExportedInterface(FarunitClientXPCInterface());
        connection->setExportedObject(std::move(exported));
        connection->resume();
        connection->remoteObjectProxy().call("applyLaunchContextWithEncodedLaunchContext:", {Value("not a context")});
        m_world.runUntil([&] { return m_host->connectionCount() > before; });
        m_clients.push_back(connection);
        return connection;
    }

    struct Reply {
        std::shared_ptr<VLAUInitialState> state;
        int32_t status = -1;
        std::atomic<int> calls {0};
    };
    std::shared_ptr<VLAURegistration> registerUnit(Reply& reply, std::string uuid, const char* uid = "aufx.TnTs.gain")
    {
        auto registration = std::make_shared<VLAURegistration>(VLAUDescriptor::unitWithUid(uid), std::move(uuid));
        m_host->registerUnit(registration, 48000, 2, Value(Dictionary {}),
            [&reply](std::shared_ptr<VLAUInitialState> state, int32_t status) {
                reply.state = std::move(state);
                reply.status = status;
                ++reply.calls;
            });
        m_world.runUntil([&] { return reply.calls > 0; });
        return registration;
    }

    // A client of a registered processor, as the application's proxy unit is.
    std::shared_ptr<Connection> connectProcessor(const std::shared_ptr<VLAUInitialState>& state)
    {
        auto processor = m_host->processorForUUID(m_lastUuid);
        const size_t before = processor ? processor->connections().size() : 0;
        auto connection = Connection::withListenerEndpoint(state->endpoint);
        connection->setRemoteObjectInterface(FarunitHostProcessorXPCInterface());
        connection->setExportedInterface(FarunitWrapperUnitXPCInterface());
        connection->setExportedObject({});
        connection->resume();
        connection->remoteObjectProxy().call("activate", {});
        m_world.runUntil([&] { return processor && processor->connections().size() > before; });
        m_clients.push_back(connection);
        return connection;
    }

    RemoteTestSupport::Directory m_bootstrap;
    platform::defaults::testing::ScratchDirectory m_settings;
    platform::testing::World m_world;
    std::shared_ptr<platform::xpc::Listener> m_listener = platform::xpc::Listener::anonymous();
    std::shared_ptr<FarunitHost> m_host;
    std::vector<std::shared_ptr<Connection>> m_clients;
    std::mutex m_lock;
    std::vector<Ending> m_endings;  // Guarded by m_lock.
    std::string m_lastUuid;
};

using Exit = FarunitHost::Exit;

TEST_F(HostTest, OnlyAPeerOfThisUserIsServed)
{
    struct Row {
        const char* name;
        uint32_t uid;
        bool served;
    };
    const Row rows[] = {
        {"this user", ::geteuid(), true},
        {"another user", ::geteuid() + 1, false},
        {"the superuser, when the host is not its", 0, ::geteuid() == 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A listener of the test's own, whose accepted connections report the row's user before the host sees them.
        auto listener = platform::xpc::Listener::anonymous();
        listener->setDelegate([this, uid = row.uid](const std::shared_ptr<Connection>& connection) {
            connection->setPeerCredentialsForTesting({connection->processIdentifier(), uid});
            return m_host->acceptConnection(connection);
        });
        listener->resume();
        const size_t before = m_host->connectionCount();
        auto client = Connection::withListenerEndpoint(listener->endpoint());
        auto ended = std::make_shared<std::atomic<bool>>(false);
        client->setInvalidationHandler([ended] { *ended = true; });
        client->setRemoteObjectInterface(FarunitHostXPCInterface());
        client->setExportedInterface(FarunitClientXPCInterface());
        client->setExportedObject({});
        client->resume();
        // A launch context that changes nothing but, once served, proves the connection was taken.
        client->remoteObjectProxy().call("applyLaunchContextWithEncodedLaunchContext:", {Value("not a context")});
        m_world.runUntil([&] { return m_host->connectionCount() > before || ended->load(); });
        EXPECT_EQ(m_host->connectionCount() > before, row.served);
        EXPECT_EQ(ended->load(), !row.served) << "a refused peer's connection ends";
        client->invalidate();
        m_world.runUntil([&] { return m_host->connectionCount() == before; });
        listener->invalidate();
    }
}

TEST_F(HostTest, AHostNobodyConnectsToEndsAfterThirtySeconds)
{
    m_host->start({"FarunitHost"});
    m_world.advance(29900ms);
    EXPECT_TRUE(endings().empty());
    m_world.advance(200ms);
    const std::vector<Ending> expected {{Exit::Immediate, "No more XPC connections - terminating service"}};
    EXPECT_EQ(endings(), expected);
}

TEST_F(HostTest, AConnectionWithoutRegistrationsKeepsTheHostAndTheLastOneGoingEndsItAQuarterSecondLater)
{
    m_host->start({"FarunitHost"});
    m_world.advance(10s);
    auto client = connect();
    m_world.advance(65s);  // two checks find the connection; nothing is registered, so nothing is pruned
    EXPECT_TRUE(endings().empty());
    client->invalidate();
    m_world.runUntil([&] { return m_host->connectionCount() == 0; });
    m_world.advance(240ms);
    EXPECT_TRUE(endings().empty());
    m_world.advance(20ms);
    const std::vector<Ending> expected {{Exit::Immediate, "No more XPC connections - terminating service"}};
    EXPECT_EQ(endings(), expected);
}

TEST_F(HostTest, DeregisteringTheLastRegistrationEndsTheHostEvenWithClientsConnected)
{
    m_host->start({"FarunitHost"});
    auto client = connect();
    Reply first;
    auto registration = registerUnit(first, "one");
    ASSERT_EQ(first.status, 0);
    EXPECT_TRUE(m_host->wakeupsMonitorDisabled());
    m_host->deregister(registration);
    const std::vector<Ending> expected {{Exit::Immediate, "No more registrations - terminating service"}};
    EXPECT_EQ(endings(), expected);
    EXPECT_FALSE(m_host->wakeupsMonitorDisabled());
    EXPECT_FALSE(first.state == nullptr);
}

TEST_F(HostTest, APruningPassDropsAProcessorWhoseClientLeftAndEndsTheHostNormally)
{
    m_host->start({"FarunitHost"});
    auto client = connect();
    Reply reply;
    m_lastUuid = "pruned";
    registerUnit(reply, m_lastUuid);
    ASSERT_EQ(reply.status, 0);
    auto processorClient = connectProcessor(reply.state);
    auto processor = m_host->processorForUUID(m_lastUuid);
    processorClient->invalidate();
    m_world.runUntil([&] { return processor->connections().empty(); });
    m_world.advance(1900ms);
    EXPECT_TRUE(processor->isValid());
    // Past the pass, with room for the receive port's closing, which waits on the same clock.
    m_world.advance(3s);
    EXPECT_FALSE(processor->isValid());
    EXPECT_EQ(m_host->registrationCount(), 0u);
    const std::vector<Ending> expected {{Exit::Normal, "No active processor connections - terminating"}};
    EXPECT_EQ(endings(), expected);
}

TEST_F(HostTest, AProcessorStillWaitingForItsFirstClientIsNotPruned)
{
    m_host->start({"FarunitHost"});
    auto client = connect();
    Reply reply;
    m_lastUuid = "waiting";
    registerUnit(reply, m_lastUuid);
    ASSERT_EQ(reply.status, 0);
    auto processor = m_host->processorForUUID(m_lastUuid);
    // The host's check at 30 s finds a registration and asks for a pruning pass; the processor is in its window.
    m_host->schedulePruning();
    m_world.advance(2100ms);
    EXPECT_TRUE(processor->isValid());
    EXPECT_EQ(m_host->registrationCount(), 1u);
    EXPECT_TRUE(endings().empty());
}

TEST_F(HostTest, RegisteringAHostedInstanceAgainAnswersItsStateAndAStaleOneIsReplaced)
{
    m_host->start({"FarunitHost"});
    auto client = connect();
    Reply first;
    registerUnit(first, "again");
    auto processor = m_host->processorForUUID("again");
    Reply second;
    registerUnit(second, "again");
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.state, first.state);
    EXPECT_EQ(m_host->processorForUUID("again"), processor);
    EXPECT_EQ(m_host->registrationCount(), 1u);

    // An earlier processor that is no longer valid is removed, without ending the host, and a new one made.
    processor->invalidate();
    Reply third;
    registerUnit(third, "again");
    EXPECT_EQ(third.status, 0);
    EXPECT_NE(third.state, first.state);
    EXPECT_NE(m_host->processorForUUID("again"), processor);
    EXPECT_EQ(m_host->registrationCount(), 1u);
    EXPECT_TRUE(endings().empty());
    EXPECT_TRUE(m_host->wakeupsMonitorDisabled());
}

TEST_F(HostTest, ARegistrationAskingForMoreChannelsThanAHostedUnitTakesIsRefusedAndLeavesTheEarlierOne)
{
    m_host->start({"FarunitHost"});
    auto client = connect();
    Reply earlier;
    registerUnit(earlier, "kept");
    ASSERT_EQ(earlier.status, 0);
    auto processor = m_host->processorForUUID("kept");
    // Over the connection, as a client's count arrives: 64 bits wide, whatever the client meant.
    const struct {
        const char* name;
        const char* uuid;
        int64_t channels;
        int64_t status;
    } rows[] = {
        {"the most a hosted unit takes", "widest", kVLAUMaximumHostedChannels, 0},
        {"one more", "too-wide", kVLAUMaximumHostedChannels + 1, 6007},
        {"hundreds of millions", "far-too-wide", 400'000'000, 6007},
        {"past 32 bits, two once truncated", "wrapped", (int64_t(1) << 32) + 2, 6007},
        {"an instance already hosted", "kept", 1'000'000, 6007},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        VLAURegistration registration(VLAUDescriptor::unitWithUid("aufx.TnTs.gain"), row.uuid);
        std::atomic<int64_t> status {-1};
        client->remoteObjectProxy().call("registerWithRegistration:rate:channels:settings:completion:",
            {VLAUCodedObject(registration.encodeWithCoder()), Value(48000.0), Value(row.channels), Value(Dictionary {})},
            [&status](Arguments arguments) { status = platform::xpc::valueAt(arguments, 1).integerValue().value_or(-2); });
        m_world.runUntil([&] { return status != -1; });
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(m_host->processorForUUID(row.uuid) != nullptr, row.status == 0 || std::string(row.uuid) == "kept");
    }
    EXPECT_EQ(m_host->processorForUUID("kept"), processor);
    EXPECT_TRUE(processor->isValid());
    EXPECT_EQ(m_host->registrationCount(), 2u);
}

TEST_F(HostTest, ALaunchContextOverTheConnectionIsTakenOnlyWhenItDecodesAndDiffers)
{
    m_host->start({"FarunitHost"});
    EXPECT_EQ(m_host->launchContext(), std::nullopt);
    auto context = VLAUHostLaunchContext::make("/nonexistent/Tonara.app", std::string("Tonara"), 1, std::string("Vendor"),
        false, false, false);
    m_host->applyLaunchContext(context.encodedValue().value());
    EXPECT_EQ(m_host->launchContext(), context);
    m_host->applyLaunchContext("%%% not base64");
    EXPECT_EQ(m_host->launchContext(), context) << "one that does not decode changes nothing";
}

TEST_F(HostTest, StartUpTakesOnTheClientsDefaultsNameAndThemeSuiteAndKeepsTheHostInTheBackground)
{
    ZLLogCapture log;
    const auto client = clientBundle("Client", "com.example.client");
    m_host->start(argumentsFor(VLAUHostLaunchContext::make(client, std::nullopt, 1, std::string("Vendor"), true, false, false)));

    // Every reader of the standard defaults, a unit's code included, reads and writes the client's domain.
    auto clientDefaults = platform::defaults::UserDefaults::suite("com.example.client");
    EXPECT_EQ(platform::defaults::standardUserDefaults(), clientDefaults);
    EXPECT_EQ(MWAppThemeCenter::sharedCenter().userDefaults(),
        platform::defaults::UserDefaults::suite("com.example.client.FarunitHost"));
    EXPECT_EQ(platform::appkit::Application::shared().localizedName(), std::optional<std::string>("Client (FarunitHost)"));
    EXPECT_EQ(clientDefaults->objectForKey("NSOpenGLContextSuppressThreadAssertions"), std::optional<Value>(Value(true)));
    EXPECT_EQ(clientDefaults->objectForKey("NSViewWantsBestResolutionOpenGLSurfaceDefault"),
        std::optional<Value>(Value(false)));

    EXPECT_EQ(platform::appkit::Application::shared().activationPolicy(), platform::appkit::ActivationPolicy::Prohibited);
    EXPECT_TRUE(MWAppThemeCenter::accentAppliesToSystemControls());
    const auto connection = platform::appkit::mainConnectionID();
    EXPECT_EQ(platform::appkit::connectionProperty(connection, "SetsCursorInBackground"), std::optional<Value>(Value(true)));
    uint32_t guard = 0;
    ASSERT_EQ(platform::mach::taskGetExcGuardBehavior(&guard), platform::mach::KERN_SUCCESS);
    EXPECT_EQ(guard, 0x53u);
    EXPECT_TRUE(log.contains("Mach port guard behavior 0x93 -> 0x53 (0)"));

    // An event's button follows its type alone, whatever button it carries.
    auto other = platform::appkit::Event::mouseEvent(platform::appkit::EventType::OtherMouseDown, {}, 0, 0, 0, 1, 0);
    other.button = 5;
    EXPECT_EQ(other.buttonNumber(), 2);
    auto left = platform::appkit::Event::mouseEvent(platform::appkit::EventType::LeftMouseDown, {}, 0, 0, 0, 1, 0);
    left.button = 1;
    EXPECT_EQ(left.buttonNumber(), 0);

    // A later client over the connection: the standard defaults follow it.
    const auto later = clientBundle("Later", "com.example.later");
    m_host->applyLaunchContext(
        VLAUHostLaunchContext::make(later, std::string("Later"), 1, std::nullopt, true, false, false).encodedValue().value());
    EXPECT_EQ(platform::defaults::standardUserDefaults(), platform::defaults::UserDefaults::suite("com.example.later"));
    EXPECT_EQ(platform::appkit::Application::shared().localizedName(), std::optional<std::string>("Later (FarunitHost)"));
}

TEST_F(HostTest, ABundleIdentifierThatNamesNoSuiteLeavesTheStandardDefaultsTheHosts)
{
    const auto own = platform::defaults::standardUserDefaults();
    const auto client = clientBundle("Odd", "com.example/../../escape");
    m_host->start(argumentsFor(VLAUHostLaunchContext::make(client, std::nullopt, 1, std::nullopt, false, false, false)));
    EXPECT_EQ(platform::defaults::standardUserDefaults(), own);
    EXPECT_EQ(MWAppThemeCenter::sharedCenter().userDefaults(), own);
    EXPECT_EQ(platform::appkit::Application::shared().localizedName(), std::optional<std::string>("Odd (FarunitHost)"));
}

TEST_F(HostTest, TheGuardBehaviourIsChangedOnlyWhenPortViolationsAreFatal)
{
    struct Row {
        const char* name;
        std::optional<uint32_t> before;   // nothing: the read fails
        uint32_t after;
        const char* line;
    };
    const Row rows[] = {
        {"fatal", 0x93u, 0x53u, "Mach port guard behavior 0x93 -> 0x53 (0)"},
        {"not fatal", 0x13u, 0x13u, "Mach port guard behavior 0x13 is not fatal"},
        {"unreadable", std::nullopt, platform::mach::kTaskExcGuardBehaviorInitial, "task_get_exc_guard_behavior failed: 4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.before) {
            platform::mach::resetTaskExcGuardBehaviorForTesting();
            ASSERT_EQ(platform::mach::taskSetExcGuardBehavior(*row.before), platform::mach::KERN_SUCCESS);
        } else {
            platform::mach::resetTaskExcGuardBehaviorForTesting(platform::mach::KERN_INVALID_ARGUMENT);
        }
        EXPECT_EQ(FarunitHostAdjustGuardBehaviour(), row.line);
        platform::mach::resetTaskExcGuardBehaviorForTesting();
        if (row.before) {
            ASSERT_EQ(platform::mach::taskSetExcGuardBehavior(*row.before), platform::mach::KERN_SUCCESS);
            FarunitHostAdjustGuardBehaviour();
        }
        uint32_t now = 0;
        ASSERT_EQ(platform::mach::taskGetExcGuardBehavior(&now), platform::mach::KERN_SUCCESS);
        EXPECT_EQ(now, row.after);
    }
}

TEST_F(HostTest, TheClientsAccentAndStoredThemeReachTheThemeCentre)
{
    const auto client = clientBundle("Themed", "com.example.themed");
    m_host->start(argumentsFor(VLAUHostLaunchContext::make(client, std::nullopt, 1, std::nullopt, false, false, false)));
    auto connection = connect();
    // The client keeps its theme in its own domain; the host's theme centre keeps its own suite beside it.
    ASSERT_TRUE(platform::defaults::UserDefaults::suite("com.example.themed")
                    ->setObject(MWAppThemeStorageKey, Value(int32_t(2))).ok());
    const platform::graphics::Color accent {0.25, 0.5, 0.75, 1};
    connection->remoteObjectProxy().call("hostAppThemeChangedWithAccentColor:",
        {VLAUCodedObject(VLAUAccentColorArchive(accent))});
    auto& themes = MWAppThemeCenter::sharedCenter();
    m_world.runUntil([&] { return themes.darkModeAccent().has_value(); });
    EXPECT_EQ(themes.lightModeAccent(), std::optional(accent));
    EXPECT_EQ(themes.darkModeAccent(), std::optional(accent));
    EXPECT_EQ(themes.currentTheme(), 2);
    EXPECT_EQ(platform::defaults::UserDefaults::suite("com.example.themed.FarunitHost")->objectForKey(MWAppThemeStorageKey),
        std::optional<Value>(Value(int32_t(2))));

    // A colour that does not decode changes nothing; a text under the theme key is no theme.
    themes.setDarkModeAccent(std::nullopt);
    ASSERT_TRUE(platform::defaults::UserDefaults::suite("com.example.themed")->setObject(MWAppThemeStorageKey, Value("3")).ok());
    connection->remoteObjectProxy().call("hostAppThemeChangedWithAccentColor:", {Value("not a colour")});
    m_host->hostAppThemeChanged(platform::graphics::Color::white());
    m_world.runUntil([&] { return themes.darkModeAccent().has_value(); });
    EXPECT_EQ(themes.darkModeAccent(), std::optional(platform::graphics::Color::white()));
    EXPECT_EQ(themes.currentTheme(), 2);
}

TEST_F(HostTest, ABlockedMainThreadAsksEveryClientForASampleOnceASecondAfterFiveSeconds)
{
    // The watchdog's "main thread" is a queue the test holds, so the clock can move while it is blocked.
    auto blocked = platform::dispatch::Queue::createSerial("com.velmora.tests.watchdog");
    platform::dispatch::Semaphore release;
    blocked->async([&] { release.wait(); });
    m_host->setWatchdogQueue(blocked);
    m_host->start(argumentsFor(
        VLAUHostLaunchContext::make("/nonexistent/Client.app", std::nullopt, 1, std::nullopt, false, true, false)));
    std::atomic<int> samples {0};
    std::atomic<int64_t> samplePid {0};
    connect({{"runDebugSamplerWithPid:", [&](Arguments arguments, platform::xpc::ReplyHandler) {
        samplePid = platform::xpc::valueAt(arguments, 0).integerValue().value_or(0);
        ++samples;
    }}});
    connect();   // a client without the optional message is skipped

    m_world.advance(5500ms);
    EXPECT_EQ(samples, 0) << "five seconds without an answer is not yet a hang";
    m_world.advance(2000ms);
    m_world.runUntil([&] { return samples >= 2; });
    EXPECT_EQ(samplePid, ::getpid());
    release.signal();
    m_world.advance(4s);
    EXPECT_EQ(samples, 2) << "one request a second while blocked, none once it answers again";

    m_host->stopMainThreadWatchdog();
    m_world.advance(1s);
    m_host->joinMainThreadWatchdog();
}

TEST(HostIdentityTest, TheDisplayNameFollowsTheGroupingAndTheHint)
{
    VLAUUseBuiltInUnitsForTests();
    struct Row {
        const char* name;
        std::optional<std::string> hint;
        VLAUHostGroupingMode mode;
        bool daemon;
        FarunitHostDisplayNames names;
        std::string displayName;
    };
    const std::string unitName = VLAUDescriptor::unitWithUid("aufx.TnTs.gain")->name();
    const Row rows[] = {
        {"not started by the daemon", std::string("Vendor"), 1, false, {"", ""}, "Tonara (FarunitHost)"},
        {"a unit's uid", std::string("aufx.TnTs.gain"), 0, true, {unitName, "aufx.TnTs.gain"},
            "Tonara (FarunitHost) [" + unitName + "]"},
        {"a uid no unit has", std::string("aufx.None.none"), 0, true, {"", "aufx.None.none"}, "Tonara (FarunitHost)"},
        {"per unit without a hint", std::nullopt, 0, true, {"", "<nil>"}, "Tonara (FarunitHost)"},
        {"a vendor, trimmed", std::string("  Velmora \n"), 1, true, {"Velmora", "Velmora"},
            "Tonara (FarunitHost) [Velmora]"},
        {"a vendor of blanks", std::string("   "), 1, true, {"", "<nil>"}, "Tonara (FarunitHost)"},
        {"the shared host shows no architecture", std::string("arm64"), 2, true, {"", "arm64"}, "Tonara (FarunitHost)"},
        {"the shared host without a hint", std::nullopt, 2, true, {"", "<nil>"}, "Tonara (FarunitHost)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto names = FarunitHostDisplayNamesFor(row.hint, row.mode, row.daemon);
        EXPECT_EQ(names, row.names);
        EXPECT_EQ(FarunitHostDisplayName("Tonara", names), row.displayName);
    }
}

TEST(HostIdentityTest, GuardBitsProcessNamesAndButtonsFollowTheirRules)
{
    struct Guard {
        uint32_t old;
        uint32_t behaviour;
        const char* message;
    };
    const Guard guards[] = {
        {0x93, 0x53, "Mach port guard behavior 0x93 -> 0x53 (0)"},
        {0x80, 0x50, "Mach port guard behavior 0x80 -> 0x50 (0)"},
        {0x1F3, 0x153, "Mach port guard behavior 0x1f3 -> 0x153 (0)"},
        {0x13, 0x13, "Mach port guard behavior 0x13 is not fatal"},
        {0, 0, "Mach port guard behavior 0x0 is not fatal"},
    };
    for (const Guard& row : guards) {
        SCOPED_TRACE(row.message);
        const auto change = FarunitHostGuardBehaviour(row.old, 0);
        EXPECT_EQ(change.behaviour, row.behaviour);
        EXPECT_EQ(change.message, row.message);
    }
    EXPECT_EQ(FarunitHostProcessName("FarunitHost"), "FarunitHostXPCAUv3");
    EXPECT_EQ(FarunitHostProcessName("FarunitHostXPCAUv3"), "FarunitHostXPCAUv3");
    EXPECT_EQ(FarunitHostProcessName("XPCAUv3 first"), "XPCAUv3 first");

    const std::pair<int, int> buttons[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {7, 1}, {25, 2}, {26, 2}, {27, 2}, {6, 0}, {10, 0}};
    for (const auto& [type, button] : buttons) {
        SCOPED_TRACE(type);
        EXPECT_EQ(FarunitHostButtonNumber(type), button);
    }
}

TEST(HostIdentityTest, TheHostWaitsForADebuggerOnlyWhileNoneIsAttached)
{
    struct Row {
        const char* name;
        std::vector<std::optional<bool>> reads;
        int pauses;
    };
    const Row rows[] = {
        {"already attached: no wait", {true}, 0},
        {"attached at the third check after the first", {false, false, false, true}, 3},
        {"an unreadable record counts as not traced", {std::nullopt, std::nullopt, true}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        size_t next = 0;
        int pauses = 0;
        FarunitHostWaitForDebugger([&] { return row.reads.at(std::min(next++, row.reads.size() - 1)); },
            [&](std::chrono::milliseconds delay) {
                EXPECT_EQ(delay, 100ms);
                ++pauses;
            },
            42);
        EXPECT_EQ(pauses, row.pauses);
    }
    EXPECT_EQ(FarunitHostIsTraced(), std::optional<bool>(false)) << "no debugger runs these tests";
}

} // namespace
