// StatusItemTesting: a world with one or two screens and the expanded-interface facility on or off, and presses
// on a status item's button as the user makes them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/StatusItemExpandedInterface.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/WindowServerScene.h"

#include "StatusButtonMenuTracking.h"
#include "StatusItemInteraction.h"

namespace status_item_testing {

// Screens side by side, 1440 × 900 each; the status items end at 1180 on the first.
inline std::shared_ptr<const platform::system::WindowServerScene> scene(int screens, std::string windows = "[]")
{
    std::string list;
    for (int i = 0; i < screens; ++i)
        list += std::string(i ? "," : "") + "{\"frame\": [" + std::to_string(i * 1440) + ", 0, 1440, 900], \"visibleFrame\": ["
            + std::to_string(i * 1440) + ", 0, 1440, 876]}";
    auto read = platform::system::WindowServerScene::read(
        "{\"screens\": [" + list + "], \"statusBarThickness\": 24, \"statusItemsRightEdge\": 1180, \"windows\": " + windows + "}");
    return std::make_shared<platform::system::WindowServerScene>(read.value());
}

struct StatusItemWorld {
    explicit StatusItemWorld(bool apiPresent, int screens = 1, std::string windows = "[]")
    {
        platform::system::OperatingSystemVersion::setCurrent(
            apiPresent ? platform::system::OperatingSystemVersion {27, 0, 0} : platform::system::OperatingSystemVersion {15, 0, 0});
        platform::appkit::StatusItemExpandedInterface::setPresent(apiPresent);
        platform::appkit::Screen::setScene(scene(screens, std::move(windows)));
        StatusButtonMenuTracking::reset();
        platform::appkit::Pointer::moveTo(CGPointMake(700, 400));
        platform::appkit::Pointer::setModifierFlags(0);
    }
    ~StatusItemWorld()
    {
        world.runUntilIdle();
        platform::appkit::StatusItemExpandedInterface::setPresent(false);
        platform::appkit::StatusItemExpandedInterface::setRequestMissing(false);
        platform::appkit::StatusItemExpandedInterface::setCancelMissing(false);
        platform::system::OperatingSystemVersion::setCurrent(std::nullopt);
        platform::appkit::Screen::setScene(nullptr);
        StatusButtonMenuTracking::reset();
    }

    // Items keep their places in the standard defaults: a settings folder of the test's own, so that tests running
    // beside each other never move one another's items.
    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
};

enum class Press { Left, Right, ControlLeft, CommandLeft, Other, Drag, NoEvent };

inline const char* name(Press press)
{
    switch (press) {
    case Press::Left: return "left";
    case Press::Right: return "right";
    case Press::ControlLeft: return "Control-left";
    case Press::CommandLeft: return "Command-left";
    case Press::Other: return "other button";
    case Press::Drag: return "drag";
    case Press::NoEvent: return "no event";
    }
    return "?";
}

// Down and up through the button, as the window delivers them; the other
// button and a drag reach the interaction as the action the platform sends.
inline void press(StatusItemInteraction& interaction, Press press)
{
    using namespace platform::appkit;
    auto button = interaction.statusItem()->button();
    const uint32_t number = button->window() ? button->window()->windowNumber() : 0;
    auto deliver = [&](EventType type, EventModifierFlags flags, const std::function<void(const Event&)>& to) {
        const Event event = Event::mouseEvent(type, CGPointMake(5, 5), flags, 0, number, 1, 1);
        Application::shared().runWithCurrentEvent(event, [&] { to(event); });
    };
    auto down = [&](const Event& event) { button->mouseDown(event); };
    auto up = [&](const Event& event) { button->mouseUp(event); };
    auto action = [&](const Event&) { interaction.handleButtonAction(); };
    switch (press) {
    case Press::Left:
        deliver(EventType::LeftMouseDown, 0, down);
        deliver(EventType::LeftMouseUp, 0, up);
        break;
    case Press::Right:
        deliver(EventType::RightMouseDown, 0, [&](const Event& event) { button->rightMouseDown(event); });
        deliver(EventType::RightMouseUp, 0, [&](const Event& event) { button->rightMouseUp(event); });
        break;
    case Press::ControlLeft:
        deliver(EventType::LeftMouseDown, kEventModifierFlagControl, down);
        deliver(EventType::LeftMouseUp, kEventModifierFlagControl, up);
        break;
    case Press::CommandLeft:
        deliver(EventType::LeftMouseDown, kEventModifierFlagCommand, down);
        deliver(EventType::LeftMouseUp, kEventModifierFlagCommand, up);
        break;
    case Press::Other:
        deliver(EventType::OtherMouseDown, 0, action);
        break;
    case Press::Drag:
        deliver(EventType::LeftMouseDragged, 0, action);
        break;
    case Press::NoEvent:
        button->performClick();
        break;
    }
}

} // namespace status_item_testing
