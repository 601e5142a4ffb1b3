// ViewMotionTesting: a fixture for the springs, drivers and transformed drawing: a screen at a chosen rate on the
// virtual clock, modifier keys held for one test, windows shown on it, and markup views with an info.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "MarkupAnimationTempo.h"
#include "MarkupFlexHostView.h"
#include "QXAnimationDriver.h"
#include "QXDrawView.h"
#include "QXInfo.h"
#include "TNQXModifierRuntime.h"
#include "TNQXTransformedDrawing.h"

#include <gtest/gtest.h>

namespace viewmotion {

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;

constexpr platform::appkit::EventModifierFlags kShift = 0x20000;
constexpr platform::appkit::EventModifierFlags kControl = 0x40000;
constexpr platform::appkit::EventModifierFlags kOption = 0x80000;
constexpr platform::appkit::EventModifierFlags kCommand = 0x100000;
constexpr platform::appkit::EventModifierFlags kCapsLock = 0x10000;
constexpr platform::appkit::EventModifierFlags kFunction = 0x800000;

class ViewMotionTest : public ::testing::Test {
protected:
    ViewMotionTest()
    {
        useScreenAt(60);
        TNQXRegisterMarkupFlexHostView();
    }
    ~ViewMotionTest() override
    {
        platform::appkit::Pointer::setModifierFlags(0);
        if (m_installedRuntime) {
            resetModifierRuntimeForTesting();
            modifierCallouts() = TNQXModifierCallouts();
        }
        // Whatever still moves comes to rest; the shared drivers let it go.
        world.advance(6s);
        MarkupAnimationTempo::resetForTesting();
        world.runUntilIdle();
        platform::appkit::Screen::setScene(nullptr);
    }

    static void useScreenAt(int framesPerSecond)
    {
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "maximumFramesPerSecond": )"
            + std::to_string(framesPerSecond) + "}]}");
        platform::check(scene.ok(), "a test's screen");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    }
    static void hold(platform::appkit::EventModifierFlags flags) { platform::appkit::Pointer::setModifierFlags(flags); }

    static std::shared_ptr<platform::appkit::Window> shownWindow(CGRect frame = CGRectMake(100, 100, 200, 200))
    {
        auto window = platform::appkit::Window::create(frame);
        window->orderFront();
        return window;
    }

    // A drawing view with `info`, as markup would make it (without its painters).
    template<class T = QXDrawView>
    static std::shared_ptr<T> markupView(Dictionary info = {}, CGRect frame = CGRectMake(0, 0, 40, 40))
    {
        auto view = std::make_shared<T>(frame);
        platform::check(view->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info)))).ok(), "a test's markup view");
        return view;
    }

    // The modifier runtime with the drivers' and the drawing's steps, as the application installs it.
    void installRuntime()
    {
        TNQXRegisterViewMotion();
        installQXModifierRuntime();
        m_installedRuntime = true;
    }

    platform::testing::World world;

private:
    bool m_installedRuntime = false;
};

} // namespace viewmotion
