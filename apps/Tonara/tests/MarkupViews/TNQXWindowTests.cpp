// TNQXWindowTests: the markup window's styles, hand-off handlers, visibility report, accessibility answers, animation
// switch and deferred content.
#include "TNQXWindow.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/testing/World.h"

#include "MWVoiceOver.h"
#include "QXAccessibilityFocusRecord.h"
#include "MarkupFlexHostView.h"
#include "QXClasses.h"
#include "QXInfo.h"
#include "QXView.h"
#include "QXWindowController.h"
#include "QXWindowMarkupDeferredContent.h"

#include <gtest/gtest.h>

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Takes the list into one local so that both iterators given to std::find belong to the same
// range.
bool hasStyle(const TNQXWindow& window, const std::string& style)
{
    const auto styles = window.windowStyles();
    return std::find(styles.begin(), styles.end(), style) != styles.end();
}

// Builds a key event at the origin with nothing but a type and characters. It names no target
// window, so the tests hand it straight to sendEvent or performKeyEquivalent.
Event key(EventType type, const char* characters)
{
    Event event {type, CGPointMake(0, 0)};
    event.characters = characters;
    return event;
}

// Counts the restyle passes over window contents.
class CountedRestyles {
public:
    // Installs a wrapper that counts and then calls the previous restyle, so styles are still
    // applied while being counted. The lambda captures this, so the object has to stay where it
    // was built for as long as the hook is installed.
    CountedRestyles()
    {
        MarkupFlexHostView::restyleSubtreeSlot().install("TNQXWindowTests", [this](const auto& previous, auto& view, bool force) {
            ++count;
            previous(view, force);
        });
    }
    // Removes the hook under the key it was installed with. Left in place, it would write to a
    // count that no longer exists.
    ~CountedRestyles() { MarkupFlexHostView::restyleSubtreeSlot().restore("TNQXWindowTests"); }
    int count = 0;
};

} // namespace

TEST(TNQXWindow, TheSameContentStylesDoNotRestyleAndOthersRestyleOnce)
{
    platform::testing::World world;
    auto window = Window::create<TNQXWindow>(CGRectMake(0, 0, 300, 200));
    // Created after the window, so a restyle during the window's creation would not enter the
    // count.
    CountedRestyles restyles;
    window->setContentStyles({"compact"});
    EXPECT_EQ(restyles.count, 1);
    EXPECT_TRUE(hasStyle(*window, "compact"));
    window->setContentStyles({"compact"});
    EXPECT_EQ(restyles.count, 1);
    // The new list replaces the old one: one more pass takes the count from 1 to 2, and "compact"
    // is gone afterwards.
    window->setContentStyles({"roomy"});
    EXPECT_EQ(restyles.count, 2);
    EXPECT_FALSE(hasStyle(*window, "compact"));
}

TEST(TNQXWindow, ItsContentInheritsTheWindowsStylesFromTheFirstRestyle)
{
    platform::testing::World world;
    auto window = Window::create<TNQXWindow>(CGRectMake(0, 0, 300, 200));
    auto content = std::make_shared<QXView>();
    window->setContentView(content);
    window->restyle();
    EXPECT_TRUE(window->hasSetWindowStyles());
    // No restyle is requested after this call, so finding "keyWindow" among the content's parent
    // styles shows that becoming key passes the style down by itself.
    window->makeKeyAndOrderFront();
    const auto styles = content->vlParentStyles();
    EXPECT_NE(std::find(styles.begin(), styles.end(), "keyWindow"), styles.end());
}

TEST(TNQXWindow, APresentedSheetKeepsTheKeyStyleOutWhileTheWindowIsKey)
{
    platform::testing::World world;
    auto window = Window::create<TNQXWindow>(CGRectMake(0, 0, 300, 200));
    window->makeKeyAndOrderFront();
    EXPECT_TRUE(hasStyle(*window, "keyWindow"));
    window->setSheetPresented(true);
    // The key state itself does not change here, so the two checks below separate being key from
    // carrying the key style.
    window->restyle();
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_FALSE(hasStyle(*window, "keyWindow"));
    // The sheet state is cleared before the key appearance is held, so the last check rests on the
    // hold alone once another window has taken the key state.
    window->setSheetPresented(false);
    window->setHoldsKeyAppearance(true);
    auto other = Window::create(CGRectMake(400, 0, 100, 100));
    other->makeKeyAndOrderFront();
    world.runUntilIdle();
    EXPECT_TRUE(hasStyle(*window, "keyWindow")) << "a held key appearance outlasts the key state";
}

TEST(TNQXWindow, HandlersAreSkippedWithASheetAndEscapeWithTheAlertFlag)
{
    platform::testing::World world;
    // Each row sets the two blocking conditions and gives the expected result. keyHandlers covers
    // both the key-down and the key-equivalent handler, and cancel covers the Escape handler by
    // itself.
    struct Row {
        const char* name;
        bool sheet;
        bool alertFlag;
        bool keyHandlers;
        bool cancel;
    };
    // An attached sheet silences all three handlers, while the alert flag silences the cancel
    // handler and leaves the key handlers working.
    const Row rows[] = {
        {"no sheet, no alert", false, false, true, true},
        {"a sheet attached", true, false, false, false},
        {"the alert flag set", false, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = Window::create<TNQXWindow>(CGRectMake(0, 0, 300, 200));
        window->orderFront();
        int keyDowns = 0, equivalents = 0, cancels = 0;
        // The incremented counter is above zero, so this handler and the next report the event as
        // handled. That is why performKeyEquivalent is expected to return the same value as
        // row.keyHandlers.
        window->appKeyDownHandler = [&](const Event&, Window&) { return ++keyDowns > 0; };
        window->appKeyEquivalentHandler = [&](const Event&, Window&) { return ++equivalents > 0; };
        window->appCancelHandler = [&] { ++cancels; };
        if (row.sheet)
            window->beginSheet(Window::create(CGRectMake(0, 0, 100, 80)));
        window->setAssociatedFlag(row.alertFlag);
        window->sendEvent(key(EventType::KeyDown, "a"));
        EXPECT_EQ(window->performKeyEquivalent(key(EventType::KeyDown, "w")), row.keyHandlers);
        window->cancelOperation(nullptr);
        EXPECT_EQ(keyDowns, row.keyHandlers ? 1 : 0);
        EXPECT_EQ(equivalents, row.keyHandlers ? 1 : 0);
        EXPECT_EQ(cancels, row.cancel ? 1 : 0);
    }
}

TEST(TNQXWindow, VisibilityIsReportedOnceEachChangeAndWillHideOnlyForAVisibleWindow)
{
    platform::testing::World world;
    auto window = Window::create<TNQXWindow>(CGRectMake(0, 0, 300, 200));
    std::vector<bool> reports;
    int willHides = 0;
    window->appWindowLifecycleHandler = [&](Window&, bool visible) { reports.push_back(visible); };
    window->appWindowWillHideHandler = [&](Window&) { ++willHides; };
    // The window has not been shown yet. This call produces the leading false in the reports
    // without a will-hide call.
    window->orderOut();
    EXPECT_EQ(willHides, 0) << "an invisible window does not hide";
    window->orderFrontRegardless();
    window->orderFrontRegardless();
    // Two requests to come to the front give a single true, because the second changes nothing.
    EXPECT_EQ(reports, (std::vector<bool> {false, true}));
    window->orderOut();
    EXPECT_EQ(willHides, 1);
    window->makeKeyAndOrderFront();
    // Closing a visible window counts as hiding: it raises the will-hide count from 1 to 2 and
    // adds the final false.
    window->close();
    EXPECT_EQ(willHides, 2);
    EXPECT_EQ(reports, (std::vector<bool> {false, true, false, true, false}));
}

TEST(TNQXWindow, AnEmptyTitleReadsAsTheApplicationsName)
{
    platform::testing::World world;
    auto window = Window::create<TNQXWindow>(CGRectMake(0, 0, 300, 200));
    window->setTitle("Settings");
    EXPECT_EQ(window->accessibilityTitle(), "Settings");
    window->setTitle("");
    EXPECT_EQ(window->accessibilityTitle(), "Tonara");
    EXPECT_EQ(window->accessibilityRole(), "AXWindow");
    EXPECT_EQ(window->accessibilitySubrole(), "AXStandardWindow");
    auto sheet = Window::create<TNQXWindow>(CGRectMake(0, 0, 100, 80));
    window->orderFront();
    // The role depends on being attached: the same class answers AXWindow on its own and AXSheet
    // once it has been begun as a sheet on a visible parent.
    window->beginSheet(sheet);
    EXPECT_EQ(sheet->accessibilityRole(), "AXSheet");
    EXPECT_NE(sheet->accessibilitySubrole(), "AXStandardWindow");
}

TEST(TNQXWindow, TheFocusedElementIsTheRowVoiceOverLandedOnInThisWindow)
{
    platform::testing::World world;
    auto window = Window::create<TNQXWindow>(CGRectMake(0, 0, 300, 200));
    auto other = Window::create<TNQXWindow>(CGRectMake(400, 0, 300, 200));
    auto row = platform::appkit::View::create(CGRectMake(0, 0, 300, 40));
    auto elsewhere = platform::appkit::View::create(CGRectMake(0, 0, 300, 40));
    // The rows must be in their windows' view trees, since the focus answer depends on which
    // window holds the recorded row.
    window->contentView()->addSubview(row);
    other->contentView()->addSubview(elsewhere);
    EXPECT_EQ(window->accessibilityFocusedUIElement(), window->accessibilityElement()) << "nothing focused";
    setAccessibilityFocusRecord(row, nullptr);
    EXPECT_EQ(window->accessibilityFocusedUIElement(), row);
    // This record takes the place of the one for row, so the first window falls back to its own
    // element.
    setAccessibilityFocusRecord(elsewhere, nullptr);
    EXPECT_EQ(window->accessibilityFocusedUIElement(), window->accessibilityElement()) << "a row of another window";
    // The record is reached through free functions and not through a window, so it is cleared here
    // to keep a later test from starting with a focused row.
    clearAccessibilityFocusRecord();
}

TEST(TNQXWindow, ReduceMotionAndVoiceOverKeepAnimationsOffWhateverIsAsked)
{
    platform::testing::World world;
    auto& workspace = platform::appkit::Workspace::shared();
    struct Row {
        const char* name;
        bool reduceMotion;
        bool voiceOver;
        bool asked;
        bool disabled;
    };
    // The result is an "or" of the three inputs. With Reduce Motion on and asked false, the window
    // still reports its animations as disabled.
    const Row rows[] = {
        {"nothing on, enabled", false, false, false, false},
        {"nothing on, disabled", false, false, true, true},
        {"Reduce Motion", true, false, false, true},
        {"VoiceOver", false, true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both settings are in place before the window is created and asked, so each row begins
        // with its own conditions.
        workspace.postAccessibilityDisplayOptions(false, row.reduceMotion);
        MWSetVoiceOverActive(row.voiceOver);
        auto window = Window::create<TNQXWindow>(CGRectMake(0, 0, 300, 200));
        window->setViewAnimationsDisabled(row.asked);
        EXPECT_EQ(window->viewAnimationsDisabled(), row.disabled);
    }
    // The workspace and the VoiceOver switch are shared by the whole process and would carry the
    // last row's values into later tests.
    workspace.reset();
    MWSetVoiceOverActive(false);
}

TEST(TNQXWindow, DeferredContentIsCompiledOnlyWhenTheWindowLoadsIt)
{
    platform::testing::World world;
    TNQXWindow::registerWindowClass();
    int compiles = 0;
    // The callback stands in for the markup and counts its own runs. It captures compiles by
    // reference, so the counter has to outlive the carrier.
    auto carrier = QXWindowMarkupDeferredContent::make([&compiles] {
        ++compiles;
        return Value(Dictionary {{"nsClass", Value(QXClass("QXDrawView"))}, {"qxViewName", "content"}});
    });
    auto info = QXInfo::infoWithDictionary(Value(Dictionary {{"nsClass", Value(QXClass("TNQXWindow"))},
        {"qxWindowTitle", "Deferred"}, {QXWindowMarkupDeferredContent::markupKey(), Value(carrier)}}));
    ASSERT_TRUE(info);
    // Building the info stores the carrier without running it. The count reaches 1 during
    // loadWindowFromInfo.
    EXPECT_EQ(compiles, 0);
    QXWindowController controller;
    auto loaded = controller.loadWindowFromInfo(info);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(compiles, 1);
    auto window = std::dynamic_pointer_cast<TNQXWindow>(controller.window());
    ASSERT_TRUE(window);
    // The name "content" appears nowhere but in the dictionary returned by the callback, so
    // finding it proves that the deferred view became the window's content.
    auto content = std::dynamic_pointer_cast<QXView>(window->contentView());
    ASSERT_TRUE(content);
    EXPECT_EQ(content->vlName(), "content");
    EXPECT_EQ(window->title(), "Deferred");
    ASSERT_TRUE(window->backgroundColor());
    EXPECT_EQ(window->backgroundColor()->alpha, 0);
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, before those can leave
// threads behind.
TEST(TNQXWindowDeathTest, DeferredContentThatMakesNoViewStopsTheProcess)
{
    // In this style the child process runs the test binary again up to the death statement instead
    // of carrying on from a bare fork. The world and the class registration are inside the
    // statement, so they are set up in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            platform::testing::World world;
            TNQXWindow::registerWindowClass();
            auto carrier = QXWindowMarkupDeferredContent::make([] { return Value(Dictionary {{"qxClass", "NoSuchViewClass"}}); });
            auto info = QXInfo::infoWithDictionary(Value(Dictionary {{"nsClass", Value(QXClass("TNQXWindow"))},
                {QXWindowMarkupDeferredContent::markupKey(), Value(carrier)}}));
            QXWindowController controller;
            (void)controller.loadWindowFromInfo(info);
        },
        "QX could not instantiate the generated window markup");
}
