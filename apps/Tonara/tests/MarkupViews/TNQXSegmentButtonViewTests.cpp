// TNQXSegmentButtonViewTests: the group found in the tree, the keyboard stops of radio groups and tabs, Return, the
// arrow keys along the group with their modifiers and ends, and VoiceOver's cursor left alone.
#include "TNQXSegmentButtonView.h"

#include <functional>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "MWVoiceOver.h"
#include "QXAccessibilityFocusRecord.h"
#include "QXBuilderAction.h"
#include "QXInfo.h"

#include <gtest/gtest.h>

using platform::appkit::Event;
using platform::appkit::EventModifierFlags;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

using Segment = TNQXSegmentButtonView;

// A view that notes the keys passed on to it from below.
class Row : public View {
public:
    // The frame goes straight to View, so the row's place in the window is fixed when it is made;
    // segment frames are given relative to it.
    explicit Row(CGRect frame) : View(frame) { }
    // The base is not called, so an event ends here. The codes stay in order of arrival, which
    // lets a test tell a key passed up the responder chain from one the segment swallowed.
    void keyDown(const Event& event) override { passedOn.push_back(event.keyCode); }
    std::vector<uint16_t> passedOn;
};

// The characters are left empty, so a test press is told apart by its key code and modifier flags
// alone.
Event key(uint16_t code, EventModifierFlags flags = 0)
{
    return Event::keyEvent(platform::appkit::EventType::KeyDown, CGPointZero, flags, 0, 0, "", "", false, code);
}

// A row of segments in a shown window: each 60 points wide, laid out left to right.
class SegmentRow : public ::testing::Test {
protected:
    // Segments need a window before they can become first responder, so the row is in the content
    // view before a test adds to it.
    SegmentRow() { window->orderFront(); window->contentView()->addSubview(row); }
    ~SegmentRow() override
    {
        // VoiceOver's state and the focus record are set through free functions and would outlive
        // this fixture. Resetting them here also covers a test that an ASSERT ended early.
        MWSetVoiceOverActive(false);
        clearAccessibilityFocusRecord();
        window->close();
        // Work queued by closing the window runs now, while the row and the click list still
        // exist.
        world.runUntilIdle();
    }

    // Makes a segment at `x` in the parent's coordinates. That `x` also serves as its identity: a
    // click appends it to `clicked`. The dictionary is taken by value, so adding the action leaves
    // a shared one such as `kTabs` as it was.
    std::shared_ptr<Segment> segment(
        const std::shared_ptr<View>& parent, double x, bool selected = false, Dictionary info = {})
    {
        auto made = std::make_shared<Segment>(CGRectMake(x, 0, 60, 24));
        // The block captures the fixture itself, so it must not run once the fixture is gone.
        info.set("qxBuilderAction", Value(QXBuilderAction::initWithBlock([this, at = x] { clicked.push_back(at); })));
        EXPECT_TRUE(made->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info)))).ok());
        made->setState(selected ? 1 : 0);
        parent->addSubview(made);
        return made;
    }
    // Three neighbours at 0, 60 and 120. `selected` is compared with each index, so -1 matches
    // none and leaves all three off.
    std::vector<std::shared_ptr<Segment>> three(int selected, Dictionary info = {})
    {
        return {segment(row, 0, selected == 0, info), segment(row, 60, selected == 1, info), segment(row, 120, selected == 2, info)};
    }
    bool isFirstResponder(const std::shared_ptr<Segment>& segment) const
    {
        // The cast gives both sides the same pointer type, so this compares object identity.
        return window->firstResponder() == std::static_pointer_cast<platform::appkit::Responder>(segment);
    }

    // Declared first, so it is built before the window and the views and destroyed after them.
    platform::testing::World world;
    std::shared_ptr<Window> window = Window::create(CGRectMake(0, 0, 400, 200));
    std::shared_ptr<Row> row = std::make_shared<Row>(CGRectMake(10, 10, 300, 40));
    std::vector<double> clicked;
};

// Passing this as the info turns a segment into a tab; without it the segment is a plain radio
// button.
const Dictionary kTabs{{"axSubrole", "AXTabButton"}};

} // namespace

TEST_F(SegmentRow, OnlyTheSelectedSegmentIsAKeyStopUnlessNoneIsOrTheyAreTabs)
{
    struct Case {
        const char* name;
        int selected;   // -1: none.
        Dictionary info;
        std::vector<bool> stops;
    };
    const Case cases[] = {
        {"the middle one selected", 1, {}, {false, true, false}},
        {"none selected: every one reachable", -1, {}, {true, true, true}},
        {"tabs: every tab, the middle one selected", 1, kTabs, {true, true, true}},
        {"the info's opt-out comes first", 1, {{"qxCanBecomeKeyView", false}}, {false, false, false}},
    };
    // The four cases share one window and one row, so each must begin with an empty row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop walks this local list while the removals change the row's own. A selected
        // segment left over from the first case would join the group and spoil the case with none
        // selected.
        const auto earlier = row->subviews();
        for (const auto& old : earlier)
            old->removeFromSuperview();
        auto segments = three(c.selected, c.info);
        // Asked only once all three are in the row, because a segment's answer depends on its
        // siblings' states.
        for (size_t i = 0; i < segments.size(); ++i)
            EXPECT_EQ(segments[i]->canBecomeKeyView(), c.stops[i]) << i;
    }
}

TEST_F(SegmentRow, ItIsARadioButtonOrATabToAssistiveTechnologies)
{
    auto plain = segment(row, 0);
    auto tab = segment(row, 60, false, kTabs);
    // The role is the same for both; only the subrole and the description set a tab apart.
    EXPECT_EQ(plain->accessibilityRole(), "AXRadioButton");
    EXPECT_EQ(tab->accessibilityRole(), "AXRadioButton");
    EXPECT_EQ(plain->accessibilitySubrole(), std::nullopt);
    EXPECT_EQ(tab->accessibilitySubrole(), "AXTabButton");
    EXPECT_EQ(tab->accessibilityRoleDescription(), "tab");
    EXPECT_EQ(plain->accessibilityRoleDescription(), "radio button");
    plain->setState(1);
    EXPECT_EQ(plain->accessibilityValue(), Value(int64_t{1}));
}

TEST_F(SegmentRow, TheArrowKeysMoveAlongTheGroupAndStopAtItsEnds)
{
    auto segments = three(0);
    struct Step {
        const char* name;
        size_t from;
        uint16_t code;
        EventModifierFlags flags;
        size_t to;
        bool passedOn;
    };
    // `from` equal to `to` has two meanings, parted by `passedOn`: false is a key swallowed at an
    // end, true a key left to the row.
    const Step steps[] = {
        {"right moves on", 0, Segment::kRightArrowKeyCode, 0, 1, false},
        {"down moves on", 1, Segment::kDownArrowKeyCode, 0, 2, false},
        {"right at the end: swallowed, no wrap", 2, Segment::kRightArrowKeyCode, 0, 2, false},
        {"up moves back", 2, Segment::kUpArrowKeyCode, 0, 1, false},
        {"left with Shift still moves", 1, Segment::kLeftArrowKeyCode, platform::appkit::kEventModifierFlagShift, 0, false},
        {"left at the start: swallowed, no wrap", 0, Segment::kLeftArrowKeyCode, 0, 0, false},
        {"with Option: passed on", 0, Segment::kRightArrowKeyCode, platform::appkit::kEventModifierFlagOption, 0, true},
        {"with Command: passed on", 0, Segment::kRightArrowKeyCode, platform::appkit::kEventModifierFlagCommand, 0, true},
        {"with Control: passed on", 0, Segment::kRightArrowKeyCode, platform::appkit::kEventModifierFlagControl, 0, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Focus is placed afresh for each step, so one step's result does not carry into the next.
        ASSERT_TRUE(window->makeFirstResponder(segments[step.from]));
        row->passedOn.clear();
        segments[step.from]->keyDown(key(step.code, step.flags));
        EXPECT_TRUE(isFirstResponder(segments[step.to]));
        EXPECT_EQ(row->passedOn.size(), step.passedOn ? 1u : 0u);
    }
    // After nine steps no action has run: the arrows move the focus and do not click.
    EXPECT_TRUE(clicked.empty());
}

TEST_F(SegmentRow, TabsLeaveUpAndDownToTheButton)
{
    auto tabs = three(0, kTabs);
    // The middle tab has a neighbour on both sides, so a wrong move by either key would show.
    ASSERT_TRUE(window->makeFirstResponder(tabs[1]));
    for (uint16_t code : {Segment::kDownArrowKeyCode, Segment::kUpArrowKeyCode}) {
        tabs[1]->keyDown(key(code));
        EXPECT_TRUE(isFirstResponder(tabs[1]));
    }
    // Compares the codes as well as their order, so both keys must have reached the row, once
    // each.
    EXPECT_EQ(row->passedOn, (std::vector<uint16_t>{Segment::kDownArrowKeyCode, Segment::kUpArrowKeyCode}));
    tabs[1]->keyDown(key(Segment::kRightArrowKeyCode));
    EXPECT_TRUE(isFirstResponder(tabs[2]));
}

TEST_F(SegmentRow, ReturnOrEnterWithoutModifiersClicks)
{
    auto segments = three(-1);
    struct Press {
        const char* name;
        uint16_t code;
        EventModifierFlags flags;
        bool clicks;
    };
    const Press presses[] = {
        {"Return", Segment::kReturnKeyCode, 0, true},
        {"keypad Enter", Segment::kKeypadEnterKeyCode, 0, true},
        {"Return with Shift: passed on", Segment::kReturnKeyCode, platform::appkit::kEventModifierFlagShift, false},
        {"Return with Command: passed on", Segment::kReturnKeyCode, platform::appkit::kEventModifierFlagCommand, false},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.name);
        clicked.clear();
        row->passedOn.clear();
        // The event is handed to the segment directly; no segment is made first responder here.
        segments[1]->keyDown(key(press.code, press.flags));
        // A click must come from the middle segment, at 60, and exactly once; a second one would
        // make the list longer.
        EXPECT_EQ(clicked, press.clicks ? std::vector<double>{60} : std::vector<double>{});
        EXPECT_EQ(row->passedOn.size(), press.clicks ? 0u : 1u);
    }
}

TEST_F(SegmentRow, AHiddenSegmentIsOutOfTheGroupAndSkipped)
{
    auto segments = three(-1);
    segments[1]->setHidden(true);
    const auto group = segments[0]->segmentGroup();
    ASSERT_EQ(group.size(), 2u);
    EXPECT_EQ(group[0], segments[0]);
    EXPECT_EQ(group[1], segments[2]);
    ASSERT_TRUE(window->makeFirstResponder(segments[0]));
    // Index 1 is hidden, so one press goes from index 0 to index 2.
    segments[0]->keyDown(key(Segment::kRightArrowKeyCode));
    EXPECT_TRUE(isFirstResponder(segments[2]));
}

TEST_F(SegmentRow, ALoneSegmentFindsItsGroupUnderTheNearestAncestorHoldingSeveralInWindowOrder)
{
    // Each segment wrapped in a container of its own, the containers in the tree against their order on screen.
    std::vector<std::shared_ptr<Segment>> byX;
    // The list is filled in order of creation: [0] stands at 120, [1] at 0 and [2] at 60.
    for (double x : {120.0, 0.0, 60.0}) {
        auto wrapper = std::make_shared<View>(CGRectMake(x, 0, 60, 30));
        row->addSubview(wrapper);
        // Each segment sits at 0 in its own wrapper, so their frames are all alike and only window
        // coordinates can order them.
        byX.push_back(segment(wrapper, 0));
    }
    // Elsewhere in the window, a pair of its own.
    auto other = std::make_shared<View>(CGRectMake(10, 100, 300, 40));
    // The pair shares the content view with the row. A search that climbed past the row would find
    // five segments instead of three.
    window->contentView()->addSubview(other);
    auto pairFirst = segment(other, 0);
    segment(other, 60);

    const auto group = byX[0]->segmentGroup();
    ASSERT_EQ(group.size(), 3u) << "the row's segments only, not the pair";
    // Left to right in the window the places are 0, 60 and 120, which are entries 1, 2 and 0.
    EXPECT_EQ(group[0], byX[1]);
    EXPECT_EQ(group[1], byX[2]);
    EXPECT_EQ(group[2], byX[0]);
    EXPECT_EQ(pairFirst->segmentGroup().size(), 2u) << "a superview with several keeps its own";

    auto alone = std::make_shared<Segment>(CGRectMake(0, 0, 60, 24));
    EXPECT_EQ(alone->segmentGroup(), (std::vector<std::shared_ptr<Segment>>{alone})) << "no ancestors: itself";
}

TEST_F(SegmentRow, WhileVoiceOverRunsWithItsCursorElsewhereTheArrowKeysAreSwallowed)
{
    auto segments = three(0);
    ASSERT_TRUE(window->makeFirstResponder(segments[0]));
    MWSetVoiceOverActive(true);
    // The record names another segment than the one that gets the key, which is what holds the
    // arrow back.
    setAccessibilityFocusRecord(segments[2], segments[0]);
    segments[0]->keyDown(key(Segment::kRightArrowKeyCode));
    EXPECT_TRUE(isFirstResponder(segments[0]));
    EXPECT_TRUE(row->passedOn.empty()) << "swallowed";

    setAccessibilityFocusRecord(segments[0], segments[0]);
    segments[0]->keyDown(key(Segment::kRightArrowKeyCode));
    EXPECT_TRUE(isFirstResponder(segments[1])) << "the cursor is on this segment";

    MWSetVoiceOverActive(false);
    // The record names segment 0 while segment 1 gets the key. With VoiceOver on, this mismatch
    // would swallow the arrow, so the move shows that the record is ignored.
    setAccessibilityFocusRecord(segments[0], segments[0]);
    segments[1]->keyDown(key(Segment::kRightArrowKeyCode));
    EXPECT_TRUE(isFirstResponder(segments[2])) << "the record counts only while VoiceOver runs";
}
