// TNQXHSplitViewTests: the width's limits, the stored width and its default, the detail pane's even width on 1×
// screens, the divider's grab zone and drag, what is stored when, too few panes, the panes' markup laid out once per
// size in a pass, and the accessibility children.
#include "TNQXHSplitView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/ColorCatalog.h"
#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/WindowCursorRects.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/testing/ScratchFolder.h"

#include "QXDrawView.h"
#include "QXMarkupAccessibilityHostView.h"
#include "SmallWidgetsTesting.h"
#include "TNQXListView.h"

using namespace smallwidgets;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::foundation::Array;

namespace {

// The same name installs and restores the hook; the two calls have to agree on it for the right
// entry to be removed.
constexpr const char* kDefaultsHook = "TNQXHSplitViewTests";
constexpr const char* kWidthKey = "TestSidebarWidth";
constexpr CGFloat kHeight = 400;

// Standard defaults of the test's own, in a folder of its own.
class PrivateStandardDefaults {
public:
    // The hook makes the standard defaults resolve to this suite, so the split view reads and
    // writes the test's own folder. It must be in place before a split view is opened.
    PrivateStandardDefaults()
    {
        m_defaults = platform::defaults::UserDefaults::suite("TNQXHSplitViewTests", m_folder.path());
        (void)platform::defaults::standardUserDefaultsHook().install(kDefaultsHook, [defaults = m_defaults](const auto&) { return defaults; });
    }
    // Runs before the members are destroyed, so the hook is gone by the time the suite and its
    // folder go.
    ~PrivateStandardDefaults() { platform::defaults::standardUserDefaultsHook().restore(kDefaultsHook); }
    const std::shared_ptr<platform::defaults::UserDefaults>& defaults() const { return m_defaults; }
    // Gives nullopt both when nothing is stored and when the stored value is no number.
    std::optional<double> stored() const
    {
        auto value = m_defaults->objectForKey(kWidthKey);
        return value ? value->doubleValue() : std::nullopt;
    }

private:
    // Declared ahead of the defaults so that it is destroyed after them: the folder outlasts this
    // object's hold on the suite kept in it.
    platform::foundation::testing::ScratchFolder m_folder {"split-defaults"};
    std::shared_ptr<platform::defaults::UserDefaults> m_defaults;
};

// A pane that lays its children out itself and counts how often it is asked to.
class CountingPane : public QXDrawView {
public:
    // Custom layout routes the pane's layout into layoutChildren below, where it can be counted.
    CountingPane() { vlFlexLayout()->setCustom(true); }
    void layoutChildren(const std::vector<std::shared_ptr<View>>&, CGRect, bool) override { ++layouts; }
    int layouts = 0;
};

// The class is set last, so an nsClass among the extra keys would be replaced.
Dictionary paneInfo(Dictionary extra = {})
{
    extra.set("nsClass", Value(QXClass("QXDrawView")));
    return extra;
}

// Adds the given number of plain panes to the keys. Two make a working split view; the test for
// too few passes 1.
Dictionary splitInfo(Dictionary keys, int panes = 2)
{
    Array children;
    for (int index = 0; index < panes; ++index)
        children.append(Value(paneInfo()));
    keys.set("qxChildViews", Value(std::move(children)));
    return keys;
}

// Holds the window together with the view, so the window lives as long as a test uses the panes.
// The widths are read from the current frames at each call and change as soon as the divider
// moves.
struct Split {
    std::shared_ptr<ScaledWindow> window;
    std::shared_ptr<TNQXHSplitView> view;

    std::vector<std::shared_ptr<View>> panes() const { return view->panes(); }
    // at() throws when there is no such pane, instead of reading past the end.
    CGFloat sidebar() const { return panes().at(0)->frame().size.width; }
    CGFloat detail() const { return panes().at(1)->frame().size.width; }
    CGFloat edge() const { return CGRectGetMaxX(panes().at(0)->frame()); }
    // The pointer at `x` of the split view, halfway down, as the window reports it.
    Event mouse(EventType type, CGFloat x) const
    {
        // The view fills the window from its origin, so x can serve as a window coordinate
        // unchanged. The height is 200, half of 400, well away from the ends of the divider.
        return Event::mouseEvent(type, CGPointMake(x, kHeight / 2), 0, 1, window->windowNumber(), 1, 0);
    }
};

// A split view `width` wide in a window of `scale`, made from `info`.
Split openSplit(Dictionary info, CGFloat width = 700, CGFloat scale = 2)
{
    // The class is registered before the info is turned into an object, as the info names it in
    // nsClass.
    TNQXRegisterHSplitView();
    Split split;
    split.window = platform::appkit::Window::create<ScaledWindow>(CGRectMake(0, 0, width, kHeight), scale);
    info.set("nsClass", Value(QXClass("TNQXHSplitView")));
    auto made = vlObjectFromInfo<TNQXHSplitView>(QXInfo::infoWithDictionary(Value(std::move(info))), "TNQXHSplitView");
    platform::check(made.ok(), "a test's split view");
    split.view = made.value();
    // The view joins the window before it gets its size, so the sizing that places the panes
    // happens in a window of the given scale.
    split.window->contentView()->addSubview(split.view);
    split.view->setFrame(CGRectMake(0, 0, width, kHeight));
    return split;
}

// The defaults describe a sidebar of 240 that may range from 220 to 420, with no claim by the
// detail pane. Each test changes just the limits it is about.
Dictionary keys(const char* widthKey, double defaultWidth = 240, double minimum = 220, double maximum = 420, double detailMinimum = 0)
{
    return Dictionary {{"qxSidebarWidthKey", widthKey}, {"qxSidebarDefaultWidth", defaultWidth}, {"qxSidebarMinimumWidth", minimum},
        {"qxSidebarMaximumWidth", maximum}, {"qxDetailMinimumWidth", detailMinimum}};
}

} // namespace

TEST(TNQXHSplitView, SidebarWidthIsKeptWithinItsLimitsInWholePoints)
{
    platform::testing::World world;
    PrivateStandardDefaults defaults;
    struct Row {
        const char* name;
        double minimum, maximum, detailMinimum, available, proposed, width;
    };
    // The detail minimum and the 1-point divider come off the available width: 800 - 480 - 1
    // leaves 319, below the maximum of 420. With 400 available only 199 would remain, less than
    // the minimum, so the sidebar gets 220 whatever is proposed. Where the limits cross, as with
    // 300 and 250, the maximum decides.
    const Row rows[] = {
        {"above the maximum", 220, 420, 0, 700, 500, 420},
        {"below the minimum", 220, 420, 0, 700, 100, 220},
        {"within", 220, 420, 0, 700, 300, 300},
        {"a half goes up", 220, 420, 0, 700, 240.5, 241},
        {"less than a half goes down", 220, 420, 0, 700, 240.4, 240},
        {"the detail minimum leaves too little: the minimum, small", 220, 420, 200, 400, 100, 220},
        {"the detail minimum leaves too little: the minimum, large", 220, 420, 200, 400, 500, 220},
        {"the detail minimum takes from the maximum", 220, 420, 480, 800, 400, 319},
        {"a maximum below the minimum wins", 300, 250, 0, 700, 100, 250},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto split = openSplit(splitInfo(keys("", 240, row.minimum, row.maximum, row.detailMinimum)));
        EXPECT_DOUBLE_EQ(split.view->constrainedSidebarWidth(row.proposed, row.available), row.width);
        // The delegate call has no available width to take, so it uses the view's own 700, the
        // default of openSplit. That is why it is compared with a second call for 700 and not with
        // the row's width.
        EXPECT_DOUBLE_EQ(split.view->splitViewConstrainSplitPosition(*split.view->splitView(), row.proposed, 0),
            split.view->constrainedSidebarWidth(row.proposed, 700))
            << "the first divider is held to the split view's own width";
        // Index 1 would be a second divider. The sidebar's limits do not apply to it, so even
        // 240.5 comes back unrounded.
        EXPECT_DOUBLE_EQ(split.view->splitViewConstrainSplitPosition(*split.view->splitView(), row.proposed, 1), row.proposed)
            << "other dividers keep the proposal";
        split.window->close();
    }
}

TEST(TNQXHSplitView, StoredWidthOpensTheSidebarAndNothingUsableGivesTheDefault)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        std::optional<Value> stored;
        CGFloat width;
    };
    // The default here is 260, not the usual 240, so a fallback cannot be mistaken for the
    // helper's own number. Zero, negative and non-numeric values count as nothing stored, while
    // 1000 is a usable width and is only cut to 420.
    const Row rows[] = {
        {"nothing stored", std::nullopt, 260},
        {"zero", Value(0.0), 260},
        {"below zero", Value(-40.0), 260},
        {"not a number", Value("wide"), 260},
        {"a width", Value(300.0), 300},
        {"a width past the maximum", Value(1000.0), 420},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row: opening a split view stores a width itself, which the next row
        // would otherwise find.
        PrivateStandardDefaults defaults;
        // Written before the split view opens, because that is when the stored width is read.
        ASSERT_TRUE(defaults.defaults()->setObject(kWidthKey, row.stored));
        auto split = openSplit(splitInfo(keys(kWidthKey, 260)));
        EXPECT_DOUBLE_EQ(split.sidebar(), row.width);
        // With a sidebar of 260 the detail pane starts at 261.
        EXPECT_DOUBLE_EQ(split.panes()[1]->frame().origin.x, row.width + 1) << "after the 1-point divider";
        split.window->close();
    }
}

TEST(TNQXHSplitView, DetailPaneKeepsAnEvenWidthOnOneTimesScreens)
{
    platform::testing::World world;
    PrivateStandardDefaults defaults;
    struct Row {
        const char* name;
        double sidebar;
        CGFloat scale;
        CGFloat detail;
    };
    // 700 less the sidebar of 240 and the 1-point divider leaves 459. At 1× the detail pane
    // becomes 460 while the sidebar keeps its 240; at 2× it stays 459. A sidebar of 239 leaves
    // 460, which needs no change.
    const Row rows[] = {
        {"1×, odd", 240, 1, 460},
        {"2×, odd stays", 240, 2, 459},
        {"1×, even already", 239, 1, 460},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto split = openSplit(splitInfo(keys("", row.sidebar, 200)), 700, row.scale);
        EXPECT_DOUBLE_EQ(split.sidebar(), row.sidebar);
        EXPECT_DOUBLE_EQ(split.detail(), row.detail);
        split.window->close();
    }
}

TEST(TNQXHSplitView, GrabZoneReachesFivePointsIntoEitherPane)
{
    platform::testing::World world;
    PrivateStandardDefaults defaults;
    struct Row {
        const char* name;
        // The divider covers 0 to 1 of this offset, so the detail pane begins at 1 and an offset
        // of 7 is 6 points into it.
        CGFloat offset;   // from the sidebar's right edge
        bool grabs;
    };
    const Row rows[] = {
        {"4 points into the sidebar", -4, true},
        {"on the divider", 0.5, true},
        {"4.5 points into the detail pane", 4.5, true},
        {"6 points into the sidebar", -6, false},
        {"6 points into the detail pane", 7, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto split = openSplit(splitInfo(keys("")));
        const CGFloat x = split.edge() + row.offset;
        // Inside the zone the split view itself must be hit and not the pane under the pointer, or
        // the pane would receive the click.
        auto hit = split.view->splitView()->hitTest(CGPointMake(x, kHeight / 2));
        EXPECT_EQ(hit == split.view->splitView(), row.grabs);
        EXPECT_EQ(platform::appkit::cursorForPoint(*split.window, CGPointMake(x, kHeight / 2)) == "resizeLeftRight", row.grabs)
            << "the cursor rectangle covers the same zone";
        // Sent to the split view directly, even for points outside the zone, so it also has to
        // refuse the drag by itself and not rely on hit testing.
        split.view->splitView()->mouseDown(split.mouse(EventType::LeftMouseDown, x));
        EXPECT_EQ(split.view->splitView()->isDraggingDivider(), row.grabs);
        // Ends a drag that a grabbing row has begun, before its window closes.
        split.view->splitView()->mouseUp(split.mouse(EventType::LeftMouseUp, x));
        split.window->close();
    }
}

TEST(TNQXHSplitView, DividerDragStoresTheConstrainedWidthOnlyOnMouseUp)
{
    platform::testing::World world;
    PrivateStandardDefaults defaults;
    auto split = openSplit(splitInfo(keys(kWidthKey)));
    // Opening has already stored the default of 240. The value is kept as the baseline, so the
    // checks during the drag look for no change and not for an empty store.
    const std::optional<double> opened = defaults.stored();
    EXPECT_EQ(opened, 240) << "the split view's first sizing reports its panes resized";
    // Clears the cursor left by earlier tests, so the resize cursor seen below was set by this
    // mouse-down.
    platform::appkit::Cursor::resetForTesting();
    auto& native = *split.view->splitView();
    // Grabs 2 points left of the edge, at 238. The distance is kept during the drag, so the
    // divider moves by the pointer's travel and does not jump to the pointer.
    const CGFloat start = split.edge() - 2;
    native.mouseDown(split.mouse(EventType::LeftMouseDown, start));
    // Cursor rectangles are off for the length of the drag, which keeps the resize cursor while
    // the pointer runs beyond the zone. The mouse-up has to turn them on again.
    EXPECT_FALSE(platform::appkit::areCursorRectsEnabled(*split.window));
    EXPECT_EQ(platform::appkit::Cursor::current(), platform::appkit::Cursor("resizeLeftRight"));
    // A travel of 60.4 proposes 300.4, which is rounded to 300.
    native.mouseDragged(split.mouse(EventType::LeftMouseDragged, start + 60.4));
    EXPECT_DOUBLE_EQ(split.sidebar(), 300);
    EXPECT_EQ(defaults.stored(), opened) << "nothing stored while dragging";
    // Proposes 640 and is cut to 420. The cursor rectangle then starts at 415, 5 points before the
    // divider.
    native.mouseDragged(split.mouse(EventType::LeftMouseDragged, start + 400));
    EXPECT_DOUBLE_EQ(split.sidebar(), 420) << "held at the maximum";
    EXPECT_DOUBLE_EQ(split.edge() - 5, split.view->splitView()->cursorRects().back().rect.origin.x)
        << "the cursor rectangle follows the divider";
    EXPECT_EQ(defaults.stored(), opened);
    // The store receives the constrained 420, not the 640 that the pointer asked for.
    native.mouseUp(split.mouse(EventType::LeftMouseUp, start + 400));
    EXPECT_TRUE(platform::appkit::areCursorRectsEnabled(*split.window));
    EXPECT_EQ(defaults.stored(), 420);
    split.window->close();

    // The next window opens where the drag left the sidebar.
    auto again = openSplit(splitInfo(keys(kWidthKey)));
    EXPECT_DOUBLE_EQ(again.sidebar(), 420);
    again.window->close();
}

TEST(TNQXHSplitView, EmptyKeyStoresNothingAndEachInfoStartsFromTheDefault)
{
    platform::testing::World world;
    PrivateStandardDefaults defaults;
    auto split = openSplit(splitInfo(keys("", 250)));
    auto& native = *split.view->splitView();
    native.mouseDown(split.mouse(EventType::LeftMouseDown, split.edge()));
    // The edge is still at 250, so this drags it to 300.
    native.mouseDragged(split.mouse(EventType::LeftMouseDragged, split.edge() + 50));
    // The edge is read again and is now 300, so the button goes up at 350. The sidebar still
    // measures 300 afterwards: the release does not move the divider.
    native.mouseUp(split.mouse(EventType::LeftMouseUp, split.edge() + 50));
    // The extra 100 points go to the detail pane; the sidebar keeps the dragged width.
    split.view->setFrame(CGRectMake(0, 0, 800, kHeight));
    EXPECT_DOUBLE_EQ(split.sidebar(), 300);
    // Looks at the whole suite and not just at one key, so a width stored under an unexpected name
    // would be noticed too.
    EXPECT_TRUE(defaults.defaults()->dictionaryRepresentation().empty());
    // A new info drops the dragged 300 and starts again from its default of 250. It lists no child
    // views, yet the existing panes remain and are measured next.
    ASSERT_TRUE(split.view->vlSetInfo(QXInfo::infoWithDictionary(Value(keys("", 250)))));
    EXPECT_DOUBLE_EQ(split.sidebar(), 250);
    split.window->close();
}

TEST(TNQXHSplitView, FewerThanTwoPanesAreLeftAlone)
{
    platform::testing::World world;
    PrivateStandardDefaults defaults;
    auto split = openSplit(splitInfo(keys(kWidthKey), 1));
    // Ends the test if the pane is not there, as the next line indexes it.
    ASSERT_EQ(split.panes().size(), 1u);
    const CGRect before = split.panes()[0]->frame();
    // Each of the three ways to place panes is called in turn; all have to leave a lone pane's
    // frame as it was.
    split.view->setPaneFrames(300);
    split.view->setSidebarWidth(300, false);
    split.view->layout();
    EXPECT_TRUE(CGRectEqualToRect(split.panes()[0]->frame(), before));
    split.window->close();
}

TEST(TNQXHSplitView, PaneContentIsLaidOutOncePerSizeInAPassAndListsAreOnlyMarked)
{
    platform::testing::World world;
    PrivateStandardDefaults defaults;
    auto split = openSplit(splitInfo(keys("")));
    auto pane = std::make_shared<CountingPane>();
    // The counting pane takes the sidebar's place; the detail pane is kept and gets the list.
    split.view->setChildrenAsPanes({pane, split.panes()[1]});
    auto list = std::make_shared<TNQXListView>();
    split.panes()[1]->addSubview(list);
    // Lets the layouts caused by the exchange finish and closes that pass, so the count taken next
    // is a steady baseline.
    world.runUntilIdle();
    const int before = pane->layouts;

    // Cleared by hand, so that the mark found below can only come from the new sidebar width.
    list->setNeedsLayout(false);
    split.view->setSidebarWidth(300, false);
    EXPECT_EQ(pane->layouts, before + 1);
    EXPECT_TRUE(list->needsLayout()) << "the list lays itself out";
    // Marked, the pane's markup would lay out again at any call; the split view asks it once per size in a pass.
    pane->vlFlexLayout()->markNeedsLayout();
    // No queue run lies between this call and the previous one, so both belong to the same pass.
    // The size remembered for the pass outweighs the fresh mark.
    split.view->setSidebarWidth(300, false);
    EXPECT_EQ(pane->layouts, before + 1) << "the same size in the same pass";
    // Draining the queue ends the pass and with it the memory of sizes already laid out; the
    // unchanged 300 then counts once more.
    world.runUntilIdle();
    split.view->setSidebarWidth(300, false);
    EXPECT_EQ(pane->layouts, before + 2) << "a new pass lays the size out again";
    // Still the same pass as the call before, but 310 is a size not yet laid out in it.
    split.view->setSidebarWidth(310, false);
    EXPECT_EQ(pane->layouts, before + 3) << "a new size";
    // The split view's own layout pass lays out again the panes whose markup asks for it.
    split.view->splitView()->layout();
    EXPECT_EQ(pane->layouts, before + 3) << "nothing asks";
    pane->vlFlexLayout()->markNeedsLayout();
    split.view->splitView()->layout();
    EXPECT_EQ(pane->layouts, before + 4);
    split.window->close();
}

TEST(TNQXHSplitView, AccessibilityChildrenAreTheSplitViewsOwnThenTheMarkups)
{
    platform::testing::World world;
    PrivateStandardDefaults defaults;
    Dictionary info = keys("");
    // The first pane is made visible to accessibility and given a title, so the markup has an
    // element to offer.
    info.set("qxChildViews", Value(Array {Value(paneInfo({{"axIsIgnored", false}, {"axTitle", "Sidebar"}})), Value(paneInfo())}));
    auto split = openSplit(info);
    auto& native = *split.view->splitView();
    // The qualified call goes past the override to the base class and gives the native list on its
    // own, to be compared with the combined one.
    const auto own = native.platform::appkit::SplitView::accessibilityChildren().value_or(platform::appkit::AccessibilityElements{});
    const auto markup = QXMarkupAccessibilityHostView::collectChildren(native);
    const auto children = native.accessibilityChildren();
    ASSERT_TRUE(children);
    // With an empty native list the comparison of the leading part would hold for anything.
    ASSERT_FALSE(own.empty());
    // Must come before the comparisons: std::equal gets no end for the second range and would read
    // past a shorter list.
    ASSERT_EQ(children->size(), own.size() + markup.size());
    EXPECT_TRUE(std::equal(own.begin(), own.end(), children->begin()));
    EXPECT_TRUE(std::equal(markup.begin(), markup.end(), children->begin() + own.size()));
    split.window->close();
}

TEST(TNQXHSplitView, MarkupNodeCarriesTheKeysAndTheContent)
{
    const auto nodes = QXMarkupNodeHSplit("OutputGroupWindowSidebarWidth", 240, 240, 420, 480, {QXMarkupNode {}, QXMarkupNode {}});
    // Stops before the first node is taken from an empty list.
    ASSERT_EQ(nodes.size(), 1u);
    const QXMarkupNode& node = nodes[0];
    EXPECT_EQ(node.generatedNameStem, "hsplit");
    EXPECT_EQ(node.children.size(), 2u);
    EXPECT_EQ(*node.attributes.find("qxSidebarWidthKey"), Value("OutputGroupWindowSidebarWidth"));
    EXPECT_EQ(node.attributes.find("qxDetailMinimumWidth")->doubleValue(), 480);
    const MarkupDictionary flex = node.flex();
    ASSERT_NE(flex.find("grow"), nullptr);
    // A grow factor of 1 lets the split view take up the free space of the layout around it.
    EXPECT_EQ(flex.find("grow")->doubleValue(), 1);
}

TEST(TNQXHSplitView, DividerIsTheCataloguesWindowBackgroundOrTheSystemsWithoutIt)
{
    platform::testing::World world;
    PrivateStandardDefaults defaults;
    using platform::appkit::ColorCatalog;
    // The application's colours are set through a static call and are shared with other tests, so
    // the current ones are kept and put back at the end.
    const auto saved = ColorCatalog::applicationColors();
    struct Row {
        const char* name;
        bool inCatalogue;
        bool red;
    };
    const Row rows[] = {{"the catalogue's colour", true, true}, {"the system's without one", false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ColorCatalog::Colors colors;
        if (row.inCatalogue)
            colors.emplace("windowBackground", platform::appkit::DynamicColor(platform::graphics::Color::sRGB(1, 0, 0, 1)));
        // Set before the split view is made and drawn, in both rows; the second row sets an empty
        // catalogue, which also removes the first row's red.
        ColorCatalog::setApplicationColors(colors);
        auto split = openSplit(splitInfo(keys("")));
        auto& native = *split.view->splitView();
        // Drawn at 2 pixels per point, so the edge at 240 points is column 480, and row 400 lies
        // at 200 points, half the height.
        auto picture = native.cacheDisplayInRect(native.bounds(), 2);
        ASSERT_TRUE(picture.ok());
        const auto divider = picture->pixel(int(split.edge() * 2), int(kHeight));
        // Wide thresholds in place of exact numbers leave room for colour conversion while still
        // telling red from a neutral background.
        EXPECT_EQ(divider.red > 180 && divider.green < 40, row.red);
        EXPECT_GT(int(divider.alpha), 200) << "the divider is filled";
        split.window->close();
    }
    ColorCatalog::setApplicationColors(saved);
}
