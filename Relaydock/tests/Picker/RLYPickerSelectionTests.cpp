// RLYPickerSelectionTests: selecting receivers over the simulated picker: success, an already ticked row, the
// agent's alert once and twice, the password prompt with its pushed and capped deadline, an associated device, a
// name or an identity that does not match, the bounded untick of every row, and cancellation of the wait.
#include "PickerTestWorld.h"

#include "AVRoutePickerRemoteViewControllerProtocol.h"
#include "RLYAccessibility.h"
#include "platform/AppKit/WindowAccessibility.h"
#include "platform/Concurrency/Cancellation.h"

using namespace picker_test;
using platform::concurrency::Async;
using platform::concurrency::runDetached;
using platform::concurrency::Task;
using platform::routing::AirPlayUIAgent;
using platform::routing::OutputDeviceDescription;
using platform::routing::ScriptedReceiverBehaviour;
using platform::routing::ScriptedReceivers;
using Code = RLYDeviceConnectionError::Code;
using Kind = ScriptedReceiverBehaviour::Kind;

namespace {

// The UID of a group's device, and an output device of the group that is not the receiver.
std::string groupUID(int index)
{
    return std::string(RLYDeviceUIDPrefix) + "GROUP-" + std::to_string(index);
}

OutputDeviceDescription groupDevice(const std::string& name, int index)
{
    platform::network::TXTDictionary txt;
    auto put = [&](const std::string& key, const std::string& value) { txt[key].assign(value.begin(), value.end()); };
    put("gid", "G");
    put("tsid", "GROUP-" + std::to_string(index));
    put("deviceid", macOf(9));
    return {.name = name, .airPlayProperties = platform::routing::airPlayPropertiesWithTXTRecord(platform::network::dataFromTXTRecordDictionary(txt).value()),
        .ID = macOf(9)};
}

class PickerSelectionTest : public PickerTest {
protected:
    // A window that lists the receiver, and its device.
    std::shared_ptr<HDXDevice> listed(const std::string& name, int index)
    {
        announce(name, index);
        if (!m_window)
            m_window = window();
        world().runUntilIdle();
        return networkDevice(name, index);
    }
    Task<std::shared_ptr<AVOutputDeviceProtocol>> select(std::shared_ptr<HDXDevice> device)
    {
        return runDetached([](std::shared_ptr<RLYPickerWindow> w, std::shared_ptr<HDXDevice> d) { return w->selectDevice(std::move(d)); },
            m_window, std::move(device));
    }
    std::vector<std::string> routedNames() const
    {
        std::vector<std::string> names;
        for (const auto& output : context->outputDevices())
            names.push_back(output->name());
        return names;
    }
    std::shared_ptr<RLYPickerWindow> m_window;
};

TEST_F(PickerSelectionTest, ListsTheReceiversAndSelectsOne)
{
    auto kitchen = listed("Kitchen", 1);
    auto names = runDetached([](std::shared_ptr<RLYPickerWindow> w) { return w->devicesAvailableInPicker(); }, m_window);
    ASSERT_TRUE(finish(names));
    EXPECT_EQ(names.result(), std::vector<std::string> {"Kitchen"});

    auto selected = select(kitchen);
    ASSERT_TRUE(finish(selected));
    auto routed = selected.result();
    ASSERT_NE(routed, nullptr);
    EXPECT_EQ(routed->name(), "Kitchen");
    EXPECT_EQ(routedNames(), std::vector<std::string> {"Kitchen"});
    EXPECT_FALSE(m_window->connectionInProgress());
    EXPECT_TRUE(m_window->browsing());   // the selection leaves discovery as it was

    auto untick = runDetached([](std::shared_ptr<RLYPickerWindow> w, std::shared_ptr<HDXDevice> d) { return w->deselectDevice(std::move(d)); },
        m_window, kitchen);
    ASSERT_TRUE(finish(untick));
    EXPECT_NO_THROW(untick.result());
    EXPECT_TRUE(routedNames().empty());
}

TEST_F(PickerSelectionTest, BrowsingRequestsWhileConnectingLeaveDiscoveryAlone)
{
    ScriptedReceivers::shared().set("Study", {.kind = Kind::ignore});
    auto study = listed("Study", 3);
    auto picker = m_window->contentViewController()->systemController();
    const int starts = picker->discoveryStarts(), stops = picker->discoveryStops();
    auto selected = select(study);
    ASSERT_TRUE(world().advanceUntil([&] { return m_window->connectionInProgress(); }, 1s));
    m_window->stopBrowing();
    m_window->startBrowing();
    m_window->stopBrowing();
    EXPECT_TRUE(m_window->browsing());
    EXPECT_FALSE(m_window->wantsBrowsing());
    EXPECT_EQ(picker->discoveryStops(), stops);
    ASSERT_TRUE(finish(selected));
    EXPECT_EQ(connectionErrorOf(selected), Code::timeoutWaitingForDevice);
    EXPECT_FALSE(m_window->connectionInProgress());
    EXPECT_TRUE(m_window->browsing()) << "the selection neither started nor stopped discovery";
    EXPECT_EQ(picker->discoveryStarts(), starts);
    EXPECT_EQ(picker->discoveryStops(), stops);
}

TEST_F(PickerSelectionTest, EmptyBeforeAnyReceiverIsFound)
{
    m_window = window();
    auto names = runDetached([](std::shared_ptr<RLYPickerWindow> w) { return w->devicesAvailableInPicker(); }, m_window);
    ASSERT_TRUE(finish(names));
    EXPECT_TRUE(names.result().empty());
    EXPECT_TRUE(m_window->browsing());
}

TEST_F(PickerSelectionTest, AnAlreadyTickedRowTimesOutAfterFiveSeconds)
{
    auto kitchen = listed("Kitchen", 1);
    auto first = select(kitchen);
    ASSERT_TRUE(finish(first));
    ASSERT_NE(first.result(), nullptr);

    const auto start = world().now();
    auto again = select(kitchen);
    ASSERT_TRUE(finish(again));
    EXPECT_EQ(timedOutOperation(again), "selectDevice(device:)");
    EXPECT_GE(world().now() - start, 5s);
    EXPECT_LT(world().now() - start, 6s);
    EXPECT_FALSE(m_window->connectionInProgress());
}

TEST_F(PickerSelectionTest, TheAgentsAnswersEndTheWait)
{
    struct Row {
        const char* name;
        std::function<ScriptedReceiverBehaviour(const std::string& name, int index)> behaviour;
        std::optional<Code> error;     // none: success
        int alertsDismissed;
        bool grouped = false;          // the device is the group the receiver reports
    };
    const Row rows[] = {
        {"refused twice", [](auto&, int) { return ScriptedReceiverBehaviour {.kind = Kind::refuse}; }, Code::connectionRejectectedMessage, 2},
        {"a receiver that never answers", [](auto&, int) { return ScriptedReceiverBehaviour {.kind = Kind::ignore}; },
            Code::timeoutWaitingForDevice, 0},
        {"an associated device",
            [](auto&, int) { return ScriptedReceiverBehaviour {.kind = Kind::associate, .associatedAudioDeviceID = "Associated-UID"}; },
            std::nullopt, 0},
        {"a name the device does not go by",
            [](auto&, int index) {
                return ScriptedReceiverBehaviour {.device = OutputDeviceDescription {.name = "Den", .ID = macOf(index)}};
            },
            Code::deviceNotFoundInContext, 0},
        // Confirmed as the group's device, but neither its UID nor its MAC is the receiver's.
        {"a receiver of another identity",
            [](const std::string& name, int index) { return ScriptedReceiverBehaviour {.device = groupDevice(name, index)}; },
            Code::deviceWithMatchingFeaturesNotFoundInContext, 0, true},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "Receiver " + std::to_string(++index);
        ScriptedReceivers::shared().set(name, row.behaviour(name, index));
        listed(name, index);
        auto device = row.grouped ? networkDevice(name, index, groupUID(index)) : networkDevice(name, index);
        platform::system::clearAccessibilityCalls();
        auto selected = select(device);
        ASSERT_TRUE(finish(selected));
        EXPECT_EQ(connectionErrorOf(selected), row.error);
        if (!row.error) {
            EXPECT_NO_THROW(selected.result());
            EXPECT_EQ(context->associatedAudioDeviceID(), "Associated-UID");
        }
        int presses = 0;
        for (const auto& call : platform::system::accessibilityCalls())
            presses += call.element == "agent OK" && call.attribute == "AXPress";
        EXPECT_EQ(presses, row.alertsDismissed);
        EXPECT_FALSE(AirPlayUIAgent::shared().message().has_value());
        EXPECT_FALSE(m_window->connectionInProgress());
        context->systemContext()->setAssociatedAudioDeviceID(std::nullopt);
        context->systemContext()->setOutputDevices({});
    }
}

TEST_F(PickerSelectionTest, APasswordPromptPushesTheDeadlineUntilAnswered)
{
    ScriptedReceivers::shared().set("Study", {.kind = Kind::password, .password = "1234"});
    struct Row {
        const char* name;
        std::optional<std::string> answer;   // none: cancelled
        std::optional<Code> error;
    };
    const Row rows[] = {
        {"answered rightly", "1234", std::nullopt},
        {"cancelled", std::nullopt, Code::passwordRequired},
    };
    auto study = listed("Study", 3);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto selected = select(study);
        // A prompt that stays up for a minute outlasts the 20 s deadline.
        ASSERT_TRUE(world().advanceUntil([] { return AirPlayUIAgent::shared().message().has_value(); }, 5s));
        world().advance(60s);
        EXPECT_FALSE(selected.isFinished());
        ASSERT_TRUE(AirPlayUIAgent::shared().answerPrompt(row.answer));
        ASSERT_TRUE(finish(selected));
        EXPECT_EQ(connectionErrorOf(selected), row.error);
        if (!row.error) {
            EXPECT_EQ(selected.result()->name(), "Study");
        }
        auto untick = runDetached([](std::shared_ptr<RLYPickerWindow> w) { return w->deselectAllDevices(); }, m_window);
        ASSERT_TRUE(finish(untick));
    }
}

TEST_F(PickerSelectionTest, APromptThatNeverGoesEndsAtTheCap)
{
    ScriptedReceivers::shared().set("Study", {.kind = Kind::password, .password = "1234"});
    auto study = listed("Study", 3);
    const auto start = world().now();
    auto selected = select(study);
    ASSERT_TRUE(finish(selected, 600s));
    EXPECT_EQ(connectionErrorOf(selected), Code::passwordRequired);
    const auto took = world().now() - start;
    EXPECT_GE(took, std::chrono::seconds(static_cast<int>(RLYDeviceConfirmationCap)));
    EXPECT_LT(took, std::chrono::seconds(static_cast<int>(RLYDeviceConfirmationCap) + 15));
}

TEST_F(PickerSelectionTest, TheConfirmationWaitEndsWhenCancelled)
{
    ScriptedReceivers::shared().set("Study", {.kind = Kind::ignore});
    auto study = listed("Study", 3);
    auto waiting = runDetached([](std::shared_ptr<HDXDevice> d, std::shared_ptr<AVOutputContextProtocol> c) {
        return waitForDeviceConnection(std::move(d), std::move(c));
    }, study, context);
    world().advance(3s);
    EXPECT_FALSE(waiting.isFinished());
    waiting.cancel();
    ASSERT_TRUE(finish(waiting, 1s));
    EXPECT_THROW(waiting.result(), platform::concurrency::CancellationError);
}

TEST_F(PickerSelectionTest, UntickingEverythingIsBoundedWhenTheContextKeepsADevice)
{
    listed("Kitchen", 1);
    // A device no row stands for.
    context->systemContext()->setOutputDevices(
        {std::make_shared<platform::routing::OutputDevice>(OutputDeviceDescription {.name = "Built-in", .ID = "local"})});
    const auto start = world().now();
    auto untick = runDetached([](std::shared_ptr<RLYPickerWindow> w) { return w->deselectAllDevices(); }, m_window);
    ASSERT_TRUE(finish(untick, 60s));
    EXPECT_EQ(timedOutOperation(untick), "deselectAllDevices()");
    EXPECT_GE(world().now() - start, 4s);
    EXPECT_LT(world().now() - start, 6s);
}

TEST_F(PickerSelectionTest, TheNextCandidateOfTheRowIsTriedWhenTheFirstDoesNotMatch)
{
    // The first box connects a receiver of another identity; a second box of the same row connects the right one.
    ScriptedReceivers::shared().set("Kitchen", {.device = groupDevice("Kitchen", 1)});
    listed("Kitchen", 1);
    auto kitchen = networkDevice("Kitchen", 1, groupUID(1));
    auto tree = platform::appkit::WindowAccessibility::shared().tree();
    std::optional<platform::system::AccessibilityTree::Node> cell;
    for (platform::system::AccessibilityTree::Node node = 0; tree->contains(node); ++node) {
        if (tree->name(node) == "cell Kitchen")
            cell = node;
    }
    ASSERT_TRUE(cell);
    auto second = tree->addChild(*cell, "second box", {{"AXRole", platform::foundation::Value("AXCheckBox")}, {"AXValue", platform::foundation::Value(0)}});
    auto systemContext = context->systemContext();
    tree->setPressReaction(second, [systemContext, second](platform::system::AccessibilityTree& t) {
        t.setAttribute(second, "AXValue", platform::foundation::Value(1));
        auto devices = systemContext->outputDevices();
        devices.push_back(std::make_shared<platform::routing::OutputDevice>(OutputDeviceDescription {.name = "Kitchen", .ID = macOf(1)}));
        systemContext->setOutputDevices(devices);
    });

    auto selected = select(kitchen);
    ASSERT_TRUE(finish(selected));
    auto routed = selected.result();
    ASSERT_NE(routed, nullptr);
    EXPECT_EQ(routed->ID(), macOf(1));
}

} // namespace
