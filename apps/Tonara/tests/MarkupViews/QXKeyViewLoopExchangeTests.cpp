// QXKeyViewLoopExchangeTests: Tab and Shift-Tab in a markup window through a small scrolled list of rows with focus
// stops: from row to row, out of the list, onto its last stop from below, a popover on the platform's tab order, and
// a field editor inside the list.
#include "QXKeyViewLoopExchange.h"

#include <algorithm>
#include <vector>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/FieldEditor.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/Dispatch/testing/World.h"

#include "QXMarkupTransition.h"
#include "QXWindow.h"
#include "TNQXPopoverContentFollow.h"

#include <gtest/gtest.h>

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Responder;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// Accepting first responder is what lets the key view loop stop here; a plain row does not, so Tab
// passes from stop to stop.
class Stop : public View {
public:
    explicit Stop(CGRect frame) : View(frame) { }
    bool acceptsFirstResponder() const override { return true; }
};

class Row : public View {
public:
    explicit Row(CGRect frame) : View(frame) { }
    std::vector<std::shared_ptr<Stop>> stops;
};

// A flipped list of three rows, 120 points each, two stops in each row
// 80 points down: the document of a scroll view that shows 150 points.
class List : public View {
public:
    // Three rows of 120 points fill the 360. Flipped, the first row is at the top and a scroll
    // offset of 0 shows the list's beginning.
    List() : View(CGRectMake(0, 0, 300, 360)) { setFlipped(true); }
    // Views take their subviews once they are shared.
    static std::shared_ptr<List> make()
    {
        auto list = std::make_shared<List>();
        list->addRows();
        return list;
    }
    void addRows()
    {
        for (int i = 0; i < 3; ++i) {
            auto row = std::make_shared<Row>(CGRectMake(0, 120 * i, 300, 120));
            for (int j = 0; j < 2; ++j) {
                // The frame is in the row's coordinates, so in the list the stops lie at 80, 200
                // and 320. With 150 points showing and nothing scrolled, only the first row's
                // stops are in view.
                auto stop = std::make_shared<Stop>(CGRectMake(10 + 150 * j, 80, 20, 20));
                row->addSubview(stop);
                row->stops.push_back(stop);
            }
            addSubview(row);
            rows.push_back(row);
        }
    }
    // The list can hold the focus itself, which outsideList needs: it answers for that case alone.
    bool acceptsFirstResponder() const override { return true; }

    // Row by row and left to right within a row, the order Tab is meant to follow. The last
    // element is therefore the second stop of the third row.
    std::vector<std::shared_ptr<Stop>> stops() const
    {
        std::vector<std::shared_ptr<Stop>> all;
        for (const auto& row : rows)
            all.insert(all.end(), row->stops.begin(), row->stops.end());
        return all;
    }
    // The list counts as holding itself, and null is held by nobody, so callers can pass the
    // result of a failed cast.
    bool holds(const View* view) const { return view && (view == this || view->isDescendantOf(*this)); }

    std::vector<std::shared_ptr<Row>> rows;
};

// A markup popover window of the application, as the exchanges see it.
class Popover : public QXWindow, public TNQXPopoverContentFollow {
public:
    Popover(Key key, CGRect frame) : QXWindow(key, frame) { }
};

} // namespace

class KeyViewLoop : public ::testing::Test {
protected:
    KeyViewLoop()
    {
        TNQXRegisterMarkupTransitions();
        installTransitionSwizzles();
        // The steps are shared by all windows and outlive a single test, so each fixture puts in
        // its own. The lambdas capture this and must not be called once the fixture is gone.
        auto& steps = QXKeyViewLoopExchange::listSteps();
        // Counted before the move is tried, so a step that finds no further stop counts as well;
        // zero means the exchange never asked.
        steps.selectKeyViewThroughRows = [this](QXWindow& window, const std::shared_ptr<View>& from, bool backward) {
            ++throughRows;
            return moveThroughRows(window, from, backward);
        };
        steps.nextKeyViewFromListRow = [this](Window& window, bool backward) { return outsideList(window, backward); };
        // The answer says whether preparing changed the rows. True makes the exchange build the
        // key view loop once more.
        steps.revealNeighbourRowForFirstResponder = [this](Window&, bool) {
            ++prepared;
            return prepareChangesRows;
        };
        steps.settleBackwardFocusInList = [this](Window& window, const std::shared_ptr<Responder>& previous) {
            followUp(window, previous);
        };
    }
    ~KeyViewLoop() override
    {
        // The reset comes first, while the members the steps reach through this are still alive.
        // The windows are closed after it, and the last call lets the work queued by closing
        // finish before the next test.
        TNQXResetTransitionExchangesForTesting();
        for (const auto& each : platform::appkit::applicationWindows())
            each->close();
        world.runUntilIdle();
    }

    template<class T = QXWindow>
    std::shared_ptr<T> windowWithList()
    {
        // The window type picks the behaviour under test: a markup window, a popover or a plain
        // platform window, all with the same views. The scroll view covers 100 to 250 of the
        // content's height, with one stop on either side of it.
        auto made = Window::create<T>(CGRectMake(100, 100, 300, 300));
        made->contentView()->addSubview(above);
        made->contentView()->addSubview(scroll);
        made->contentView()->addSubview(below);
        scroll->setDocumentView(list);
        made->makeKeyAndOrderFront();
        return made;
    }

    void tab(Window& window, bool shift = false)
    {
        // The key goes in through sendEvent, so the window's own handling of Tab runs as it would
        // for a user. Backward differs in the Shift flag alone.
        window.sendEvent(Event::keyEvent(EventType::KeyDown, CGPointZero, shift ? platform::appkit::kEventModifierFlagShift : 0,
            0, window.windowNumber(), "\t", "\t", false, platform::appkit::kVK_Tab));
    }
    CGFloat scrolledTo() const { return scroll->contentView()->bounds().origin.y; }
    bool isShown(const View& view) const
    {
        // The clip view's bounds are in the document's coordinates, so the view's rectangle is
        // taken to the list before comparing. A stop that is partly cut off does not count as
        // shown.
        const CGRect inList = view.convertRectToView(view.bounds(), list.get());
        return CGRectContainsRect(scroll->contentView()->bounds(), inList);
    }

    // Declared first, so it is built before the views and destroyed after them.
    platform::testing::World world;
    std::shared_ptr<Stop> above = std::make_shared<Stop>(CGRectMake(10, 270, 20, 20));
    std::shared_ptr<platform::appkit::ScrollView> scroll = platform::appkit::ScrollView::create(CGRectMake(0, 100, 300, 150));
    std::shared_ptr<List> list = List::make();
    std::shared_ptr<Stop> below = std::make_shared<Stop>(CGRectMake(10, 20, 20, 20));
    int throughRows = 0;
    int prepared = 0;
    bool prepareChangesRows = false;

private:
    // The rows' stops in list order: the next or previous one takes the focus, scrolled into view.
    bool moveThroughRows(QXWindow& window, const std::shared_ptr<View>& from, bool backward)
    {
        // The view stepped from may be a stop or something inside one, such as a field editor.
        const auto stops = list->stops();
        auto stop = std::find_if(stops.begin(), stops.end(), [&](const auto& each) {
            return from && (from.get() == each.get() || from->isDescendantOf(*each));
        });
        // Focus outside the stops, as on the view below or on the list itself, is not this step's
        // business; false hands the step on.
        if (stop == stops.end())
            return false;
        // At either end there is no stop left in that direction. False lets the focus leave the
        // list instead of wrapping round.
        if (backward ? stop == stops.begin() : stop + 1 == stops.end())
            return false;
        const auto& next = backward ? *(stop - 1) : *(stop + 1);
        window.makeFirstResponder(next);
        // Taking the focus does not scroll by itself here, so a changed offset is the sign that
        // this step ran; the popover test relies on that.
        next->scrollRectToVisible(next->bounds());
        return true;
    }
    // From the list itself, the first view along the loop beyond it.
    std::shared_ptr<View> outsideList(Window& window, bool backward)
    {
        // From a stop the answer is null, which leaves the step to the key view loop.
        if (window.firstResponder().get() != list.get())
            return nullptr;
        auto view = std::static_pointer_cast<View>(list);
        // The loop of key views can be a ring without a null end, so the walk is bounded; 500 is
        // far more than the few views in these windows.
        for (int i = 0; i < 500 && view; ++i) {
            view = backward ? view->previousKeyView() : view->nextKeyView();
            if (view && !list->holds(view.get()) && view->canBecomeKeyView())
                return view;
        }
        return nullptr;
    }
    void followUp(Window& window, const std::shared_ptr<Responder>& previous)
    {
        auto now = std::dynamic_pointer_cast<View>(window.firstResponder());
        // The follow-up is for focus that has just entered the list. It does nothing if the focus
        // is elsewhere now, or was already inside before, or a backward step within the list would
        // be thrown to its end.
        if (!list->holds(now.get()) || list->holds(dynamic_cast<const View*>(previous.get())))
            return;
        auto last = list->stops().back();
        if (now != last)
            window.makeFirstResponder(last);
        // Scrolled even when the loop had already chosen the last stop, since the loop leaves the
        // offset alone.
        last->scrollRectToVisible(last->bounds());
    }
};

TEST_F(KeyViewLoop, TabFromARowsLastStopGoesToTheNextRowsFirstScrolledIntoView)
{
    auto window = windowWithList();
    auto& first = list->rows[0]->stops[1];
    auto& next = list->rows[1]->stops[0];
    ASSERT_TRUE(window->makeFirstResponder(first));
    // The next stop lies at 200 to 220 in the list while 0 to 150 is showing, so it can only come
    // into view by scrolling.
    ASSERT_FALSE(isShown(*next));
    tab(*window);
    EXPECT_EQ(window->firstResponder(), next);
    EXPECT_TRUE(isShown(*next)) << "scrolled to " << scrolledTo();
    EXPECT_EQ(window->keyViewLoopRecalculations(), 0) << "the rows' step came first and ended the step";
    tab(*window, true);
    EXPECT_EQ(window->firstResponder(), first) << "and back";
}

TEST_F(KeyViewLoop, TabLeavesTheListAfterItsLastStop)
{
    auto window = windowWithList();
    // From the last stop: no stop is left, the loop made afresh carries the focus below the list.
    ASSERT_TRUE(window->makeFirstResponder(list->stops().back()));
    tab(*window);
    EXPECT_EQ(window->firstResponder(), below);
    // Made afresh once, after the rows' step had answered false for the last stop.
    EXPECT_EQ(window->keyViewLoopRecalculations(), 1);
    EXPECT_EQ(prepared, 1) << "the row had its chance to prepare the step";

    // From the list itself the lists name the view after it.
    ASSERT_TRUE(window->makeFirstResponder(list));
    tab(*window);
    EXPECT_EQ(window->firstResponder(), below);
    EXPECT_EQ(prepared, 1) << "a view outside the list ends the step before any preparing";

    // Rows a preparation changed make the loop afresh once more.
    prepareChangesRows = true;
    ASSERT_TRUE(window->makeFirstResponder(list->stops().back()));
    // The count runs on through the steps above, so this one is measured as a difference: one for
    // the step itself and one more because preparing reported changed rows.
    const int before = window->keyViewLoopRecalculations();
    tab(*window);
    EXPECT_EQ(window->keyViewLoopRecalculations(), before + 2);
    EXPECT_EQ(window->firstResponder(), below);
}

TEST_F(KeyViewLoop, ShiftTabFromBelowLandsOnTheListsLastStopInView)
{
    auto window = windowWithList();
    ASSERT_TRUE(window->makeFirstResponder(below));
    // The last stop lies at 320 to 340, out of view at offset 0. The loop reaches it without help,
    // as the popover test shows, so the scrolling is what the follow-up adds.
    tab(*window, true);
    EXPECT_EQ(window->firstResponder(), list->stops().back());
    EXPECT_TRUE(isShown(*list->stops().back())) << "scrolled to " << scrolledTo();
}

TEST_F(KeyViewLoop, APopoverOnThePlatformsTabOrderSkipsTheRows)
{
    auto window = windowWithList<Popover>();
    window->setUsesAppKitTabOrder(true);
    ASSERT_TRUE(window->makeFirstResponder(list->rows[0]->stops[1]));
    tab(*window);
    // The rows' step would have chosen the same stop, so the focus alone proves nothing; the call
    // count and the offset below tell the two ways apart.
    EXPECT_EQ(window->firstResponder(), list->rows[1]->stops[0]) << "the next along the loop";
    EXPECT_EQ(throughRows, 0);
    EXPECT_EQ(scrolledTo(), 0) << "nothing scrolled it into view";
    EXPECT_EQ(window->keyViewLoopRecalculations(), 1) << "the window's own layer still made the loop afresh";

    ASSERT_TRUE(window->makeFirstResponder(below));
    tab(*window, true);
    EXPECT_EQ(window->firstResponder(), list->stops().back());
    EXPECT_EQ(scrolledTo(), 0) << "no follow-up";

    // Changed on the open window, so the tab order is looked up at each step and not fixed when
    // the window is made.
    window->setUsesAppKitTabOrder(false);
    ASSERT_TRUE(window->makeFirstResponder(list->rows[0]->stops[1]));
    tab(*window);
    EXPECT_EQ(throughRows, 1) << "the same popover on the markup's order";
}

TEST_F(KeyViewLoop, ShiftTabFromAFieldEditorInsideTheListStaysWhereTheLoopPutIt)
{
    auto window = windowWithList();
    const auto& field = list->rows[0]->stops[0];
    auto editor = platform::appkit::FieldEditor::forWindow(*window);
    // Attached to a stop of the first row, the editor counts as inside the list, and the follow-up
    // returns early because the previous responder was already there.
    editor->attach(*field, field->bounds(), nullptr);
    ASSERT_TRUE(window->makeFirstResponder(editor));
    // As the field's client asks when the editor takes Shift-Tab.
    window->selectPreviousKeyView();
    EXPECT_EQ(window->firstResponder(), field) << "the field the editor edits, inside the list: no jump to the last stop";

    // The same step from a view outside the list goes on to the last stop.
    ASSERT_TRUE(window->makeFirstResponder(below));
    // Called directly, without a key event: the follow-up belongs to the backward step and not to
    // the Tab key.
    window->selectKeyViewPrecedingView(below);
    EXPECT_EQ(window->firstResponder(), list->stops().back());
}

TEST_F(KeyViewLoop, WindowsOtherThanMarkupWindowsStepAsThePlatformDoes)
{
    // The exchanges are installed by the fixture here too, so the zeros below show that a plain
    // window passes through them untouched.
    auto window = windowWithList<Window>();
    ASSERT_TRUE(window->makeFirstResponder(list->rows[0]->stops[1]));
    tab(*window);
    EXPECT_EQ(throughRows, 0);
    EXPECT_EQ(window->keyViewLoopRecalculations(), 0);
    EXPECT_EQ(prepared, 0);
}
