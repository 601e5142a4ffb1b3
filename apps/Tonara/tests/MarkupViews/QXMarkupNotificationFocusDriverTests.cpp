// QXMarkupNotificationFocusDriverTests: a focus request lighting the views it names in its window or any, once a
// hidden one shows, scrolled and focused once a request, dismissed by resigning active, refreshed once a turn, and the
// scroll into the middle and the first-responder search.
#include "QXMarkupNotificationFocusDriver.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"

#include "FocusRingTesting.h"
#include "LayerPaintingFixtures.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXModelTree.h"
#include "QXNotificationFocusID.h"

#include <gtest/gtest.h>

using namespace focusring_testing;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The identifier closure receives a plain QXModelBase and casts it down to this type to read the
// name.
class Item : public QXModelTree {
public:
    explicit Item(std::string name) : name(std::move(name)) { }
    std::string name;
};

// Fresh requests for each test, views that name their model's item, and the calls their identifiers cost.
struct DriverScene {
    // Members are initialised before this body runs, so focus already exists here. The source is
    // swapped before a test attaches its views, so requests made through the scene's focus reach
    // their drivers.
    DriverScene() { QXMarkupNotificationFocusDriver::focusSource() = focus; }
    // The body runs before the members are destroyed, so the shared source is back and the
    // application inactive while the world still exists. Without this the next test would inherit
    // both the source and the active state.
    ~DriverScene()
    {
        QXMarkupNotificationFocusDriver::focusSource() = FocusedNotification::shared();
        platform::appkit::Application::shared().deactivate();
    }

    // Builds a view in the order the driver needs: model first, then the identifier closure, then
    // the driver. The view is returned without a superview; each test decides which window or
    // scroll view it goes into.
    std::shared_ptr<QXView> focusable(const std::string& name, CGRect frame = CGRectMake(10, 10, 100, 20))
    {
        auto view = layerpainting::makeView<QXView>("QXDrawView", Dictionary {}, frame);
        auto item = std::make_shared<Item>(name);
        items.push_back(item);
        view->vlHelper().setModel(item);
        // The closure keeps a raw pointer to the scene. Tests declare their views after the scene,
        // so the views are destroyed first. A null model or one of another type gives no
        // identifier, because dynamic_cast then yields null.
        auto id = QXNotificationFocusID::make([this](const std::shared_ptr<QXModelBase>& model) -> std::optional<std::string> {
            ++resolved;
            auto* held = dynamic_cast<Item*>(model.get());
            return held ? std::optional<std::string>(held->name) : std::nullopt;
        });
        QXMarkupNotificationFocusDriver::attachIfNeededTo(
            *view, *QXInfo::infoWithDictionary(Value(Dictionary {{"qxNotificationFocusID", Value(id)}})));
        return view;
    }
    static std::shared_ptr<QXMarkupNotificationFocusDriver> driver(const View& view)
    {
        return QXMarkupNotificationFocusDriver::driverFor(view);
    }
    // Also activates the application, without which the later deactivate() would have no active
    // state to resign.
    std::shared_ptr<Window> keyWindow(CGRect frame = CGRectMake(0, 0, 300, 300))
    {
        auto window = Window::create(frame);
        window->makeKeyAndOrderFront();
        platform::appkit::Application::shared().activateIgnoringOtherApps(true);
        return window;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    platform::testing::World world;
    RecordingRenderers renderers;
    std::shared_ptr<FocusedNotification> focus = FocusedNotification::make();
    // In creation order, so items.back() is the model of the view made last; tests call
    // modelChanged() on it to prompt a refresh.
    std::vector<std::shared_ptr<Item>> items;
    // Goes up by one for each call of an identifier closure, which makes it a measure of how often
    // drivers refresh.
    int resolved = 0;
};

// A scroll view 100 points tall over a flipped document 1000 points tall.
struct Scrolled {
    // The scroll view and document have default initialisers below, so both exist when this body
    // runs although they are declared after it.
    explicit Scrolled(Window& window)
    {
        window.contentView()->addSubview(scroll);
        // Flipped, y grows downwards, so an offset of 0 shows the top of the document and row
        // frames read from the top.
        document->setFlipped(true);
        scroll->setDocumentView(document);
    }
    // The clip view's bounds origin is the document's y at the upper edge of the visible area: 0
    // at the start, 460 when rows 460 to 560 show.
    CGFloat shownTop() const { return scroll->contentView()->bounds().origin.y; }

    std::shared_ptr<platform::appkit::ScrollView> scroll = platform::appkit::ScrollView::create(CGRectMake(0, 0, 200, 100));
    std::shared_ptr<View> document = View::create(CGRectMake(0, 0, 200, 1000));
};

} // namespace

TEST(QXMarkupNotificationFocusDriver, ARequestLightsTheViewsItNamesInItsWindowOrInAny)
{
    DriverScene scene;
    auto first = scene.keyWindow();
    auto second = scene.keyWindow(CGRectMake(400, 0, 300, 300));
    // The same name sits in both windows, so only the window number can tell these two apart; the
    // third view differs by name alone.
    auto here = scene.focusable("Exclusions");
    auto there = scene.focusable("Exclusions");
    auto other = scene.focusable("Devices");
    first->contentView()->addSubview(here);
    first->contentView()->addSubview(other);
    second->contentView()->addSubview(there);
    scene.world.runUntilIdle();
    EXPECT_FALSE(DriverScene::driver(*here)->focused()) << "no request yet";

    scene.focus->focus("Exclusions", first->windowNumber());
    scene.world.runUntilIdle();
    EXPECT_TRUE(DriverScene::driver(*here)->focused());
    EXPECT_TRUE(QXMarkupFocusRingView::associatedRing(*here)->notificationFocused());
    EXPECT_FALSE(DriverScene::driver(*there)->focused()) << "meant for the first window";
    EXPECT_FALSE(DriverScene::driver(*other)->focused());

    // With no window number the name alone decides, so the view in the second window now matches
    // as well.
    scene.focus->focus("Exclusions", std::nullopt);
    scene.world.runUntilIdle();
    EXPECT_TRUE(DriverScene::driver(*here)->focused());
    EXPECT_TRUE(DriverScene::driver(*there)->focused()) << "any window";

    scene.focus->setRequest(std::nullopt);
    scene.world.runUntilIdle();
    EXPECT_FALSE(DriverScene::driver(*here)->focused());
    EXPECT_FALSE(QXMarkupFocusRingView::associatedRing(*here)->notificationFocused());
}

TEST(QXMarkupNotificationFocusDriver, AHiddenMatchIsFocusedWhenShownAndScrolledOncePerRequest)
{
    DriverScene scene;
    auto window = scene.keyWindow();
    Scrolled scrolled(*window);
    // The row covers 500 to 520, far below the 100 points visible at first. Its middle is 510, and
    // 510 less half the visible height, 50, gives the offset 460 expected below.
    auto view = scene.focusable("Exclusions", CGRectMake(0, 500, 200, 20));
    auto button = std::make_shared<FocusableView>(CGRectMake(5, 2, 20, 16));
    view->addSubview(button);
    scrolled.document->addSubview(view);
    // Hidden before the request is made, so the request finds its match while it can't be shown:
    // neither focus nor scrolling may happen yet.
    view->setHidden(true);
    scene.focus->focus("Exclusions", std::nullopt);
    scene.world.runUntilIdle();
    auto driver = DriverScene::driver(*view);
    EXPECT_FALSE(driver->focused());
    EXPECT_EQ(scrolled.shownTop(), 0);

    view->setHidden(false);
    // The test itself tells the driver that visibility changed, then lets the pending refresh run.
    // The request is still the old one; it was kept, not used up, while the view was hidden.
    driver->hierarchyChanged();
    scene.world.runUntilIdle();
    EXPECT_TRUE(driver->focused());
    // The driver remembers the sequence of the request it scrolled for; comparing it with the
    // current one is what limits scrolling to once per request.
    EXPECT_EQ(driver->scrolledSequence(), scene.focus->request()->sequence);
    EXPECT_EQ(scrolled.shownTop(), 460) << "in the middle";
    EXPECT_EQ(window->firstResponder(), button);

    // Back to the top by hand, so that a second scroll for the same request would be seen as 460
    // instead of 0.
    scrolled.scroll->contentView()->scrollToPoint(CGPointMake(0, 0));
    scrolled.scroll->reflectScrolledClipView();
    scene.items.back()->modelChanged();
    driver->hierarchyChanged();
    scene.world.runUntilIdle();
    EXPECT_EQ(scrolled.shownTop(), 0) << "the same request scrolls once";

    // Name and window are the same as before; only the sequence is new, and that is enough to
    // scroll again.
    scene.focus->focus("Exclusions", std::nullopt);
    scene.world.runUntilIdle();
    EXPECT_EQ(scrolled.shownTop(), 460) << "a new request scrolls again";
}

TEST(QXMarkupNotificationFocusDriver, ResigningActiveDismissesTheRequestForTheFocusedViewUntilANewerOne)
{
    DriverScene scene;
    auto window = scene.keyWindow();
    auto view = scene.focusable("Exclusions");
    window->contentView()->addSubview(view);
    scene.focus->focus("Exclusions", std::nullopt);
    scene.world.runUntilIdle();
    auto driver = DriverScene::driver(*view);
    ASSERT_TRUE(driver->focused());
    // Copied out, because the request is replaced later in the test.
    const auto sequence = scene.focus->request()->sequence;

    platform::appkit::Application::shared().deactivate();
    scene.world.runUntilIdle();
    EXPECT_FALSE(driver->focused());
    EXPECT_EQ(driver->dismissedSequence(), sequence);
    // Active again and with a changed model, the driver has reason to look once more, yet the
    // dismissed sequence still equals the request's, so the view stays unlit.
    platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    scene.items.back()->modelChanged();
    scene.world.runUntilIdle();
    EXPECT_FALSE(driver->focused()) << "kept away for that request";

    scene.focus->focus("Exclusions", std::nullopt);
    scene.world.runUntilIdle();
    EXPECT_TRUE(driver->focused()) << "a newer request matches again";
}

TEST(QXMarkupNotificationFocusDriver, ManyChangesInOneTurnRefreshOnce)
{
    DriverScene scene;
    auto window = scene.keyWindow();
    auto view = scene.focusable("Exclusions");
    window->contentView()->addSubview(view);
    // A request for another name keeps the view unfocused, but the driver must still resolve the
    // identifier to find that out, so each refresh shows up in the count.
    scene.focus->focus("Devices", std::nullopt);
    scene.world.runUntilIdle();
    // Taken once idle, so the calls caused by attaching and by the request itself are not counted
    // below.
    const int before = scene.resolved;
    // Five model changes and one hierarchy change make six prompts; they share one pending
    // refresh, so the count rises by 1, not 6.
    for (int i = 0; i < 5; ++i)
        scene.items.back()->modelChanged();
    DriverScene::driver(*view)->hierarchyChanged();
    EXPECT_TRUE(DriverScene::driver(*view)->refreshPending());
    EXPECT_EQ(scene.resolved, before) << "not inside the turn";
    scene.world.runUntilIdle();
    EXPECT_EQ(scene.resolved, before + 1);
}

TEST(QXMarkupNotificationFocusDriver, AViewIsScrolledIntoTheMiddleUnlessItIsTallerThanTheVisibleArea)
{
    struct Row {
        const char* name;
        CGRect frame;
        CGFloat top;
    };
    // Centring gives 510 - 50 = 460 for the first row and 350 - 50 = 300 for the second. The third
    // would be centred at 750 - 50 = 700, which cuts off its start, so 600, its own top, is
    // expected instead.
    const Row rows[] = {
        {"a short view centred", CGRectMake(0, 500, 200, 20), 460},
        {"a view as tall as the area fills it", CGRectMake(0, 300, 200, 100), 300},
        {"a taller view brings its own bounds in", CGRectMake(0, 600, 200, 300), 600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        auto window = Window::create(CGRectMake(0, 0, 300, 300));
        Scrolled scrolled(*window);
        auto view = View::create(row.frame);
        scrolled.document->addSubview(view);
        // Works on a plain view with no driver attached, and at once: the offset is read without
        // running the world.
        QXMarkupNotificationFocusDriver::scrollIntoMiddle(*view);
        EXPECT_EQ(scrolled.shownTop(), row.top);
    }
    platform::testing::World world;
    auto loose = View::create(CGRectMake(0, 0, 10, 10));
    QXMarkupNotificationFocusDriver::scrollIntoMiddle(*loose);   // no scroll view: nothing
}

TEST(QXMarkupNotificationFocusDriver, TheFirstResponderIsSearchedBreadthFirstThenUpwards)
{
    platform::testing::World world;
    auto outer = std::make_shared<FocusableView>(CGRectMake(0, 0, 200, 200));
    auto view = View::create(CGRectMake(0, 0, 100, 100));
    outer->addSubview(view);
    auto plain = View::create(CGRectMake(0, 0, 50, 50));
    auto deep = std::make_shared<FocusableView>(CGRectMake(0, 0, 10, 10));
    auto hidden = std::make_shared<FocusableView>(CGRectMake(0, 0, 10, 10));
    auto shallow = std::make_shared<FocusableView>(CGRectMake(0, 0, 10, 10));
    // The order of siblings matters: plain comes first, so a depth-first search would return deep,
    // and hidden precedes shallow, so it would win if hidden views were not passed over.
    plain->addSubview(deep);
    view->addSubview(plain);
    view->addSubview(hidden);
    view->addSubview(shallow);
    hidden->setHidden(true);
    EXPECT_EQ(QXMarkupNotificationFocusDriver::findFirstResponder(*view), shallow) << "a level before the next";

    shallow->removeFromSuperview();
    EXPECT_EQ(QXMarkupNotificationFocusDriver::findFirstResponder(*view), deep);
    deep->removeFromSuperview();
    // Nothing focusable is left below the view, as its one remaining candidate is hidden, so the
    // search goes on to the superview.
    EXPECT_EQ(QXMarkupNotificationFocusDriver::findFirstResponder(*view), outer) << "then above it";
    // The hidden rule holds on the way up too, and a search without a result gives null.
    outer->setHidden(true);
    EXPECT_FALSE(QXMarkupNotificationFocusDriver::findFirstResponder(*view));
}
