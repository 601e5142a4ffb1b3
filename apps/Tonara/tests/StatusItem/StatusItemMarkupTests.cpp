// StatusItemMarkupTests: the main item's markup made into the item's own views over its model: the row's height, the
// segments lit top-down, the battery shown and hidden with the row narrowing, the gauges gone in the speaker style,
// the spoken value; the first-launch popover's title and its "OK"; and the notices' rows: widths, dividers from the
// model, the dismiss button dismissing only, and the spoken texts; the notices' popover with a row per notice, and
// an empty list once they are gone.
#include "TNQXStatusItemMarkup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/AppKit/Screen.h"
#include "platform/Foundation/Bundle.h"

#include "QXBuilderButtonView.h"
#include "QXElement.h"
#include "QXMarkupAccessibilityActions.h"
#include "QXMarkupPopoverHostView.h"
#include "QXMarkupPopoverWindow.h"
#include "QXMarkupPrinter.h"
#include "QXMarkupView.h"
#include "QXDrawView.h"
#include "QXRepeatedChildren.h"
#include "QXView.h"
#include "StatusButton.h"
#include "StatusItemModelTesting.h"
#include "StatusItemTesting.h"
#include "TNApplicationMarkup.h"
#include "TNQXStatusItemFillPainter.h"
#include "TNQXStatusNotificationsMarkup.h"

using namespace status_item_model_testing;
using platform::appkit::View;
using platform::foundation::Value;

namespace {

// Adds the view, then each child's subtree in subview order, so a parent comes before its
// descendants and later siblings come last. Tests lean on that order when they take the first
// match or the last button. The view must not be null, because it is dereferenced at once.
void collectViews(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& into)
{
    into.push_back(view);
    for (const auto& child : view->subviews())
        collectViews(child, into);
}

// The root is part of the result, at index 0. The list is a snapshot holding shared pointers, so a
// loop over it stays valid even if the tree changes meanwhile. Hidden views are listed too.
std::vector<std::shared_ptr<View>> viewsUnder(const std::shared_ptr<View>& root)
{
    std::vector<std::shared_ptr<View>> all;
    collectViews(root, all);
    return all;
}

// One hidden ancestor is enough to make a view not shown, so the walk goes up through every
// superview. A QXView is asked through vlIsHidden instead of isHidden. A null view skips the loop
// and returns true, so callers expecting true must first check that the view exists.
bool shownOnScreen(const std::shared_ptr<View>& view)
{
    for (auto current = view; current; current = current->superview()) {
        auto qx = std::dynamic_pointer_cast<QXView>(current);
        if (qx ? qx->vlIsHidden() : current->isHidden())
            return false;
    }
    return true;
}

// Null covers three cases alike: the view is not a QXView, it has no painter under the key, or
// that painter is of another class. Callers can therefore run it over a whole tree and keep only
// the hits.
std::shared_ptr<TNQXStatusItemFillPainter> fillPainterOf(const std::shared_ptr<View>& view, const char* key)
{
    auto qx = std::dynamic_pointer_cast<QXView>(view);
    return qx ? std::dynamic_pointer_cast<TNQXStatusItemFillPainter>(QXViewPainter(*qx, key)) : nullptr;
}

class StatusItemMarkupTest : public StatusItemModelTest {
protected:
    // Sets state shared by the whole process (the bundle path and the screen scene), which the
    // destructor puts back. The earbuds are paired here, before a model exists, so that a test can
    // choose them as output and have a battery to show.
    StatusItemMarkupTest()
    {
        // A function-local static runs its initializer once per process, so the markup is
        // installed for the first fixture and not again for later ones.
        static const bool installed = [] {
            TNInstallApplicationMarkup();
            return true;
        }();
        (void)installed;
        platform::foundation::Bundle::setMainBundlePath(TONARA_APP_BUNDLE_DIR);
        platform::appkit::Screen::setScene(status_item_testing::scene(1));
        device_menu_test::pairEarbuds({.left = 80, .right = 35});
    }
    // Runs before the base destructor, which detaches the counter and drops the model. The button
    // goes first and the loop is then drained, so work left by its teardown runs while the scene
    // and bundle path are still set.
    ~StatusItemMarkupTest() override
    {
        button = nullptr;
        world.runUntilIdle();
        platform::appkit::Screen::setScene(nullptr);
        platform::foundation::Bundle::setMainBundlePath(std::nullopt);
    }

    // The main item as the application makes it, showing the markup over the model.
    std::shared_ptr<View> makeItem()
    {
        // The button is given the model, so the model has to come first. Running the queued
        // battery reads before creating the button means the item starts from known levels. Tests
        // set the style and output before this call when they want them in place from the start.
        makeModel();
        runReads();
        button = StatusButton::create(false, false, [](bool) {}, "TNMarkupTestItem", {model},
            [](CGFloat) { return std::vector<QXMarkupNode> {makeStatusItemContentMarkup()}; });
        world.runUntilIdle();
        return button->contentView();
    }
    // Past the item's debounce of model changes and any glide.
    void settle()
    {
        // The clock is simulated, so the second costs no real time. Layout comes after it because
        // frames read by the tests are only current once the changed tree has been laid out. Tests
        // without an item can call this as well, since a null button is skipped.
        world.advance(std::chrono::seconds(1));
        if (button)
            button->contentView()->layoutSubtreeIfNeeded();
    }
    // The segments in their on-screen order, top first: their thresholds and whether each draws lit now.
    std::vector<std::pair<int, bool>> segmentsTopDown() const
    {
        // Requires makeItem to have run, as the button is dereferenced. A segment is recognized by
        // its painter having a litAt threshold, and hidden segments are included, so the result
        // says nothing about visibility.
        std::vector<std::shared_ptr<View>> segments;
        for (const auto& view : viewsUnder(button->contentView()))
            if (auto painter = fillPainterOf(view, "qxForePainter"); painter && painter->litAt)
                segments.push_back(view);
        // Tree order need not match the order on screen, so positions decide. Both rectangles are
        // converted to one common space, since frames under different parents cannot be compared
        // directly.
        std::sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) {
            const View* root = nullptr;
            // Window coordinates: y grows upwards, so the top segment has the largest y.
            return a->convertRectToView(a->bounds(), root).origin.y > b->convertRectToView(b->bounds(), root).origin.y;
        });
        std::vector<std::pair<int, bool>> seen;
        for (const auto& view : segments) {
            const auto painter = fillPainterOf(view, "qxForePainter");
            const auto value = std::dynamic_pointer_cast<QXView>(view)->vlViewValue();
            // A missing or non-numeric value counts as 0, which leaves all the segments dark. The
            // comparison is inclusive: with a value of 2, the thresholds 1 and 2 are lit while 3
            // and 4 are not.
            const double filled = value && value->doubleValue() ? *value->doubleValue() : 0;
            seen.emplace_back(int(*painter->litAt), filled >= *painter->litAt);
        }
        return seen;
    }
    // The battery is the view whose painter has fillsLevel set. The search ignores hiding, so a
    // hidden battery is still found, and null means that the item has no such view at all.
    std::shared_ptr<View> batteryBody() const
    {
        for (const auto& view : viewsUnder(button->contentView()))
            if (auto painter = fillPainterOf(view, "qxForePainter"); painter && painter->fillsLevel)
                return view;
        return nullptr;
    }
    // The row: the one element of the item, named "Tonara".
    std::shared_ptr<View> row() const
    {
        for (const auto& view : viewsUnder(button->contentView()))
            if (view->accessibilityTitle() == std::optional<std::string>("Tonara"))
                return view;
        return nullptr;
    }
    // Gives 0 when no row is found. The frame is as of the last layout, so call settle after a
    // model change before reading it.
    double rowWidth() const { return row() ? row()->frame().size.width : 0; }

    // Null until makeItem is called; the search helpers above need it set.
    std::shared_ptr<StatusButton> button;
};

} // namespace

TEST_F(StatusItemMarkupTest, TheRowIsTwentyTwoHighWithItsSegmentsLitFromTheBottom)
{
    setStyle(MenuIcon::icon);
    makeItem();
    struct Row {
        double volume;
        std::vector<std::pair<int, bool>> segments;
    };
    // Thresholds are listed top first, so lit segments gather at the end of each list. At 0.5 the
    // lower two are lit, at 0.8 already all four. The fixture's rangeMax of 2.0 makes 1.6 a volume
    // within range, and it looks the same as 0.8.
    const Row rows[] = {
        {0, {{4, false}, {3, false}, {2, false}, {1, false}}},
        {0.5, {{4, false}, {3, false}, {2, true}, {1, true}}},
        {0.8, {{4, true}, {3, true}, {2, true}, {1, true}}},
        {1.6, {{4, true}, {3, true}, {2, true}, {1, true}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.volume);
        volume->setVolume(row.volume);
        settle();
        EXPECT_EQ(segmentsTopDown(), row.segments);
    }
    ASSERT_TRUE(row());
    EXPECT_EQ(row()->frame().size.height, kStatusItemRowHeight);
}

TEST_F(StatusItemMarkupTest, TheBatteryShowsInTheDeviceStyleAndTheRowNarrowsWithoutIt)
{
    // Style and output are chosen before the item is made, so the battery reads run by makeItem
    // are for the earbuds and the first layout already has the battery in it.
    setStyle(MenuIcon::device);
    setSystemOutput(device_menu_test::kEarbudsUID);
    makeItem();
    settle();
    ASSERT_TRUE(model->batteryVisible());
    ASSERT_TRUE(batteryBody());
    EXPECT_TRUE(shownOnScreen(batteryBody()));
    // Kept as a number now, because the same row is laid out again after the output changes.
    const double withBattery = rowWidth();

    setSystemOutput("BuiltIn");
    settle();
    ASSERT_FALSE(model->batteryVisible());
    // Also proves that the battery view is still in the tree: shownOnScreen returns true for null,
    // so this passes only for a view that exists and is hidden.
    EXPECT_FALSE(shownOnScreen(batteryBody()));
    EXPECT_LT(rowWidth(), withBattery) << "the row narrows";
    EXPECT_TRUE(model->volumeChromeVisible());
    EXPECT_EQ(segmentsTopDown().size(), 4u) << "the volume column stays";

    setStyle(MenuIcon::speaker);
    settle();
    ASSERT_FALSE(model->volumeChromeVisible());
    // Visibility is checked view by view here, because segmentsTopDown reports lit or dark and
    // would list hidden segments just the same.
    for (const auto& view : viewsUnder(button->contentView())) {
        if (auto painter = fillPainterOf(view, "qxForePainter"); painter && painter->litAt) {
            EXPECT_FALSE(shownOnScreen(view)) << "no gauges beside the speaker";
        }
    }
}

TEST_F(StatusItemMarkupTest, TheSpokenValueIsTheEffectiveVolumeOrMuted)
{
    // The spoken value is computed straight from the model, so no item or layout is needed and
    // nothing has to settle between the cases.
    makeModel();
    struct Row {
        double volume;
        bool muted;
        const char* spoken;
    };
    // The percentage is rounded, with halves going up: 0.434 gives 43.4 and reads "43%", while
    // 0.125 gives exactly 12.5 and reads "13%". Anything above full reads "100%", and muting wins
    // over the volume, so 0.6 muted reads "Muted".
    const Row rows[] = {
        {0.434, false, "43%"},
        {0.125, false, "13%"},
        {0, false, "0%"},
        {1.0, false, "100%"},
        {1.7, false, "100%"},
        {0.6, true, "Muted"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.spoken);
        // Mute is cleared before the volume is set and the case's own mute is applied last, so a
        // case does not depend on the one before it and the table can be reordered.
        volume->setMuted(false);
        volume->setVolume(row.volume);
        volume->setMuted(row.muted);
        EXPECT_EQ(statusItemAccessibilityValue(*model), row.spoken);
    }
}

TEST_F(StatusItemMarkupTest, TheRowIsOneElementNamedTonaraWhoseValueFollowsTheModel)
{
    setStyle(MenuIcon::icon);
    makeItem();
    volume->setVolume(0.434);
    settle();
    // The same view is held across both changes, so the second check shows that an existing
    // element gives the new value, not that a new element was made with it.
    const std::shared_ptr<View> element = row();
    ASSERT_TRUE(element);
    ASSERT_TRUE(element->accessibilityValue());
    EXPECT_EQ(*element->accessibilityValue(), Value("43%"));
    volume->setMuted(true);
    settle();
    EXPECT_EQ(*element->accessibilityValue(), Value("Muted")) << "recomputed, never copied";
}

TEST_F(StatusItemMarkupTest, TheFirstLaunchPopoverHidesOnlyItsTitleAndOKClosesItOnce)
{
    makeModel();
    // The popover's content is hosted directly over the model, without an item or popover window,
    // so the test sees only what the markup and model do.
    const QXMarkupView markup({model}, 300, 300, [] { return std::vector<QXMarkupNode> {makeFirstLaunchHighlightMarkup(kFirstLaunchButtonWidth)}; });
    platform::appkit::DeclarativeHost host(markup.body(false), markup.size);
    host.update();
    world.runUntilIdle();
    // Returns the first match in tree order, or null. It searches afresh on each call, hidden
    // views included, so the title can be found before it has been made visible.
    auto find = [&](const std::function<bool(const std::shared_ptr<View>&)>& wanted) -> std::shared_ptr<View> {
        for (const auto& view : viewsUnder(host.view()))
            if (wanted(view))
                return view;
        return nullptr;
    };
    const auto title = find([](const auto& view) { return view->accessibilityTitle() == std::optional<std::string>("Meet the New Menu Bar Icon"); });
    const auto line = find([](const auto& view) { return view->accessibilityTitle() == std::optional<std::string>("for quick access."); });
    const auto ok = std::dynamic_pointer_cast<QXBuilderButtonView>(find([](const auto& view) { return std::dynamic_pointer_cast<QXBuilderButtonView>(view) != nullptr; }));
    ASSERT_TRUE(title);
    ASSERT_TRUE(line);
    ASSERT_TRUE(ok);

    // The title is shown explicitly first, so that its later absence is known to come from the
    // second call. Each simulated second lets an animated change finish before visibility is read.
    model->setFirstLaunchTitleVisible(true);
    world.advance(std::chrono::seconds(1));
    EXPECT_TRUE(shownOnScreen(title));
    model->setFirstLaunchTitleVisible(false);
    world.advance(std::chrono::seconds(1));
    EXPECT_FALSE(shownOnScreen(title));
    EXPECT_TRUE(shownOnScreen(line)) << "only the title goes";

    // The loop is drained before the counter is read, so the change made by presenting the
    // highlight falls into the starting count and is not mistaken for one made by the button.
    model->setFirstLaunchHighlightPresented(true);
    world.runUntilIdle();
    const int before = counter.changes;
    // Both presses come before the loop runs, as a quick double click would. The model may report
    // one change for the pair: the first press ends the presentation and the second finds it
    // already ended.
    ok->performClick(nullptr);
    ok->performClick(nullptr);
    world.runUntilIdle();
    EXPECT_FALSE(model->firstLaunchHighlightPresented());
    EXPECT_EQ(counter.changes, before + 1) << "the second press changes nothing";
}

// The notices' rows, each over a row model as the list hands it.
class StatusNotificationRowsTest : public StatusItemMarkupTest {
protected:
    // Each call builds a separate view, even for a row model used before. The row is updated, the
    // loop drained and the layout done before returning, so callers can read frames at once. The
    // views stay alive in the fixture until the test ends.
    std::shared_ptr<View> makeRow(const std::shared_ptr<TNQXStatusNotificationRowModel>& row)
    {
        hosted.push_back(std::make_unique<QXMarkupView>(std::vector<std::shared_ptr<QXModelBase>> {row}, kStatusNotificationListWidth, 200,
            [] { return std::vector<QXMarkupNode> {makeStatusNotificationRowMarkup()}; }));
        hosts.push_back(std::make_unique<platform::appkit::DeclarativeHost>(hosted.back()->body(false), hosted.back()->size));
        hosts.back()->update();
        world.runUntilIdle();
        hosts.back()->view()->layoutSubtreeIfNeeded();
        return hosts.back()->view();
    }
    // Drains the loop so that the model has taken in the notice before the caller reads its items.
    // A test that reads them must therefore have called makeModel first.
    std::shared_ptr<TNUserNotification> post(TNNotificationID id, const std::string& title, const std::string& message)
    {
        auto notice = TNUserNotification::create(id, title, "", message, 15);
        notifications->post(notice);
        world.runUntilIdle();
        return notice;
    }
    // Declared before the hosts, so it is destroyed after them: members go in reverse order, and a
    // host never outlives the markup view its body came from.
    std::vector<std::unique_ptr<QXMarkupView>> hosted;
    std::vector<std::unique_ptr<platform::appkit::DeclarativeHost>> hosts;
};

TEST_F(StatusNotificationRowsTest, AListIsThreeHundredFiftyWideAndTitlesWrapBesideTheDismissButton)
{
    // The width and the items' key path are read from the compiled dictionary, with no view made.
    // Values are compared as printed text, which is why the number ends in ".0" and the string
    // carries its own quotes.
    const MarkupDictionary list = makeStatusNotificationListMarkup().compileInfo();
    const MarkupValue* layout = list.find("qxFlex");
    ASSERT_TRUE(layout && layout->dictionary());
    EXPECT_EQ(QXMarkupPrinter::valueText(*layout->dictionary()->find("sizex")), "350.0");
    const MarkupValue* items = list.find("qxChildProvider");
    ASSERT_TRUE(items && items->dictionary());
    EXPECT_EQ(QXMarkupPrinter::valueText(*items->dictionary()->find("itemsKeyPath")), "\"notificationItems\"");

    // A bare row model with no notice behind it is enough for layout. The title is far too long
    // for one line, so it has to use its full width and wrap.
    auto row = std::make_shared<TNQXStatusNotificationRowModel>();
    row->setTitle("The preferred output device is not connected, so sound plays from the speakers instead");
    row->setMessage("Connect it again to hear it there.");
    const auto view = makeRow(row);
    std::shared_ptr<View> title;
    // More than one label may be of the wrapping class. The first in tree order is taken as the
    // title, and the loop leaves it alone once found.
    for (const auto& candidate : viewsUnder(view))
        if (candidate->className() == "TNQXWrappingLabelView" && !title)
            title = candidate;
    ASSERT_TRUE(title);
    EXPECT_EQ(title->frame().size.width, kStatusNotificationTitleWidth);
    // The square kept beside the title, where the dismiss button lies over the row.
    const auto line = title->superview();
    // The title and the kept square share one parent, so their frames are in the same coordinates
    // and the gap is simply the square's left edge minus the title's right edge, at least 8
    // points.
    ASSERT_EQ(line->subviews().size(), 2u);
    const CGRect kept = line->subviews().back()->frame();
    EXPECT_EQ(kept.size.width, 20);
    EXPECT_GE(CGRectGetMinX(kept) - CGRectGetMaxX(title->frame()), 8) << "the title never runs under the dismiss button";
}

TEST_F(StatusNotificationRowsTest, DividersComeFromTheModelAndTheDismissButtonOnlyDismisses)
{
    makeModel();
    TNQXStatusItemModel::setShell({});
    post(TNNotificationID::preferredOutputDevice, "First", "One");
    post(TNNotificationID::preferredInputDevice, "Second", "Two");
    ASSERT_EQ(model->notificationItems().size(), 2u);
    std::vector<bool> dividers;
    for (const auto& row : model->notificationItems()) {
        const auto view = makeRow(row);
        bool shown = false;
        // A divider is recognized by its shape: one point high, not an accessibility element and
        // actually shown. The last condition matters because a row may hold a divider that is
        // hidden.
        for (const auto& candidate : viewsUnder(view))
            if (candidate->frame().size.height == 1 && candidate->isAccessibilityElement() == false && shownOnScreen(candidate))
                shown = true;
        dividers.push_back(shown);
    }
    EXPECT_EQ(dividers, (std::vector<bool> {false, true})) << "a divider above all but the first";

    // Named for its place in the list, not for its title. The newest notice is at the front, so
    // this is the row titled "Second" and its button is labelled "Dismiss Second".
    const auto first = model->notificationItems().front();
    const auto view = makeRow(first);
    // The count of two buttons below is for a hovered row. Hover is set on the model, as no
    // pointer exists here, and the simulated second lets the change reach the views.
    first->setHovered(true);
    world.advance(std::chrono::seconds(1));
    std::vector<std::shared_ptr<QXBuilderButtonView>> buttons;
    // Parents and earlier siblings come first in the walk, so the row's own button precedes the
    // dismiss button, and the last one is taken. The label check then confirms the choice.
    for (const auto& candidate : viewsUnder(view))
        if (auto button = std::dynamic_pointer_cast<QXBuilderButtonView>(candidate); button && shownOnScreen(button))
            buttons.push_back(button);
    ASSERT_EQ(buttons.size(), 2u) << "the row and its dismiss button";
    const auto dismiss = buttons.back();
    EXPECT_EQ(dismiss->accessibilityLabel(), std::optional<std::string>("Dismiss " + first->title()));
    // In the row's top trailing corner, 10 points in, clear of the title.
    const CGRect corner = dismiss->convertRectToView(dismiss->bounds(), view.get());
    // The list is 350 points wide, so the button's right edge must be at 350 - 10 = 340 in the
    // hosted view's coordinates.
    EXPECT_EQ(CGRectGetMaxX(corner), kStatusNotificationListWidth - 10);
    EXPECT_LE(corner.size.height, view->subviews().front()->frame().size.height) << "the row is as high as its body";
    // Held before the press, because dismissing takes the row out of the model while the test
    // still has to ask the container whether it was dismissed.
    const auto container = first->container();
    ASSERT_TRUE(container);
    bool activated = false;
    // The row's action is replaced by one that only records the call. The loop is drained after
    // the press and before the flag is read, so a deferred activation would be noticed as well.
    container->notification()->setPrimaryAction([&activated] { activated = true; });
    dismiss->performClick(nullptr);
    world.runUntilIdle();
    EXPECT_TRUE(container->dismissed());
    EXPECT_FALSE(activated) << "the row beneath is not pressed";
}

TEST_F(StatusNotificationRowsTest, ARowReadsAsItsTitleAndMessageWithTheActionDismiss)
{
    makeModel();
    TNQXStatusItemModel::setShell({});
    post(TNNotificationID::maxVolumeLimit, "Volume limited", "Speakers are held at 80%.");
    const auto row = model->notificationItems().front();
    const auto view = makeRow(row);
    std::shared_ptr<View> element;
    // The spoken text joins the title and message with ". ", and the message keeps its own full
    // stop: "Volume limited" and "Speakers are held at 80%." make the string searched for.
    for (const auto& candidate : viewsUnder(view))
        if (candidate->accessibilityTitle() == std::optional<std::string>("Volume limited. Speakers are held at 80%."))
            element = candidate;
    ASSERT_TRUE(element);
    const auto actions = markupCustomActions(*element);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions.front()->name(), "Dismiss");
    const auto container = row->container();
    // The custom action is performed as assistive software would do it, without hover or a click,
    // and must report success and dismiss the same container.
    EXPECT_TRUE(actions.front()->perform());
    world.runUntilIdle();
    EXPECT_TRUE(container->dismissed());
}

// The popover of notices as the item presents it over the model: a row for each notice, top to bottom in the
// centre's order, and none left once they are gone, even when the popover is asked for again.
class StatusNoticesPopoverTest : public StatusNotificationRowsTest {
protected:
    // Looks for the popover through its host view inside the item, and gives null both when there
    // is no popover and when one exists but is closed. Ask again after closing and reopening.
    std::shared_ptr<platform::appkit::Window> shownPopover() const
    {
        for (const auto& view : viewsUnder(button->contentView()))
            if (auto host = std::dynamic_pointer_cast<QXMarkupPopoverHostView>(view); host && host->popover() && host->popover()->isShown())
                return host->popover();
        return nullptr;
    }
    // The list is the first QXView in tree order that has repeated children, whether or not it
    // holds any rows at the moment.
    static std::shared_ptr<QXView> listIn(const platform::appkit::Window& popover)
    {
        for (const auto& view : viewsUnder(popover.contentView()))
            if (auto qx = std::dynamic_pointer_cast<QXView>(view); qx && qx->vlRepeatedChildren())
                return qx;
        return nullptr;
    }
    // The spoken title of each row shown, top first.
    static std::vector<std::string> rowsShown(const QXView& list)
    {
        std::vector<std::pair<double, std::string>> rows;
        for (const auto& item : list.vlRepeatedChildren()->items()) {
            // An item can still be in the collection while its view is hidden, so hidden ones are
            // left out of the spoken titles.
            if (!shownOnScreen(item.view))
                continue;
            // The row's one element reads its title and message; its labels and dismiss button read less.
            for (const auto& view : viewsUnder(item.view))
                if (auto title = view->accessibilityTitle(); title && title->find(". ") != std::string::npos) {
                    // Window y grows upwards, so it is negated to make an ascending sort run top
                    // to bottom: rows at 300 and 240 become -300 and -240, and the upper one comes
                    // first. One title is taken for each item.
                    rows.emplace_back(-item.view->convertRectToView(item.view->bounds(), nullptr).origin.y, *title);
                    break;
                }
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> titles;
        for (const auto& row : rows)
            titles.push_back(row.second);
        return titles;
    }
};

TEST_F(StatusNoticesPopoverTest, ShowsARowPerNoticeInOrderAndAnEmptyListOnceTheyAreGone)
{
    // The item is on screen before any notice exists, so the popover has to open in response to
    // the posts.
    makeItem();
    TNQXStatusItemModel::setShell({});
    post(TNNotificationID::preferredOutputDevice, "First", "One");
    post(TNNotificationID::preferredInputDevice, "Second", "Two");
    settle();
    auto popover = shownPopover();
    ASSERT_TRUE(popover) << "the notices open their popover";
    auto list = listIn(*popover);
    ASSERT_TRUE(list);
    popover->contentView()->layoutSubtreeIfNeeded();
    // The centre puts the newest first.
    EXPECT_EQ(rowsShown(*list), (std::vector<std::string> {"Second. Two", "First. One"}));
    EXPECT_EQ(list->frame().size.width, kStatusNotificationListWidth);
    const auto& items = list->vlRepeatedChildren()->items();
    ASSERT_EQ(items.size(), 2u);
    // These frames are in the list's own coordinates, where y grows downwards, unlike the window
    // coordinates used for sorting. The second row must start at or below the end of the first.
    EXPECT_GE(CGRectGetMinY(items[1].view->frame()), CGRectGetMaxY(items[0].view->frame())) << "one below the other";
    EXPECT_GE(list->frame().size.height, CGRectGetMaxY(items[1].view->frame())) << "the list hugs its rows";

    // A copy of the shared pointer, which keeps the view alive. The later identity check therefore
    // cannot be fooled by a new view placed at a freed address.
    const auto older = items[1].view;
    // The front item is "Second", the newest, so the row that remains is the one that was at index
    // 1. It must move to index 0 with its view reused, not rebuilt.
    model->notificationItems().front()->dismiss();
    settle();
    popover->contentView()->layoutSubtreeIfNeeded();
    EXPECT_EQ(rowsShown(*list), (std::vector<std::string> {"First. One"}));
    ASSERT_EQ(list->vlRepeatedChildren()->items().size(), 1u);
    EXPECT_EQ(list->vlRepeatedChildren()->items().front().view, older) << "the row left keeps its view";

    notifications->dismissAll();
    settle();
    EXPECT_FALSE(model->notificationsPresented()) << "the last notice gone closes the popover";
    EXPECT_TRUE(model->notificationItems().empty());
    // Presenting again with no notices still opens a popover. Both the popover and its list are
    // looked up anew, since the earlier pointers may belong to the closed one.
    model->setNotificationsPresented(true);
    settle();
    popover = shownPopover();
    ASSERT_TRUE(popover);
    list = listIn(*popover);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->vlRepeatedChildren()->items().empty()) << "no rows of notices already gone";
    EXPECT_TRUE(rowsShown(*list).empty());
}
