// QXWindowListKeyViewsTests: Tab and Shift-Tab pressed in a markup window through a scrolled list whose rows hold
// controls: every stop in screen order, the row not built yet scrolled just into view and built, lists with and
// without stops, Shift-Tab from below, leaving the list with and without its focus element, the scan's limit and a
// popover on the platform's tab order.
#include "QXWindowListKeyViews.h"

#include <chrono>
#include <string>
#include <vector>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/FieldEditor.h"

#include "ListTesting.h"
#include "QXFocus.h"
#include "QXKeyViewLoopExchange.h"
#include "QXMarkupTransition.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "QXView.h"
#include "QXWindow.h"
#include "TNQXPopoverContentFollow.h"

#include <gtest/gtest.h>

using namespace listtesting;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

constexpr CGFloat kRowHeight = 40;
// Two and a half rows fit in the view, so at offset 0 row 2 (80 to 120) is cut by the lower edge.
// Several tests depend on that half-shown row.
constexpr CGFloat kVisibleHeight = 100;

// A control that takes the keyboard.
class Control : public View {
public:
    explicit Control(CGRect frame) : View(frame) { }
    // Without this the control could not become first responder, and neither makeFirstResponder
    // nor a Tab step could land on it.
    bool acceptsFirstResponder() const override { return true; }
};

// A control that edits its text in the window's field editor.
class EditedControl : public Control, public platform::appkit::FieldEditorClient {
public:
    using Control::Control;
    // The three callbacks do nothing, since the test that uses this control calls the window's
    // key-view selection itself instead of turning an editor command into a step.
    bool fieldEditorDoCommand(platform::appkit::FieldEditor&, std::string_view) override { return false; }
    void fieldEditorTextDidChange(platform::appkit::FieldEditor&) override { }
    void fieldEditorEndEditing(platform::appkit::FieldEditor&, platform::appkit::TextMovement) override { }
};

// A row holding stopsPerRow() controls side by side, 10 points down; they go in once the row is shared.
class StopRow : public QXListAccessibilityRowView {
public:
    std::string className() const override { return "ListTestStopRow"; }
    // Held in a static because the rows come from a registered factory that takes no arguments.
    // Each row reads the value when it first enters a superview, so a row built late by scrolling
    // gets whatever is set at that moment.
    static size_t& stopsPerRow()
    {
        static size_t stops = 2;
        return stops;
    }
    void viewDidMoveToSuperview() override
    {
        QXListAccessibilityRowView::viewDidMoveToSuperview();
        // The call also comes when the row is taken out, with no superview, and again if it is put
        // back. The flag keeps a returning row from getting a second set of controls, which would
        // shift the stop numbers the tests compare.
        if (m_filled || !superview())
            return;
        m_filled = true;
        // Two stops sit at x 10 and x 50, so index order is also left-to-right order. Each covers
        // 10 to 30 of the row's 40 points, leaving an equal margin above and below.
        for (size_t i = 0; i < stopsPerRow(); ++i)
            addSubview(std::make_shared<Control>(CGRectMake(10 + 40 * CGFloat(i), 10, 20, 20)));
    }

private:
    bool m_filled = false;
};

// A markup popover window of the application, as the exchanges see it.
class Popover : public QXWindow, public TNQXPopoverContentFollow {
public:
    Popover(Key key, CGRect frame) : QXWindow(key, frame) { }
};

// A window 300 points high: a control at the top, the list's scroll view showing 100 points of rows 40 points
// high, a control at the bottom. The key-view exchanges are in, with the lists' steps.
class TabWorld : public ::testing::Test {
protected:
    TabWorld()
    {
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1}]})");
        platform::check(scene.ok(), "the test scene");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        TNQXListServices::shared().reset();
        // Both answers are fixed at false so that the focus steps cannot depend on what the
        // machine running the tests reports.
        TNQXListServices::shared().voiceOverActive = [] { return false; };
        TNQXListServices::shared().shiftAloneHeld = [] { return false; };
        // The static's initializer runs once per process, so the class is declared a single time
        // however many fixtures are constructed.
        static const bool declared = [] {
            platform::runtime::ClassRegistry::declareClass("ListTestStopRow", "QXListAccessibilityRowView");
            QXRegisterInfoClass("ListTestStopRow", [] { return std::make_shared<StopRow>(); });
            return true;
        }();
        (void)declared;
        TNQXRegisterMarkupTransitions();
        installTransitionSwizzles();
        // Resetting the exchanges after an earlier test emptied the steps the lists filled once.
        QXWindowListKeyViews::install();
    }
    // Cleanup lives here because a failed ASSERT leaves the test body early, possibly with a
    // window open and another stop count set.
    ~TabWorld() override
    {
        TNQXResetTransitionExchangesForTesting();
        StopRow::stopsPerRow() = 2;
        for (const auto& each : platform::appkit::applicationWindows())
            each->close();
        // Time moves on after the windows close and before the services and the screen go, so that
        // work still waiting on the test clock comes due while both are in place.
        world.advance(std::chrono::seconds(5));
        TNQXListServices::shared().reset();
        TNQXListView::endBuildFrame();
        platform::appkit::Screen::setScene(nullptr);
    }

    // `count` rows of `stops` controls each; the content markup of the window's own unless told.
    template<class T = QXWindow>
    std::shared_ptr<T> open(size_t count, size_t stops = 2, bool markup = true)
    {
        // Must come before any row is built, because rows read the count as they are put in.
        StopRow::stopsPerRow() = stops;
        auto made = Window::create<T>(CGRectMake(100, 100, 200, 300));
        auto content = std::make_shared<QXView>(CGRectMake(0, 0, 200, 300));
        if (markup)
            content->vlSetMadeFromMarkup();
        made->setContentView(content);
        // The content view's y runs upward: the list takes 100 to 200, the upper control sits at
        // 250 and the lower one at 20. The clip view is flipped below, so scroll offsets grow
        // downward from the first row.
        scroll = QXScrollView::create(CGRectMake(0, 100, 200, kVisibleHeight));
        scroll->contentView()->setFlipped(true);
        content->addSubview(above);
        content->addSubview(scroll);
        content->addSubview(below);
        list = makeList(QXInfo::infoWithDictionary(
            Value(Dictionary{{"qxListItemView", Value(rowTemplate("ListTestStopRow"))}, {"qxItemHeight", kRowHeight}})));
        scroll->setDocumentView(list);
        items = rows(count);
        list->setItems(items);
        made->makeKeyAndOrderFront();
        // Gives the list time to build its first rows; callers look rows up as soon as this
        // returns.
        world.advance(std::chrono::milliseconds(100));
        // The fixture keeps the window as a QXWindow, while the caller gets the type it asked for
        // and can use that type's own settings. Another call replaces the window, scroll view,
        // list and items but reuses the same two outer controls, so tests that loop close each
        // window first.
        window = made;
        return made;
    }

    // Goes through sendEvent, so the whole key path is exercised rather than a direct call to the
    // step. The character is a tab in both directions; only the modifier flag marks Shift-Tab.
    void tab(bool shift = false)
    {
        window->sendEvent(Event::keyEvent(EventType::KeyDown, CGPointZero, shift ? platform::appkit::kEventModifierFlagShift : 0, 0,
            window->windowNumber(), "\t", "\t", false, platform::appkit::kVK_Tab));
    }
    // Null when the list has not built the row, which the tests use to tell built rows from
    // unbuilt ones.
    std::shared_ptr<View> row(size_t index) const { return list->rowViewForKey(TNQXListView::rowKey(items[index])); }
    // The row must already be built, as its pointer is used unchecked. A stop index past the end
    // throws from at().
    std::shared_ptr<View> stop(size_t index, size_t at) const { return row(index)->subviews().at(at); }
    CGFloat scrolledTo() const { return scroll->contentView()->bounds().origin.y; }
    // The pause after scrolling lets the list build the rows around the new offset before a test
    // asks for them.
    void scrollTo(CGFloat y)
    {
        scroll->contentView()->scrollToPoint(CGPointMake(0, y));
        scroll->reflectScrolledClipView();
        world.advance(std::chrono::milliseconds(100));
    }
    // True only when the whole view is inside the visible part. At offset 0 a stop in row 2 covers
    // 90 to 110 against a view of 0 to 100, so it counts as not shown.
    bool isShown(const View& view) const
    {
        const CGRect inList = view.convertRectToView(view.bounds(), list.get());
        return CGRectContainsRect(scroll->contentView()->bounds(), inList);
    }
    // Where the focus is: "above", "below", "list", "r<row>.<stop>", else "elsewhere".
    std::string focus() const
    {
        auto first = window->firstResponder();
        if (first == above)
            return "above";
        if (first == below)
            return "below";
        if (first == list)
            return "list";
        for (size_t index = 0; index < items.size(); ++index) {
            auto view = row(index);
            if (!view)
                continue;
            const auto& subviews = view->subviews();
            for (size_t at = 0; at < subviews.size(); ++at) {
                if (first == subviews[at])
                    return "r" + std::to_string(index) + "." + std::to_string(at);
            }
        }
        return "elsewhere";
    }

    // Declared ahead of the views, so it is constructed before them and destroyed after them.
    platform::testing::World world;
    std::shared_ptr<Control> above = std::make_shared<Control>(CGRectMake(10, 250, 20, 20));
    std::shared_ptr<Control> below = std::make_shared<Control>(CGRectMake(10, 20, 20, 20));
    std::shared_ptr<QXScrollView> scroll;
    std::shared_ptr<TNQXListView> list;
    TNQXListView::Items items;
    std::shared_ptr<QXWindow> window;
};

using Stops = std::vector<std::string>;

} // namespace

TEST_F(TabWorld, TabWalksEveryStopInScreenOrderAndShiftTabWalksBack)
{
    open(8);
    ASSERT_TRUE(window->makeFirstResponder(above));
    Stops walked;
    // Seventeen presses: eight rows of two stops make 16, and one more leaves the list for the
    // lower control.
    for (int press = 0; press < 17; ++press) {
        tab();
        walked.push_back(focus());
        // The visibility check applies only inside the list; the final stop below it has no place
        // in the scrolled content.
        if (auto now = std::dynamic_pointer_cast<View>(window->firstResponder()); now && now->isDescendantOf(*list)) {
            EXPECT_TRUE(isShown(*now)) << walked.back() << " scrolled into view";
        }
    }
    Stops expected;
    for (int index = 0; index < 8; ++index) {
        expected.push_back("r" + std::to_string(index) + ".0");
        expected.push_back("r" + std::to_string(index) + ".1");
    }
    expected.push_back("below");
    EXPECT_EQ(walked, expected) << "the list itself passed over on the way in";

    Stops back;
    for (int press = 0; press < 18; ++press) {
        tab(true);
        back.push_back(focus());
    }
    // Starts one past rbegin to drop "below", where the walk back begins. That leaves 16 stops
    // from r7.1 to r0.0, and the list and the upper control bring it to 18 presses.
    Stops expectedBack(expected.rbegin() + 1, expected.rend());
    expectedBack.push_back("list");
    expectedBack.push_back("above");
    EXPECT_EQ(back, expectedBack) << "from below onto the bottom row's last stop; off the top row onto the list, which has no focus element";
}

TEST_F(TabWorld, TheRowTabNeedsIsScrolledJustIntoViewAndBuilt)
{
    struct Case {
        const char* name;
        bool backward;
        CGFloat scrolledFrom;
        size_t fromRow;
        size_t fromStop;
        size_t builtRow;
        const char* landsOn;
        CGFloat scrolledTo;   // the built row's bottom at the visible bottom (Tab), its top at the visible top
    };
    // Row 5 covers 200 to 240, so its bottom meets the visible bottom at 240 - 100 = 140. Row 6
    // starts at 240, which becomes the offset when it is brought in from below.
    const Case cases[] = {
        {"Tab from the last stop of the last row built below the view", false, 0, 4, 1, 5, "r5.0", 6 * kRowHeight - kVisibleHeight},
        {"Shift-Tab from the first stop of the top row built", true, 400, 7, 0, 6, "r6.1", 6 * kRowHeight},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        open(20);
        scrollTo(each.scrolledFrom);
        // These two checks pin the starting state. If the list came to build further ahead, the
        // target row would already exist and the case would no longer show that the step builds
        // it.
        ASSERT_TRUE(row(each.fromRow)) << "built";
        ASSERT_FALSE(row(each.builtRow)) << "not built yet";
        ASSERT_TRUE(window->makeFirstResponder(stop(each.fromRow, each.fromStop)));
        tab(each.backward);
        EXPECT_EQ(focus(), each.landsOn);
        // Exact comparison works because the offsets are small whole numbers. It also catches a
        // step that scrolls further than needed.
        EXPECT_EQ(scrolledTo(), each.scrolledTo);
        window->close();
    }
}

TEST_F(TabWorld, AListIsFocusedItselfOnlyWhenItsRowsHaveNoStops)
{
    struct Case {
        const char* name;
        size_t stops;
        Stops forward;
        Stops backward;
    };
    // With stops the two directions differ: going down the list is passed over, while going up it
    // is reached after r0.0. Without stops it is the one place to land both ways.
    const Case cases[] = {
        {"rows without stops", 0, {"list", "below"}, {"list", "above"}},
        {"rows with stops", 1, {"r0.0", "r1.0", "r2.0", "below"}, {"r2.0", "r1.0", "r0.0", "list", "above"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        open(3, each.stops);
        ASSERT_TRUE(window->makeFirstResponder(above));
        Stops forward;
        for (size_t press = 0; press < each.forward.size(); ++press) {
            tab();
            forward.push_back(focus());
        }
        EXPECT_EQ(forward, each.forward);
        Stops backward;
        // Carries on from where the forward walk ended, on the lower control, so the forward
        // expectation has to hold for this one to mean anything.
        for (size_t press = 0; press < each.backward.size(); ++press) {
            tab(true);
            backward.push_back(focus());
        }
        EXPECT_EQ(backward, each.backward);
        window->close();
    }
}

TEST_F(TabWorld, FromTheListOrOneOfItsRowsTheStepStartsAtThatRow)
{
    open(6);
    auto owner = Row::make("owner");
    auto scope = QXScope::registerScopeForRoot(*owner);
    for (const auto& item : items)
        owner->addSubModel(item);
    // Makes row 3 the anchor, so a step from the list that ignored the selection and began at the
    // top would give r0.0 and fail.
    owner->selection()->selectAsAnchor(TNQXListView::rowKey(items[3]));
    world.advance(std::chrono::milliseconds(100));
    struct Case {
        const char* name;
        std::shared_ptr<View> from;
        bool backward;
        const char* landsOn;
    };
    // The row views are looked up while the table is built, before any Tab is sent. Focusing a row
    // itself puts the start ahead of its own controls, so Tab enters row 2 but Shift-Tab goes to
    // row 1.
    const Case cases[] = {
        {"Tab from the list: the anchor row's first stop", list, false, "r3.0"},
        {"Tab from a row: its own first stop", row(2), false, "r2.0"},
        {"Shift-Tab from a row: the last stop of the row above", row(2), true, "r1.1"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_TRUE(window->makeFirstResponder(each.from));
        tab(each.backward);
        EXPECT_EQ(focus(), each.landsOn);
    }
}

TEST_F(TabWorld, ShiftTabFromBelowLandsOnTheLastStopOfTheBottomRowInView)
{
    open(20);
    ASSERT_TRUE(row(19)) << "the last row is always built";
    // The list is still at offset 0 and row 19 covers 760 to 800, so the step has to pass over the
    // rows in view and scroll to the very end.
    ASSERT_FALSE(isShown(*stop(19, 1)));
    ASSERT_TRUE(window->makeFirstResponder(below));
    tab(true);
    EXPECT_EQ(focus(), "r19.1");
    EXPECT_TRUE(isShown(*stop(19, 1))) << "scrolled to " << scrolledTo();
}

TEST_F(TabWorld, TheFocusLeavesTheListThroughItsFocusElement)
{
    struct Case {
        const char* name;
        bool element;
        size_t fromRow;
        size_t fromStop;
        bool backward;
        const char* landsOn;
    };
    // Only Shift-Tab off the top tells the two setups apart: with an element the focus goes
    // straight to the upper control, without one it stops on the list. Row 7 starts outside the
    // view, at 280 to 320.
    const Case cases[] = {
        {"Tab past the last stop, with an element", true, 7, 1, false, "below"},
        {"Shift-Tab past the first stop, with an element", true, 0, 0, true, "above"},
        {"Tab past the last stop, without", false, 7, 1, false, "below"},
        {"Shift-Tab past the first stop, without: the list itself", false, 0, 0, true, "list"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        open(8);
        if (each.element)
            QXFocus::makeElement(list);
        ASSERT_TRUE(window->makeFirstResponder(stop(each.fromRow, each.fromStop)));
        tab(each.backward);
        EXPECT_EQ(focus(), each.landsOn);
        // Runs for the cases without an element too, and before the next open() replaces the list.
        QXFocus::removeElement(*list);
        window->close();
    }
}

TEST_F(TabWorld, TheStepFromARowLooksAtTheFirst500ViewsOfTheLoop)
{
    struct Case {
        const char* name;
        size_t stopsAbove;
        const char* found;
    };
    // With 499 controls in the top row the lower control is view 500 and is found; one more
    // control makes it view 501 and the search returns null.
    const Case cases[] = {
        {"the view below the list 500th along the loop", 499, "below"},
        {"501st", 500, "none"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        open(2, 0);
        // The loop from the list runs through the top row's controls first, all above the row that has the focus.
        for (size_t i = 0; i < each.stopsAbove; ++i)
            row(0)->addSubview(std::make_shared<Control>(CGRectMake(0, 0, 1, 1)));
        // Row 1 is the last row and has no stops, so the search finds nothing further in the rows
        // and has to go along the loop.
        ASSERT_TRUE(window->makeFirstResponder(row(1)));
        // The extra controls went in after the window was opened, so the loop is worked out again
        // to include them.
        window->recalculateKeyViewLoop();
        // Called directly because the null result is what matters here; a key press would show
        // only where the focus ended up.
        auto found = QXWindowListKeyViews::nextKeyViewFromListRow(*window, false);
        EXPECT_EQ(found == below ? "below" : found ? "another" : "none", std::string(each.found));
        window->close();
    }
}

TEST_F(TabWorld, APopoverOnThePlatformsTabOrderLeavesTheStopsWhereTheyAre)
{
    struct Case {
        const char* name;
        bool popover;
        bool markup;
        bool scrollsTheStopIn;
    };
    // Focus lands on r2.0 in all three cases, so scrolling is what tells the list's step from the
    // platform's order. The stop at 90 to 110 is cut by the view's edge at 100 until the list's
    // step brings it in.
    const Case cases[] = {
        {"a markup window", false, true, true},
        {"a popover on the platform's order", true, true, false},
        {"a window whose content code made", false, false, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        if (each.popover)
            open<Popover>(8, 2, each.markup)->setUsesAppKitTabOrder(true);
        else
            open(8, 2, each.markup);
        ASSERT_TRUE(window->makeFirstResponder(stop(1, 1)));
        ASSERT_FALSE(isShown(*stop(2, 0)));
        tab();
        EXPECT_EQ(focus(), "r2.0") << "the next along either order";
        EXPECT_EQ(isShown(*stop(2, 0)), each.scrollsTheStopIn) << "scrolled to " << scrolledTo();
        window->close();
    }
}

TEST_F(TabWorld, AFieldEditorStepsFromTheControlItEdits)
{
    open(3);
    // At x 100 the field comes after the row's controls at 10 and 50, which makes it the third
    // stop of row 1.
    auto field = std::make_shared<EditedControl>(CGRectMake(100, 10, 60, 20));
    row(1)->addSubview(field);
    auto editor = platform::appkit::FieldEditor::forWindow(*window);
    editor->attach(*field, field->bounds(), field);
    // The first responder is now the editor, not the field, so the step has to be traced back to
    // the control being edited to find its row.
    ASSERT_TRUE(window->makeFirstResponder(editor));
    // As the field asks when its editor takes Tab.
    window->selectNextKeyView();
    EXPECT_EQ(focus(), "r2.0");

    // The first step moved the focus to r2.0. Focusing the editor again, still without a new
    // attach, starts the backward step from the same field.
    ASSERT_TRUE(window->makeFirstResponder(editor));
    window->selectPreviousKeyView();
    EXPECT_EQ(focus(), "r1.1") << "the stop before the field, in its own row";
}
