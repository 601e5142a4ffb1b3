// The application object: Command-W over sheets, the controller made by name, and the exceptions it reports.
#include "TNApplication.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "MWErrorWindow.h"
#include "MWStandardExceptionHandler.h"
#include "MWWindowShake.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Observation/NotificationCenter.h"

using namespace platform::appkit;
using platform::runtime::ClassRegistry;
using platform::runtime::RuntimeInstance;

namespace {

// Both bases are needed: the registry's maker hands out a RuntimeInstance, and the application
// keeps the same object as its ApplicationDelegate. The tests compare the two pointers, so the
// object has to be one and not a wrapper.
class RecordingController : public ApplicationDelegate, public RuntimeInstance {
public:
    void applicationDidFinishLaunching() override { ++didFinish; }
    int didFinish = 0;
};

// The class the application looks up, made as `make` says; gone again at the end.
class ControllerClass {
public:
    // The maker decides how the lookup ends: it may return an object, return null or throw, and
    // the tests use all three.
    explicit ControllerClass(std::function<std::shared_ptr<RuntimeInstance>()> make)
    {
        // The registry is global, so this has to stand before a TNApplication is constructed; the
        // tests read the delegate straight after construction.
        ClassRegistry::declareClass(TNAppControllerClassName)->setMaker(std::move(make));
    }
    // Locals go in reverse order, so an application declared after this object is destroyed while
    // the class is still registered.
    ~ControllerClass() { ClassRegistry::unregisterClass(TNAppControllerClassName); }
};

class ApplicationObject : public ::testing::Test {
protected:
    // The error window is shared by the whole process. It is emptied before and after a test, so
    // reportedErrors() holds what this test caused.
    ApplicationObject() { MWErrorWindow::shared()->removeAllTokens(); }
    ~ApplicationObject() override
    {
        for (const auto& window : applicationWindows())
            window->close();
        MWErrorWindow::shared()->removeAllTokens();
        // Closing windows may leave work queued; it is run here, while the world member is still
        // alive.
        world.runUntilIdle();
    }

    // The delivery that reached the window: what is left when the application did not keep the event.
    static Event key(EventModifierFlags flags, std::string character = "w")
    {
        // The character is passed twice and the code 13 stays the same for "q" too, so the
        // "another key" case differs from the accepted one in its character alone.
        return Event::keyEvent(EventType::KeyDown, {}, flags, 0, 0, character, character, false, 13);
    }

    std::vector<std::string> reportedErrors() const
    {
        // The messages keep the order of the tokens, so a comparison with a vector checks count,
        // order and text at once.
        std::vector<std::string> messages;
        for (const auto& token : MWErrorWindow::shared()->tokens())
            messages.push_back(token->error().message);
        return messages;
    }

    platform::testing::World world;
};

// One sheet stays up for all cases, and its shake count tells whether the application took the key
// for itself.
TEST_F(ApplicationObject, CommandWAloneOverAVisibleSheetShakesTheSheetWhatEverElseIsHeld)
{
    struct Case {
        const char* what;
        EventModifierFlags flags;
        std::string character;
        bool taken;
    };
    // Command with "w" is taken; Caps Lock and Function beside it do not matter, while Shift,
    // Option or Control makes it another shortcut.
    const Case cases[] = {
        {"Command alone", kEventModifierFlagCommand, "w", true},
        {"with Caps Lock", kEventModifierFlagCommand | kEventModifierFlagCapsLock, "w", true},
        {"with Function", kEventModifierFlagCommand | kEventModifierFlagFunction, "w", true},
        {"with Shift", kEventModifierFlagCommand | kEventModifierFlagShift, "w", false},
        {"with Option", kEventModifierFlagCommand | kEventModifierFlagOption, "w", false},
        {"with Control", kEventModifierFlagCommand | kEventModifierFlagControl, "w", false},
        {"no Command", 0, "w", false},
        {"another key", kEventModifierFlagCommand, "q", false},
    };
    // The class is registered but its maker yields null, so no controller takes part in the event
    // handling.
    ControllerClass none([] { return nullptr; });
    TNApplication application;
    auto window = Window::create(CGRectMake(0, 0, 400, 300));
    window->makeKeyAndOrderFront();
    auto sheet = Window::create(CGRectMake(0, 0, 200, 100));
    window->beginSheet(sheet);
    // Work queued by beginning the sheet is finished before the first key, so that the sheet is
    // already up for the first case.
    world.runUntilIdle();
    // A running total, since the sheet's count is not reset between cases: it goes 1, 2, 3 over
    // the first three rows and must stay at 3 for the other five. A missed shake and a surplus one
    // both show.
    int shakes = 0;
    for (const Case& c : cases) {
        application.sendEvent(key(c.flags, c.character));
        if (c.taken)
            ++shakes;
        EXPECT_EQ(MWWindowShakeCount(*sheet), shakes) << c.what;
        // The predicate is asked about an equal event on its own, so that it and sendEvent()
        // cannot drift apart.
        EXPECT_EQ(TNApplication::isSheetCloseKey(key(c.flags, c.character)), c.taken) << c.what;
    }
    EXPECT_EQ(MWWindowShakeCount(*window), 0);
    // Same flags and character as the first case, with KeyUp as the one difference.
    EXPECT_FALSE(TNApplication::isSheetCloseKey(Event::keyEvent(EventType::KeyUp, {}, kEventModifierFlagCommand, 0, 0,
        "w", "w", false, 13))) << "only the key going down";
}

// Three stages on one window: no sheet, a sheet on a sheet, and the inner sheet hidden but still
// attached.
TEST_F(ApplicationObject, CommandWReachesTheInnermostSheetAndPassesOnWithoutAVisibleOne)
{
    ControllerClass none([] { return nullptr; });
    TNApplication application;
    auto window = Window::create(CGRectMake(0, 0, 400, 300));
    window->makeKeyAndOrderFront();
    world.runUntilIdle();
    application.sendEvent(key(kEventModifierFlagCommand));
    EXPECT_EQ(MWWindowShakeCount(*window), 0) << "no sheet: the window's own handling";

    auto outer = Window::create(CGRectMake(0, 0, 300, 200));
    auto inner = Window::create(CGRectMake(0, 0, 200, 100));
    window->beginSheet(outer);
    // The chain is window, outer, inner. The key goes to the application and not to a window, so
    // the application has to follow the attached sheets to the end.
    outer->beginSheet(inner);
    world.runUntilIdle();
    application.sendEvent(key(kEventModifierFlagCommand));
    EXPECT_EQ(MWWindowShakeCount(*inner), 1);
    EXPECT_EQ(MWWindowShakeCount(*outer), 0);

    inner->orderOut();
    // Hiding must not detach. If it did, outer would be the innermost sheet and the checks below
    // would be about another situation.
    ASSERT_EQ(outer->attachedSheet(), inner);
    application.sendEvent(key(kEventModifierFlagCommand));
    EXPECT_EQ(MWWindowShakeCount(*inner), 1) << "a hidden innermost sheet lets the event on";
    // The visible outer sheet is no fallback for the hidden inner one.
    EXPECT_EQ(MWWindowShakeCount(*outer), 0);
}

TEST_F(ApplicationObject, TheControllerIsMadeByNameAndAControllerThatCannotBeMadeLeavesNoDelegate)
{
    {
        auto made = std::make_shared<RecordingController>();
        // The maker returns the object the test already holds, which makes the delegate comparable
        // by identity.
        ControllerClass found([made] { return made; });
        TNApplication application;
        EXPECT_EQ(application.delegate(), std::static_pointer_cast<ApplicationDelegate>(made));
        EXPECT_EQ(application.controller(), application.delegate());
    }
    {
        // Unregistered explicitly, so this case does not lean on the destructor in the block
        // above.
        ClassRegistry::unregisterClass(TNAppControllerClassName);
        TNApplication application;
        EXPECT_EQ(application.delegate(), nullptr);
        EXPECT_TRUE(reportedErrors().empty()) << "a missing class is no exception";
    }
    // The return type is spelled out because the body only throws: deduced, it would be void and
    // would not convert to the maker's type.
    ControllerClass throwing([]() -> std::shared_ptr<RuntimeInstance> { throw std::runtime_error("no controller today"); });
    TNApplication application;
    EXPECT_EQ(application.delegate(), nullptr);
    // Exactly one report, carrying the exception's what() as its message.
    EXPECT_EQ(reportedErrors(), std::vector<std::string> {"no controller today"});
}

TEST_F(ApplicationObject, AnExceptionWhileTheLaunchIsAnnouncedIsReportedAndTheLaunchGoesOn)
{
    auto made = std::make_shared<RecordingController>();
    ControllerClass found([made] { return made; });
    TNApplication application;
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        kApplicationDidFinishLaunchingNotification, nullptr, nullptr, [](const auto&) { throw std::logic_error("observer broke"); });
    EXPECT_NO_THROW(application.postDidFinishLaunching());
    // The notification centre is shared too. The observer is removed before the checks, so a
    // failed ASSERT cannot leave it throwing into later tests.
    platform::observation::NotificationCenter::defaultCenter().removeObserver(observer);
    // The delegate still hears of the launch, once, although an observer threw.
    EXPECT_EQ(made->didFinish, 1);
    // An ASSERT, because the next line takes the front of the token list and needs it not to be
    // empty.
    ASSERT_EQ(reportedErrors(), std::vector<std::string> {"observer broke"});
    EXPECT_EQ(MWErrorWindow::shared()->tokens().front()->error().domain, MWUncaughtExceptionErrorDomain);
}

} // namespace
