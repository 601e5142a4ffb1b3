// SectionHandlesTesting: the main popover shown on a 1440-wide screen (900 high unless asked) with a section stack
// for its body (the system list, the handle below it, the applications list), its model made with both handles
// active and answering for the sections as a test sets them.
#pragma once

#include <array>

#include <memory>
#include <optional>
#include <string>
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
#include "TNQXPopoverSections.h"
#include "TNQXSectionResizeHandleView.h"
#include "TNQXSectionStackLayoutView.h"

namespace popoverwidgets {

// Builds a live popover over scripted state, so a test can set the heights, expansion and row
// content and read back what the controller asked of its lists. SectionHandles publishes the
// screens, resets shared state, installs the activity answer and fills the model before it makes
// and shows the popover, since the heights come from the screen and the model. The controller
// stores heights back into MainPopoverModel, and each such write reports a model change. Screens,
// hooks and the activity answer are process-wide, so the destructor resets them for the next test.
inline constexpr uint32_t kSystemHex = 0x2E6FD8;
// Green (0x8D) outweighs blue (0x5A) here, while the system list's fill has more blue (0xD8) than
// green (0x6F), so a drawn pixel tells which section it came from.
inline constexpr uint32_t kApplicationsHex = 0x3C8D5A;
inline constexpr uint32_t kHandleHex = 0x202024;

// `height` is only where the layout starts, as the controller asks for its own later: the system
// list's 120 becomes 160 when 200 is stored. `smallest` is the floor the layout keeps even when
// less is asked, such as 0.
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
    // The handle's fixed 10 points count in the body's height: lists of 160 and 150 make 160 + 10
    // + 150 = 320.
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
        {"qxChildren", Value(platform::foundation::Array {Value(sectionMarkup("systemSourceList", kSystemHex, 120, 60)),
                           Value(handle), Value(sectionMarkup("applicationsSourceList", kApplicationsHex, 150, 40))})},
    };
}

// The sections as a test sets them: both lists expanded, their rows 400 high, the heights stored 200 and 190 (lists
// of 160 and 150 under their 40-point headers).
class MainPopoverModel : public QXModelBase, public TNQXPopoverSections {
public:
    std::string className() const override { return "TNQXMainModel"; }

    bool popoverSectionExpanded(int section) override { return expanded[section]; }
    bool popoverExcludedSectionFlag() const override { return expanded[2]; }
    std::optional<CGFloat> storedSectionHeight(int section) const override { return stored[section]; }
    void setStoredSectionHeight(int section, CGFloat height) override
    {
        stored[section] = height;
        // Announced here, so a height the controller stores comes back as a model change. A test
        // that writes `stored` directly has to call modelChanged() itself or have the stored
        // heights applied.
        modelChanged();
    }
    CGFloat sectionListContentHeight(platform::appkit::View& list) override { return content[sectionOf(list)]; }
    bool sectionListAnimating(platform::appkit::View&) override { return animating; }
    void placeSectionListRowsNow(platform::appkit::View&) override { }
    std::optional<int> popoverSectionOfSource(const QXModelBase&) override { return std::nullopt; }

    // Turns a list view back into its section number by its markup name. A view that is no QXView,
    // or has another name, falls to 2, whose content height is 0 at first.
    static int sectionOf(platform::appkit::View& list)
    {
        auto* named = dynamic_cast<QXView*>(&list);
        const std::string name = named ? named->vlName() : "";
        return name == "systemSourceList" ? 0 : name == "applicationsSourceList" ? 1 : 2;
    }

    std::array<bool, 3> expanded {true, true, false};
    std::array<std::optional<CGFloat>, 3> stored {200, 190, std::nullopt};
    std::array<CGFloat, 3> content {400, 400, 0};
    bool animating = false;
};

// The main model's answer whether each pair's handle is active, as a test sets it (both at first).
struct SectionHandleActivity {
    // One array for the whole process, as the installed answer reaches the flags without a scene.
    // It outlives each scene, so install() sets both flags again.
    static std::array<bool, 2>& active()
    {
        static std::array<bool, 2> flags{true, true};
        return flags;
    }
    static void install()
    {
        active() = {true, true};
        // The flags are read at every call, not copied, so clearing active()[0] in the middle of a
        // test shows the next time the answer is asked. The pair's integer value is the index.
        TNQXSectionResizeActivityAnswer() = [](TNQXSectionResizePair pair) { return active()[int(pair)]; };
    }
    static void uninstall() { TNQXSectionResizeActivityAnswer() = nullptr; }
};

class SectionHandles {
public:
    // `stored` the heights the sections come up with; with no screen height, no screen at all.
    explicit SectionHandles(std::optional<CGFloat> screenHeight = 900,
        std::array<std::optional<CGFloat>, 3> stored = {200, 190, std::nullopt})
    {
        // The visible frame is 25 points shorter than the screen, 875 for 900. Without a height
        // the list of screens is empty, which still has to read as a valid scene.
        const std::string screens = screenHeight ? "[{\"frame\": [0, 0, 1440, " + std::to_string(*screenHeight)
                + "], \"visibleFrame\": [0, 0, 1440, " + std::to_string(*screenHeight - 25) + "], \"displayID\": 1}]"
                                                 : "[]";
        auto scene = platform::system::WindowServerScene::read("{\"screens\": " + screens + "}");
        platform::check(scene.ok(), "scene");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        TNQXMainPopoverState::shared().reload();
        TNQXMainPopoverWindow::applicationHooks() = {};
        AppActivity::shared()->appActive.set(true);
        // Registered once per process, since a test with several cases builds a scene for each; a
        // plain QXDrawView stands for the container.
        if (!QXIsInfoClassRegistered("TNQXMaterialContainerView"))
            QXRegisterInfoClass("TNQXMaterialContainerView", [] { return std::make_shared<QXDrawView>(); });
        TNQXRegisterPopoverWidgets();
        // The stack asks for the window mode's width: the compact one, the body's.
        WindowMode::shared().setWindowExpanded(false);
        SectionHandleActivity::install();

        model = std::make_shared<MainPopoverModel>();
        model->stored = stored;
        controller = TNQXMainPopoverController::make(stackMarkup(), model, CGSizeMake(410, 280));
        controller->install();
        popover = controller->popover();
        popover->show(false);
        popover->setFrameOrigin(CGPointMake(515, 400));
        platform::check(popover->isVisible(), "the popover shows");
        stack = std::dynamic_pointer_cast<TNQXSectionStackLayoutView>(vlSubviewWithName(*popover->payloadView(), "stack"));
        system = vlSubviewWithName(*popover->payloadView(), "systemSourceList");
        applications = vlSubviewWithName(*popover->payloadView(), "applicationsSourceList");
        handle = std::dynamic_pointer_cast<TNQXSectionResizeHandleView>(vlSubviewWithName(*popover->payloadView(), "handle"));
        platform::check(stack && handle && system && applications, "the stack, its handle and its lists");
        // Cleared after the popover is up, so haptics() counts only what the test itself causes.
        platform::appkit::HapticFeedbackPerformer::defaultPerformer().resetPerformed();
        platform::appkit::Cursor::resetForTesting();
    }
    ~SectionHandles()
    {
        popover->hideIfAllowed(false);
        popover->close();
        // Drains queued work while the model, controller and popover still exist and the activity
        // answer is still installed; the members go only after this body.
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
        // The fraction is not clamped, so a point may lie outside the view: for the 10-point
        // handle, y = -3 is 30 points before its origin, over the system list, and y = 4 is 40
        // points past it, over the applications list.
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

    // The height each list asks for: its layout's fixed height.
    static CGFloat preferredHeight(QXView& list) { return list.vlFlexLayout()->style().size[int(QXFlexAxis::Vertical)].points; }
    std::array<CGFloat, 2> preferredHeights() const { return {preferredHeight(*system), preferredHeight(*applications)}; }
    // The sections stored at `system` and `applications` again and applied.
    void restoreHeights(CGFloat system, CGFloat applications)
    {
        // Stored heights include the 40-point header, so 160 and 150 here ask for lists of 120 and
        // 110. No model change is announced; the next line applies them directly.
        model->stored = {system, applications, std::nullopt};
        controller->applyStoredSectionHeights();
    }

    // Declared first and so destroyed last: the controller and the popover are released while the
    // world still exists.
    platform::testing::World world;
    // Constructed before the constructor's body turns the expanded width off, so the earlier mode
    // can be put back.
    WindowModeKept kept;
    std::shared_ptr<MainPopoverModel> model;
    std::shared_ptr<TNQXMainPopoverController> controller;
    std::shared_ptr<TNQXMainPopoverWindow> popover;
    std::shared_ptr<TNQXSectionStackLayoutView> stack;
    std::shared_ptr<TNQXSectionResizeHandleView> handle;
    std::shared_ptr<QXView> system;
    std::shared_ptr<QXView> applications;
};

} // namespace popoverwidgets
