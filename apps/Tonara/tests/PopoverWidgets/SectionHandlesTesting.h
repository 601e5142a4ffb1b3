// SectionHandlesTesting: the main popover shown on a 1440 × 900 screen with a section stack for its body (a system
// section, the handle below it, an applications section), its model made with both handles active.
#pragma once

#include <array>

#include <memory>
#include <vector>

#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/HapticFeedback.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "AppActivity.h"
#include "TNQXSectionResizing.h"
#include "ModifierFlagMonitor.h"
#include "PopoverWidgetsTesting.h"
#include "QXDrawView.h"
#include "QXMarkupColor.h"
#include "QXMarkupPainter.h"
#include "QXModelBase.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverState.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXSectionResizeHandleView.h"
#include "TNQXSectionStackLayoutView.h"

namespace popoverwidgets {

inline constexpr uint32_t kSystemHex = 0x2E6FD8;
inline constexpr uint32_t kApplicationsHex = 0x3C8D5A;
inline constexpr uint32_t kHandleHex = 0x202024;

inline MarkupDictionary sectionMarkup(const char* name, uint32_t hex, double height, double smallest)
{
    return MarkupDictionary {
        {"nsClass", Value(QXClass("QXDrawView"))},
        {"qxViewName", Value(name)},
        {"qxFlex", Value(MarkupDictionary {{"sizey", markupCGFloat(height)}, {"miny", markupCGFloat(smallest)}})},
        {"qxBackPainter", Value(QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(hex)).info())},
    };
}

inline MarkupDictionary stackMarkup()
{
    const MarkupDictionary handle {
        {"nsClass", Value(QXClass("TNQXSectionResizeHandleView"))},
        {"qxViewName", Value("handle")},
        {"qxSectionResizePair", Value(0)},
        {"qxFlex", Value(MarkupDictionary {{"sizey", markupCGFloat(10)}})},
        {"qxBackPainter", Value(QXMarkupPainter::plain().fillColor(QXMarkupColor::hex(kHandleHex)).info())},
    };
    return MarkupDictionary {
        {"nsClass", Value(QXClass("TNQXSectionStackLayoutView"))},
        {"qxViewName", Value("stack")},
        {"qxChildren", Value(platform::foundation::Array {Value(sectionMarkup("system", kSystemHex, 120, 60)), Value(handle),
                           Value(sectionMarkup("applications", kApplicationsHex, 150, 40))})},
    };
}

class MainPopoverModel : public QXModelBase {
public:
    std::string className() const override { return "TNQXMainModel"; }
};

// The main model's answer whether each pair's handle is active, as a test sets it (both at first).
struct SectionHandleActivity {
    static std::array<bool, 2>& active()
    {
        static std::array<bool, 2> flags{true, true};
        return flags;
    }
    static void install()
    {
        active() = {true, true};
        TNQXSectionResizeActivityAnswer() = [](TNQXSectionResizePair pair) { return active()[int(pair)]; };
    }
    static void uninstall() { TNQXSectionResizeActivityAnswer() = nullptr; }
};

class SectionHandles {
public:
    SectionHandles()
    {
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "displayID": 1}]})");
        platform::check(scene.ok(), "scene");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        TNQXMainPopoverState::shared().reload();
        TNQXMainPopoverWindow::applicationHooks() = {};
        AppActivity::shared()->appActive.set(true);
        if (!QXIsInfoClassRegistered("TNQXMaterialContainerView"))
            QXRegisterInfoClass("TNQXMaterialContainerView", [] { return std::make_shared<QXDrawView>(); });
        TNQXRegisterPopoverWidgets();
        // The stack asks for the window mode's width: the compact one, the body's.
        WindowMode::shared().setWindowExpanded(false);
        SectionHandleActivity::install();

        controller = TNQXMainPopoverController::make(stackMarkup(), std::make_shared<MainPopoverModel>(), CGSizeMake(410, 280));
        controller->install();
        popover = controller->popover();
        popover->show(false);
        popover->setFrameOrigin(CGPointMake(515, 400));
        platform::check(popover->isVisible(), "the popover shows");
        stack = std::dynamic_pointer_cast<TNQXSectionStackLayoutView>(vlSubviewWithName(*popover->payloadView(), "stack"));
        handle = std::dynamic_pointer_cast<TNQXSectionResizeHandleView>(vlSubviewWithName(*popover->payloadView(), "handle"));
        platform::check(stack && handle, "the stack and its handle");
        platform::appkit::HapticFeedbackPerformer::defaultPerformer().resetPerformed();
        platform::appkit::Cursor::resetForTesting();
    }
    ~SectionHandles()
    {
        popover->hideIfAllowed(false);
        popover->close();
        world.runUntilIdle();
        SectionHandleActivity::uninstall();
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        platform::appkit::Cursor::resetForTesting();
        TNQXMainPopoverWindow::applicationHooks() = {};
        TNQXMainPopoverState::shared().reload();
        platform::appkit::Screen::setScene(nullptr);
    }

    // A point of the handle, (0.5, 0.5) its middle, on the screen.
    CGPoint onScreen(const platform::appkit::View& view, CGPoint fraction = CGPointMake(0.5, 0.5)) const
    {
        const CGRect bounds = view.bounds();
        const CGPoint inView = CGPointMake(bounds.size.width * fraction.x, bounds.size.height * fraction.y);
        return popover->convertPointToScreen(view.convertPointToView(inView, nullptr));
    }
    size_t haptics() const { return platform::appkit::HapticFeedbackPerformer::defaultPerformer().performed().size(); }
    std::string cursor() const
    {
        const auto current = platform::appkit::Cursor::current();
        return current ? current->name() : "";
    }
    static platform::appkit::Event mouse(platform::appkit::EventType type)
    {
        return platform::appkit::Event::mouseEvent(type, CGPointZero, 0, 0, 0, 1, 1);
    }

    platform::testing::World world;
    WindowModeKept kept;
    std::shared_ptr<TNQXMainPopoverController> controller;
    std::shared_ptr<TNQXMainPopoverWindow> popover;
    std::shared_ptr<TNQXSectionStackLayoutView> stack;
    std::shared_ptr<TNQXSectionResizeHandleView> handle;
};

// What the controller stand-in was told: the travel of each update, and how many calls of a kind.
inline std::vector<CGFloat> updateDeltas(const TNQXMainPopoverController& controller)
{
    std::vector<CGFloat> deltas;
    for (const auto& call : controller.sectionResizeCalls())
        if (call.kind == TNQXMainPopoverController::SectionResizeCall::Kind::Update)
            deltas.push_back(call.delta);
    return deltas;
}

inline size_t callsOf(const TNQXMainPopoverController& controller, TNQXMainPopoverController::SectionResizeCall::Kind kind)
{
    size_t count = 0;
    for (const auto& call : controller.sectionResizeCalls())
        count += call.kind == kind;
    return count;
}

} // namespace popoverwidgets
