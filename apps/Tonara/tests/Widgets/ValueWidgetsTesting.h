// ValueWidgetsTesting: the counting label and the segmented control shown on a screen of a chosen rate, on the
// virtual clock, with the modifier keys, Reduce Motion, VoiceOver and the event hook put back after each test.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/AnyValue.h"
#include "platform/System/WindowServerScene.h"

#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "QXAnimationDriver.h"
#include "QXClasses.h"
#include "QXEventHook.h"
#include "QXInfo.h"
#include "QXModelTree.h"
#include "QXObjectFromInfo.h"
#include "TNQXCountingLabelView.h"
#include "ValueWidgets.h"

#include <gtest/gtest.h>

namespace valuewidgets {

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;

// A model with one text, the styles it is shown with, and a volume owner when asked.
class Readout : public QXModelTree {
public:
    Readout()
    {
        setRegisteringClass("Readout");
        // The getters capture this and read the field when called, so a later change to the text
        // needs no new registration.
        registerKey("text", [this] { return platform::observation::AnyValue(text); }, nullptr);
        registerKey("fade", [this] { return platform::observation::AnyValue(fade); }, nullptr);
    }
    void show(std::string shown)
    {
        // The text is stored before the change is announced, so whoever reads the key during the
        // announcement gets the new one.
        text = std::move(shown);
        modelChanged();
    }
    std::vector<std::string> styles() const override { return shownStyles; }

    std::string text;
    double fade = 0;
    // Setting this or the fade directly announces nothing. A following show() does, since
    // modelChanged() names no key.
    std::vector<std::string> shownStyles;
};

// A drag of a knob under way, as the event hook reports it.
class DirectDrag : public QXEventHook {
public:
    bool isDirectValueManipulation() const override { return true; }
};

// Fixture built anew for each test. The world member exists before the constructor's body runs and
// is still alive throughout the destructor's, so both can rely on the virtual clock.
class ValueWidgetsTest : public ::testing::Test {
protected:
    ValueWidgetsTest()
    {
        // makeView() finds classes by name, so they are registered before a test can build
        // anything.
        QXDeclareClasses();
        TNQXRegisterValueWidgets();
        useScreenAt(60);
    }
    ~ValueWidgetsTest() override
    {
        // These settings are shared by the whole process and would carry over into the next test.
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        MWSetVoiceOverActive(false);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        if (auto hook = QXEventHook::registeredHook())
            QXEventHook::unregisterHook(*hook);
        // The windows close first, then two seconds of virtual time and the queue run out, and
        // only then does the screen go. Work still under way at the end of a test thus finishes
        // with its screen in place.
        for (const auto& window : m_windows)
            window->close();
        world.advance(2s);
        world.runUntilIdle();
        platform::appkit::Screen::setScene(nullptr);
    }

    static void useScreenAt(int framesPerSecond)
    {
        // The rate is spliced into the scene's JSON, so 120 ends the text with 120}]}. A test may
        // call this again to replace the 60 set by the constructor.
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "maximumFramesPerSecond": )"
            + std::to_string(framesPerSecond) + "}]}");
        platform::check(scene.ok(), "a test's screen");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    }

    std::shared_ptr<platform::appkit::Window> shownWindow(bool visible = true)
    {
        auto window = platform::appkit::Window::create(CGRectMake(100, 100, 400, 200));
        if (visible)
            window->orderFront();
        // A window that was never ordered front is recorded too, so the destructor closes it as
        // well.
        m_windows.push_back(window);
        return window;
    }

    template<class T>
    static std::shared_ptr<T> makeView(const std::string& className, Dictionary info, CGRect frame)
    {
        // This replaces any nsClass the caller put in the info, so className alone decides what is
        // made. T has to fit that class, or the check below stops the test.
        info.set("nsClass", Value(QXClass(className)));
        auto made = vlObjectFromInfo<T>(QXInfo::infoWithDictionary(Value(std::move(info))), className);
        platform::check(made.ok(), "a test's view");
        auto view = made.value();
        view->setFrame(frame);
        return view;
    }

    // A counting label bound to `model`'s text in a shown window, layer-backed, showing `first`.
    std::shared_ptr<TNQXCountingLabelView> shownLabel(
        const std::shared_ptr<Readout>& model, const std::string& first, Dictionary info = {}, bool visible = true)
    {
        // The value key and the fore painter override the caller's; other entries in the info are
        // kept.
        info.set("qxValueKey", "text");
        info.set("qxForePainter",
            Value(Dictionary{{"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontSize", 11}, {"qxFontColor", "#000000"}}));
        auto label = makeView<TNQXCountingLabelView>("TNQXCountingLabelView", std::move(info), CGRectMake(10, 10, 60, 16));
        auto window = shownWindow(visible);
        window->contentView()->addSubview(label);
        label->adoptBackingLayer();
        // The text is set without show(), so no change is announced: the label meets its first
        // text when it is attached, already in its window and layer-backed.
        model->text = first;
        vlAttachViewsToModel(*label, model);
        return label;
    }

    // Declared before the windows, so it is destroyed after them.
    platform::testing::World world;

private:
    // Keeps the windows alive for the whole test, as shownLabel() hands back only the label.
    std::vector<std::shared_ptr<platform::appkit::Window>> m_windows;
};

} // namespace valuewidgets
