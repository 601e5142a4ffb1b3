// ViewLayoutTests: hit testing and visible rectangles, scrolling a document into view, cursor rectangles, appearance
// matching and the views told of a new look, and sizes resolved from constraints: an editor probed through a clip view at 1 and 10,000 points against
// a low-priority equality, and fitting sizes.
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/StackView.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform::appkit;

namespace {

class SizedView : public View {
public:
    // Starts with an empty frame, so whatever size a test reads later came from the intrinsic size
    // and the constraints.
    explicit SizedView(CGSize intrinsic) : View(CGRectZero), m_intrinsic(intrinsic) { }
    CGSize intrinsicContentSize() const override { return m_intrinsic; }

private:
    CGSize m_intrinsic;
};

// Makes and activates a constraint on one view alone. With no second item the right-hand side is
// just the constant: Width, GreaterThanOrEqual, 300 means a width of at least 300.
std::shared_ptr<LayoutConstraint> constrain(const std::shared_ptr<View>& view, LayoutAttribute attribute,
    LayoutRelation relation, CGFloat constant, float priority = kLayoutPriorityRequired)
{
    auto constraint = LayoutConstraint::make(view, attribute, relation, nullptr, LayoutAttribute::NotAnAttribute, 1, constant);
    // Set before activation, so a constraint with a lower priority never takes part as a required
    // one.
    constraint->setPriority(priority);
    constraint->setActive(true);
    return constraint;
}

} // namespace

TEST(ViewGeometry, HitTestingAndVisibleRectanglesFollowTheTreeTheClipsAndHiding)
{
    platform::testing::World world;
    // Borderless, so the content view fills the window and window points can be passed straight to
    // its hitTest.
    auto window = Window::create(CGRectMake(0, 0, 200, 200), kWindowStyleMaskBorderless);
    auto panel = View::create(CGRectMake(50, 50, 100, 100));
    auto under = View::create(CGRectMake(0, 0, 60, 60));
    // Spans 40 to 140 in a panel 100 wide, which is 90 to 190 in the window, so 40 points stick
    // out past the panel on two sides.
    auto over = View::create(CGRectMake(40, 40, 100, 100));   // Reaches past the panel.
    window->contentView()->addSubview(panel);
    panel->addSubview(under);
    panel->addSubview(over);
    struct Row {
        const char* what;
        CGPoint point;   // window coordinates
        std::shared_ptr<View> hit;
    };
    // In panel coordinates (95, 95) is (45, 45), inside both subviews, and the one added later
    // wins. (60, 60) is (10, 10), in under alone. (145, 55) is (95, 5), below over and to the
    // right of under. (180, 180) lies within over's frame but beyond the panel, which ends at 150,
    // and a parent that isn't hit doesn't pass the question down.
    const Row rows[] = {
        {"the later sibling is on top", CGPointMake(95, 95), over},
        {"only the earlier one there", CGPointMake(60, 60), under},
        {"the panel itself", CGPointMake(145, 55), panel},
        {"outside the panel, though inside its subview's frame: the content view", CGPointMake(180, 180), window->contentView()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(window->contentView()->hitTest(row.point), row.hit);
    }
    // In over's own coordinates: of its 100 points, the 60 from 40 to 100 lie inside the panel.
    EXPECT_EQ(over->visibleRect(), CGRectMake(0, 0, 60, 60)) << "the panel's bounds cut it";
    // Hiding takes the view out of hit tests, so the sibling beneath gets the point, and empties
    // its visible rectangle.
    over->setHidden(true);
    EXPECT_EQ(window->contentView()->hitTest(CGPointMake(95, 95)), under);
    EXPECT_EQ(over->visibleRect(), CGRectZero);
    EXPECT_EQ(View::create(CGRectMake(0, 0, 10, 10))->visibleRect(), CGRectZero) << "not in a window";
}

TEST(ViewGeometry, AScrollViewBringsARectangleIntoViewAndScrollsByEvents)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 300, 300), kWindowStyleMaskBorderless);
    auto scroll = ScrollView::create(CGRectMake(0, 0, 200, 100));
    // Set before the tiling is checked: a legacy bar is 15 points wide and leaves 185 of the 200
    // for the content, the width given to the document.
    scroll->setScrollerStyle(ScrollerStyle::Legacy);
    scroll->setHasVerticalScroller(true);
    auto document = View::create(CGRectMake(0, 0, 185, 1000));
    auto row = View::create(CGRectMake(0, 500, 185, 20));
    document->addSubview(row);
    scroll->setDocumentView(document);
    window->contentView()->addSubview(scroll);

    EXPECT_EQ(scroll->contentView()->frame(), CGRectMake(0, 0, 185, 100)) << "a legacy scroller takes its room";
    EXPECT_EQ(row->enclosingScrollView(), scroll);
    // 100 visible points out of 1000.
    EXPECT_NEAR(scroll->verticalScroller()->knobProportion(), 0.1, 1e-9);
    // The result says whether anything moved: true here, false for the same call again two lines
    // on.
    EXPECT_TRUE(row->scrollRectToVisible(row->bounds()));
    // The row spans 500 to 520 and the clip view shows 100 points, so an origin of 420 puts the
    // row's top edge exactly at the edge of what is visible.
    EXPECT_EQ(scroll->contentView()->bounds().origin, CGPointMake(0, 420)) << "just far enough that the row's top shows";
    EXPECT_FALSE(row->scrollRectToVisible(row->bounds())) << "already shown";
    // The origin can travel 1000 - 100 = 900 points. The scroller counts from the top while the
    // unflipped document counts from the bottom, so 420 from below is 900 - 420 = 480 from above.
    EXPECT_NEAR(scroll->verticalScroller()->doubleValue(), 480.0 / 900, 1e-9) << "from the unflipped document's top";

    // The false marks a delta in lines, not points: 3 lines of 10 points take the origin from 420
    // to 390.
    scroll->scrollWheel(Event::scrollEvent(CGPointZero, window->windowNumber(), 0, -3, false, kEventPhaseNone));
    EXPECT_EQ(scroll->contentView()->bounds().origin, CGPointMake(0, 390)) << "three lines of ten points";
    // The true marks a delta in points. 390 - 5000 would be far below the document, so the origin
    // stops at 0.
    scroll->scrollWheel(Event::scrollEvent(CGPointZero, window->windowNumber(), 0, -5000, true, kEventPhaseChanged));
    EXPECT_EQ(scroll->contentView()->bounds().origin, CGPointMake(0, 0)) << "kept inside the document";

    // Changing the style tiles again at once: the clip view gets the full 200 points back and the
    // existing scroller takes the new style.
    scroll->setScrollerStyle(ScrollerStyle::Overlay);
    EXPECT_EQ(scroll->contentView()->frame(), CGRectMake(0, 0, 200, 100)) << "overlay scrollers lie over the content";
    EXPECT_EQ(scroll->verticalScroller()->scrollerStyle(), ScrollerStyle::Overlay);
}

namespace {

class MarkedScroller : public Scroller {
public:
    // The frame can start empty because the scroll view's tiling gives the bar its place.
    MarkedScroller() : Scroller(CGRectZero) { }
    std::string className() const override { return "MarkedScroller"; }
};

// Narrows its vertical bar after the usual tiling, as a scroll view of overlay bars does.
class NarrowingScrollView : public ScrollView {
public:
    explicit NarrowingScrollView(CGRect frame) : ScrollView(frame) { }
    // Installs the content view once make_shared has returned. By then the object has its shared
    // owner and its final type, so a virtual call such as tile reaches the override below, which
    // it would not do from the base constructor.
    static std::shared_ptr<NarrowingScrollView> create(CGRect frame)
    {
        auto scroll = std::make_shared<NarrowingScrollView>(frame);
        scroll->installContentView();
        return scroll;
    }
    void tile() override
    {
        // The base tiling has to come first: it sets the bar's frame afresh, so each pass insets
        // from the full length. In the other order the inset would be overwritten.
        ScrollView::tile();
        // There may be no bar, before one is set or after it was set to null.
        if (const auto& bar = verticalScroller())
            bar->setFrame(CGRectInset(bar->frame(), 0, 10));
    }
};

} // namespace

TEST(ViewGeometry, AScrollViewTakesAScrollerOfAnotherClassAndASubclassTilesAfterIt)
{
    platform::testing::World world;
    auto scroll = NarrowingScrollView::create(CGRectMake(0, 0, 200, 100));
    // Shows that the two-step creation put the clip view in place before any bar or document is
    // added.
    ASSERT_EQ(scroll->contentView()->superview(), scroll) << "the clip view is in place";
    auto bar = std::make_shared<MarkedScroller>();
    scroll->setVerticalScroller(bar);
    EXPECT_EQ(scroll->verticalScroller(), bar);
    EXPECT_EQ(bar->superview(), scroll);
    // The usual tiling gives x 200 - 15 = 185 and the full height of 100; the subclass then moves
    // y to 10 and leaves 100 - 20 = 80.
    EXPECT_EQ(bar->frame(), CGRectMake(185, 10, 15, 80)) << "tiled, then narrowed by the subclass";

    // 100 visible of 400 points give a knob of 0.25, so a bar handed in from outside is kept up to
    // date like a built-in one.
    scroll->setDocumentView(View::create(CGRectMake(0, 0, 200, 400)));
    EXPECT_NEAR(bar->knobProportion(), 0.25, 1e-9) << "the new bar follows the clip view";

    auto second = std::make_shared<MarkedScroller>();
    // Setting another bar takes the old one out of the view tree, so two bars never lie on top of
    // each other.
    scroll->setVerticalScroller(second);
    EXPECT_EQ(bar->superview(), nullptr) << "the bar it replaced is gone";
    // Null removes the bar altogether, and hasVerticalScroller follows without being set
    // separately.
    scroll->setVerticalScroller(nullptr);
    EXPECT_FALSE(scroll->hasVerticalScroller());
    EXPECT_EQ(second->superview(), nullptr);
}

TEST(ViewGeometry, AViewAnnouncesFrameAndBoundsChangesOnlyWhenAskedAndOnlyForRealChanges)
{
    platform::testing::World world;
    auto view = View::create(CGRectMake(0, 0, 100, 100));
    std::vector<std::string> heard;
    // Registered for this view as the sender, and records names in order of arrival, so one
    // observer covers both the frame and the bounds notices.
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver("", view.get(), nullptr,
        [&](const platform::observation::Notification& notice) { heard.push_back(notice.name); });
    // Makes a real change before posting is switched on, to show that the change alone isn't
    // enough.
    view->setFrameSize(CGSizeMake(120, 100));
    EXPECT_TRUE(heard.empty()) << "not asked";

    view->setPostsFrameChangedNotifications(true);
    view->setPostsBoundsChangedNotifications(true);
    // The width is already 120, so posting is on but nothing changes and nothing is announced.
    view->setFrameSize(CGSizeMake(120, 100));
    EXPECT_TRUE(heard.empty()) << "the same frame";
    view->setFrameOrigin(CGPointMake(5, 5));
    EXPECT_EQ(heard, (std::vector<std::string> {kViewFrameDidChangeNotification})) << "the bounds stayed";
    heard.clear();
    // A new size alters the bounds along with the frame, so both notices arrive, the frame's
    // first.
    view->setFrameSize(CGSizeMake(200, 100));
    EXPECT_EQ(heard, (std::vector<std::string> {kViewFrameDidChangeNotification, kViewBoundsDidChangeNotification}));
    heard.clear();
    // Scrolls the bounds by 10 and leaves the frame as it is, so just one notice comes.
    view->setBounds(CGRectMake(0, 10, 200, 100));
    EXPECT_EQ(heard, (std::vector<std::string> {kViewBoundsDidChangeNotification}));
    // The handler writes to a local list by reference, so it is taken out of the shared centre
    // before that list goes.
    platform::observation::NotificationCenter::defaultCenter().removeObserver(observer);
}

TEST(ViewGeometry, CursorRectanglesOfTheViewUnderThePointWin)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 100, 100), kWindowStyleMaskBorderless);
    // Covers 80 to 100 across and 0 to 20 up, so (90, 10) lies in both the handle's rectangle and
    // the content view's, and (10, 10) in the latter alone.
    auto handle = View::create(CGRectMake(80, 0, 20, 20));
    window->contentView()->addCursorRect(CGRectMake(0, 0, 100, 100), "arrow");
    handle->addCursorRect(handle->bounds(), "resizeLeftRight");
    window->contentView()->addSubview(handle);
    EXPECT_EQ(window->contentView()->cursorAtPoint(CGPointMake(90, 10)), "resizeLeftRight");
    EXPECT_EQ(window->contentView()->cursorAtPoint(CGPointMake(10, 10)), "arrow");
    // The handle is still under the point, but without rectangles of its own the search falls back
    // to its parent's.
    handle->discardCursorRects();
    EXPECT_EQ(window->contentView()->cursorAtPoint(CGPointMake(90, 10)), "arrow");
}

TEST(ViewAppearance, ViewsTakeTheNearestAppearanceAndMatchByLightness)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 100, 100), kWindowStyleMaskBorderless);
    auto outer = View::create();
    auto inner = View::create();
    window->contentView()->addSubview(outer);
    outer->addSubview(inner);
    // With nothing set on the view, its ancestors or the window, the look is aqua.
    EXPECT_EQ(inner->effectiveAppearance()->name(), kAppearanceNameAqua);
    window->setAppearance(Appearance::named(kAppearanceNameDarkAqua));
    // The nearest setting wins: inner takes outer's look although the window is dark, while the
    // content view, above outer, takes the window's.
    outer->setAppearance(Appearance::named(kAppearanceNameAccessibilityHighContrastAqua));
    EXPECT_EQ(inner->effectiveAppearance()->name(), kAppearanceNameAccessibilityHighContrastAqua);
    EXPECT_EQ(window->contentView()->effectiveAppearance()->name(), kAppearanceNameDarkAqua);

    struct Row {
        const char* appearance;
        std::vector<std::string> names;
        std::optional<std::string> match;
    };
    // A look missing from the list matches one of the same lightness: vibrant dark gives dark
    // aqua. The list's order doesn't decide it, since high contrast aqua gives aqua though dark
    // aqua comes first. With none of its lightness on offer the answer is nullopt, not the nearest
    // thing.
    const Row rows[] = {
        {kAppearanceNameDarkAqua, {kAppearanceNameAqua, kAppearanceNameDarkAqua}, kAppearanceNameDarkAqua},
        {kAppearanceNameVibrantDark, {kAppearanceNameAqua, kAppearanceNameDarkAqua}, kAppearanceNameDarkAqua},
        {kAppearanceNameAccessibilityHighContrastAqua, {kAppearanceNameDarkAqua, kAppearanceNameAqua}, kAppearanceNameAqua},
        {kAppearanceNameAqua, {kAppearanceNameDarkAqua}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.appearance);
        EXPECT_EQ(Appearance::named(row.appearance)->bestMatchFromAppearancesWithNames(row.names), row.match);
    }
    // An unknown name gives null rather than a default look.
    EXPECT_EQ(Appearance::named("NSAppearanceNameSomethingElse"), nullptr);
}

namespace {

// Writes down, in order, which views heard that their look changed.
class AppearanceListener : public View {
public:
    // Listeners share one list, so it shows the order across views and not just per view. The list
    // is held by reference and must outlive them.
    AppearanceListener(std::string name, std::vector<std::string>& heard) : View(CGRectZero), m_name(std::move(name)), m_heard(heard) { }
    void viewDidChangeEffectiveAppearance() override { m_heard.push_back(m_name); }

private:
    std::string m_name;
    std::vector<std::string>& m_heard;
};

} // namespace

TEST(ViewAppearance, ViewsWhoseLookChangesHearOfItSuperviewsFirstAndOnlyWhenTheNameChanges)
{
    platform::testing::World world;
    // Declared before the window and the views that write to it, so it is destroyed after them.
    std::vector<std::string> heard;
    auto window = Window::create(CGRectMake(0, 0, 100, 100), kWindowStyleMaskBorderless);
    auto outer = std::make_shared<AppearanceListener>("outer", heard);
    auto inner = std::make_shared<AppearanceListener>("inner", heard);
    auto own = std::make_shared<AppearanceListener>("own", heard);
    window->contentView()->addSubview(outer);
    outer->addSubview(inner);
    outer->addSubview(own);
    // From here on this view has a look of its own, which is why "own" is absent from the steps
    // below until the last one takes that look away.
    own->setAppearance(Appearance::named(kAppearanceNameAqua));
    EXPECT_TRUE(heard.empty()) << "aqua already: an appearance of the same name changes nothing";

    const auto dark = Appearance::named(kAppearanceNameDarkAqua);
    const auto light = Appearance::named(kAppearanceNameAqua);
    struct Step {
        const char* what;
        // Run inside the loop and not while the table is built, so each change starts from the
        // state the step before left.
        std::function<void()> change;
        std::vector<std::string> heard;
    };
    // The steps build on one another and can't be reordered. After the fourth, outer has no look
    // of its own and follows the dark window. The fifth changes the application alone, which the
    // window's own setting hides. The sixth removes that setting, so the views go from dark to the
    // application's light. The seventh turns them dark again, and the last lets own go from aqua
    // to that dark.
    const Step steps[] = {
        {"the window goes dark", [&] { window->setAppearance(dark); }, {"outer", "inner"}},
        {"the same again", [&] { window->setAppearance(dark); }, {}},
        {"the view itself goes light", [&] { outer->setAppearance(light); }, {"outer", "inner"}},
        {"its own set back to none", [&] { outer->setAppearance(nullptr); }, {"outer", "inner"}},
        {"the application goes light, the window staying dark", [&] { Application::shared().setAppearance(light); }, {}},
        {"the window takes the application's", [&] { window->setAppearance(nullptr); }, {"outer", "inner"}},
        {"the application goes dark", [&] { Application::shared().setAppearance(dark); }, {"outer", "inner"}},
        {"the own-look view reads aqua on", [&] { own->setAppearance(nullptr); }, {"own"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Cleared before the change, so that a step expecting silence isn't handed the names of
        // the one before.
        heard.clear();
        step.change();
        EXPECT_EQ(heard, step.heard);
    }
    // The application object is shared by the process, so its look is taken back for the tests
    // that follow.
    Application::shared().setAppearance(nullptr);
}

TEST(ViewAppearance, AViewMovedIntoATreeOfAnotherLookHearsOfIt)
{
    platform::testing::World world;
    std::vector<std::string> heard;
    auto darkWindow = Window::create(CGRectMake(0, 0, 100, 100), kWindowStyleMaskBorderless);
    darkWindow->setAppearance(Appearance::named(kAppearanceNameDarkAqua));
    auto lightWindow = Window::create(CGRectMake(0, 0, 100, 100), kWindowStyleMaskBorderless);
    auto moving = std::make_shared<AppearanceListener>("moving", heard);
    auto child = std::make_shared<AppearanceListener>("child", heard);
    moving->addSubview(child);
    EXPECT_TRUE(heard.empty()) << "a subview of the same look";

    // Entering a window isn't itself a change of look: what counts is the name before and after.
    lightWindow->contentView()->addSubview(moving);
    EXPECT_TRUE(heard.empty()) << "aqua outside any window, aqua in the light window";
    // Moves straight from one window to the other. One change is reported, from aqua to dark, to
    // the moved view first and then to its child.
    darkWindow->contentView()->addSubview(moving);
    EXPECT_EQ(heard, (std::vector<std::string> {"moving", "child"}));

    heard.clear();
    auto content = std::make_shared<AppearanceListener>("content", heard);
    // The new parent is in no window and so reads aqua, which turns the moved views from dark back
    // to light.
    content->addSubview(moving);
    EXPECT_EQ(heard, (std::vector<std::string> {"moving", "child"})) << "out of the dark window";
    heard.clear();
    // The whole tree goes dark as it becomes the window's content, and it is told from the top
    // down.
    darkWindow->setContentView(content);
    EXPECT_EQ(heard, (std::vector<std::string> {"content", "moving", "child"})) << "a content view takes its window's";
}


// The editor's own constraints keep its width within 300 … 800 and its height
// at least 120; two low-priority equalities tie it to the clip view, which
// the probe makes 1 and 10,000 points wide or high.
TEST(ViewConstraints, AClipViewProbeReadsTheEditorsLimitsThroughALowPriorityEquality)
{
    platform::testing::World world;
    auto clip = View::create(CGRectMake(0, 0, 500, 200));
    auto editor = View::create(CGRectMake(0, 0, 500, 200));
    clip->addSubview(editor);
    // Keeps the frame set above from being turned into constraints, which would pin the size and
    // leave the probe nothing to read.
    editor->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The limits keep the default required priority, so they win over the ties below whenever the
    // two can't both hold.
    constrain(editor, LayoutAttribute::Width, LayoutRelation::GreaterThanOrEqual, 300);
    constrain(editor, LayoutAttribute::Width, LayoutRelation::LessThanOrEqual, 800);
    constrain(editor, LayoutAttribute::Height, LayoutRelation::GreaterThanOrEqual, 120);
    for (auto attribute : {LayoutAttribute::Width, LayoutAttribute::Height}) {
        // Reads as the editor's width, or height, being equal to 1 times the clip view's plus 0.
        // At low priority it is followed as far as the limits allow.
        auto tie = LayoutConstraint::make(editor, attribute, LayoutRelation::Equal, clip, attribute, 1, 0);
        tie->setPriority(kLayoutPriorityDefaultLow);
        tie->setActive(true);
        EXPECT_EQ(clip->constraints().back(), tie) << "held by the common ancestor";
    }
    // The three limits name no second view and are held by the editor itself; the two ties went to
    // the clip view.
    ASSERT_EQ(editor->constraints().size(), 3u);

    struct Row {
        const char* what;
        CGSize clipSize;
        CGSize editorSize;
    };
    // A clip view 1 point wide meets the minimum and gives 300, and one of 10000 meets the maximum
    // and gives 800. The height of 200 is within its limit and is followed exactly. A height of 1
    // gives 120, while 10000 passes through since nothing bounds it above.
    const Row rows[] = {
        {"narrowest", {1, 200}, {300, 200}},
        {"widest", {10000, 200}, {800, 200}},
        {"lowest", {500, 1}, {500, 120}},
        {"highest: no upper bound", {500, 10000}, {500, 10000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        clip->setFrameSize(row.clipSize);
        // Setting the frame size doesn't resolve the constraints in itself; the editor's frame is
        // read after this pass.
        clip->layoutSubtreeIfNeeded();
        EXPECT_EQ(editor->frame().size, row.editorSize);
    }

    // A required intrinsic width beats the equality too, through compression resistance above its priority.
    auto label = std::make_shared<SizedView>(CGSizeMake(420, kViewNoIntrinsicMetric));
    clip->addSubview(label);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto tie = LayoutConstraint::make(label, LayoutAttribute::Width, LayoutRelation::Equal, clip, LayoutAttribute::Width, 1, 0);
    tie->setPriority(kLayoutPriorityDefaultLow);
    tie->setActive(true);
    // The tie asks for a width of 1, yet the label keeps its 420.
    clip->setFrameSize(CGSizeMake(1, 10));
    clip->layoutSubtreeIfNeeded();
    EXPECT_EQ(label->frame().size.width, 420);
    tie->setActive(false);
    EXPECT_FALSE(tie->isActive());
}

TEST(ViewConstraints, FittingSizesRoundUpTheIntrinsicSizeWithinRequiredConstraints)
{
    platform::testing::World world;
    auto view = std::make_shared<SizedView>(CGSizeMake(120.4, 30.5));
    // Fractions go up, 120.4 to 121 and 30.5 to 31, so the content is never cut by part of a
    // point.
    EXPECT_EQ(view->fittingSize(), CGSizeMake(121, 31));
    // A required width replaces the intrinsic one, while the height, which has no constraint,
    // still comes from the content.
    constrain(view, LayoutAttribute::Width, LayoutRelation::Equal, 200);
    EXPECT_EQ(view->fittingSize(), CGSizeMake(200, 31));
    EXPECT_EQ(View::create()->fittingSize(), CGSizeMake(0, 0)) << "nothing asks for room";
}

TEST(StackView, ArrangedViewsLineUpASpacingApartInsideTheInsets)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        platform::appkit::UserInterfaceLayoutOrientation orientation;
        platform::appkit::LayoutAttribute alignment;
        CGRect first, second;
        CGSize fitting;
    };
    using platform::appkit::LayoutAttribute;
    using platform::appkit::UserInterfaceLayoutOrientation;
    // The insets are 1 top, 2 left, 3 bottom and 3 right. In a row the second view starts at 2 +
    // 20 + 5 = 27. The height left is 40 - 1 - 3 = 36 with its middle at 19, so heights of 10 and
    // 20 start at 14 and 9. In a column the middle is 2 + 95 / 2 = 49.5, giving x 39.5 and 34.5,
    // and the second view starts at 1 + 10 + 5 = 16.
    const Row rows[] = {
        {"a centred row", UserInterfaceLayoutOrientation::Horizontal, LayoutAttribute::CenterY,
            CGRectMake(2, 14, 20, 10), CGRectMake(27, 9, 30, 20), CGSizeMake(60, 24)},
        {"a row at the cross axis's start", UserInterfaceLayoutOrientation::Horizontal, LayoutAttribute::Top,
            CGRectMake(2, 1, 20, 10), CGRectMake(27, 1, 30, 20), CGSizeMake(60, 24)},
        {"a centred column", UserInterfaceLayoutOrientation::Vertical, LayoutAttribute::CenterX,
            CGRectMake(39.5, 1, 20, 10), CGRectMake(34.5, 16, 30, 20), CGSizeMake(35, 39)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto stack = std::make_shared<platform::appkit::StackView>(CGRectMake(0, 0, 100, 40));
        stack->setOrientation(row.orientation);
        stack->setAlignment(row.alignment);
        stack->setSpacing(5);
        // Four different sides would hide nothing: the uneven left and top values show up directly
        // in the expected origins.
        stack->setEdgeInsets({1, 2, 3, 3});
        auto first = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 20, 10));
        auto second = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 30, 20));
        stack->addArrangedSubview(second);
        stack->addArrangedSubview(first);
        stack->addArrangedSubview(second);   // moves to the end
        // A view arranged already is moved, not listed twice. Without the move the second view
        // would be placed first and both frames would differ.
        ASSERT_EQ(stack->arrangedSubviews().size(), 2u);
        stack->layoutArrangedSubviews();
        EXPECT_TRUE(CGRectEqualToRect(first->frame(), row.first));
        EXPECT_TRUE(CGRectEqualToRect(second->frame(), row.second));
        // The fitting size comes from the contents and not from the stack's 100 by 40: a row needs
        // 2 + 20 + 5 + 30 + 3 = 60 by 1 + 20 + 3 = 24, a column 35 by 39.
        EXPECT_TRUE(CGSizeEqualToSize(stack->arrangedFittingSize(), row.fitting));
    }
}

TEST(StackView, AHiddenArrangedViewTakesNoRoomAndTheRowClosesUp)
{
    platform::testing::World world;
    auto stack = std::make_shared<platform::appkit::StackView>(CGRectMake(0, 0, 100, 20));
    stack->setSpacing(5);
    std::shared_ptr<platform::appkit::View> views[3];
    // Taken by reference, so the loop fills the array itself.
    for (auto& view : views) {
        view = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 20, 20));
        stack->addArrangedSubview(view);
    }
    views[1]->setHidden(true);
    // Hiding doesn't place the others by itself in this test; the row is laid out explicitly after
    // each change.
    stack->layoutArrangedSubviews();
    EXPECT_EQ(views[0]->frame().origin.x, 0);
    EXPECT_EQ(views[2]->frame().origin.x, 25) << "the third follows the first one spacing apart";
    // Two views and one gap, 20 + 5 + 20: the hidden view's spacing goes along with its width.
    EXPECT_EQ(stack->arrangedFittingSize().width, 45);
    EXPECT_EQ(stack->arrangedSubviews().size(), 3u) << "still arranged, only not placed";
    views[1]->setHidden(false);
    stack->layoutArrangedSubviews();
    // Shown again, the middle view gets back its place in the order, and the third moves to 2 ×
    // (20 + 5) = 50.
    EXPECT_EQ(views[2]->frame().origin.x, 50);
}

TEST(ViewConstraints, AConstraintRemovedByTheEntryOfTheViewsOwnListLeavesTheOthersIntact)
{
    auto view = View::create(CGRectMake(0, 0, 50, 50));
    auto width = LayoutConstraint::make(view, LayoutAttribute::Width, LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute, 1, 40);
    auto height = LayoutConstraint::make(view, LayoutAttribute::Height, LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute, 1, 20);
    // Adding to a view also makes the constraint active, as the last check shows for height, which
    // was never activated by hand.
    view->addConstraint(width);
    view->addConstraint(height);
    // The list's own entry: erasing it must not leave the call holding a destroyed pointer.
    view->removeConstraint(view->constraints().front());
    // The front entry was the width, added first. The local pointer still owns it, so its state
    // can be read after the list has let go of it.
    ASSERT_EQ(view->constraints().size(), 1u);
    EXPECT_EQ(view->constraints().front(), height);
    EXPECT_FALSE(width->isActive());
    EXPECT_TRUE(height->isActive());
}
