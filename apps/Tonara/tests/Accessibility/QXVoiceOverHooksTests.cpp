// QXVoiceOverHooksTests: scroll-to-visible inside scroll views, spoken control names, focus targets, the icon grid's
// focus hold on the virtual clock, and scrolling a focused element into sight with its notices.
#include "QXVoiceOverHooks.h"

#include <gtest/gtest.h>

#include "AccessibilityTesting.h"
#include "MWVoiceOver.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

using namespace accessibilitytest;
using namespace std::chrono_literals;
using platform::appkit::ScrollView;
using platform::appkit::Window;

namespace {

// A window showing the top 200 points of a 1000-point document.
struct ScrollScene {
    // The window and the scroll view are both 100 by 200 points, so with a scroll offset of y the
    // document shows the points from y to y + 200.
    std::shared_ptr<Window> window = Window::create(CGRectMake(0, 0, 100, 200), platform::appkit::kWindowStyleMaskBorderless);
    std::shared_ptr<ScrollView> scroll = ScrollView::create(CGRectMake(0, 0, 100, 200));
    std::shared_ptr<View> document = View::create(CGRectMake(0, 0, 100, 1000));

    ScrollScene()
    {
        scroll->setDocumentView(document);
        window->contentView()->addSubview(scroll);
    }
    // Puts a view 20 points high at the given height in the document and hands back the same
    // pointer with its own type, so a test can go on to read members such as presses or reveals.
    template<typename T>
    std::shared_ptr<T> place(std::shared_ptr<T> view, CGFloat y)
    {
        view->setFrame(CGRectMake(0, y, 50, 20));
        document->addSubview(view);
        return view;
    }
    // The scroll offset is the origin of the clip view's bounds, which is 0 until something
    // scrolls.
    CGFloat scrolledTo() const { return scroll->contentView()->bounds().origin.y; }
};

size_t countOf(const std::vector<std::string>& names, const char* name) { return size_t(std::count(names.begin(), names.end(), name)); }

} // namespace

TEST(QXVoiceOverHooks, ViewsInsideScrollViewsOfferScrollToVisibleOnce)
{
    installVoiceOverActionHooks();
    installVoiceOverActionHooks();   // once per process: a second call adds nothing
    ScrollScene scene;
    auto inside = scene.place(element({"inside"}), 500);
    auto listing = scene.place(element({"lists it already"}), 600);
    // This view brings its own action list, which already holds the scrolling action, so the hook
    // has to leave the list as it is instead of appending a second entry.
    listing->setAccessibilityActionNames(std::vector<std::string>{"AXPress", "AXScrollToVisible"});
    auto outside = element({"outside"});
    scene.window->contentView()->addSubview(outside);

    // The exact one-entry list also covers the double installation above: hooks stacked twice
    // could show up here as a repeated name.
    EXPECT_EQ(inside->accessibilityActionNames(), std::vector<std::string>{"AXScrollToVisible"});
    EXPECT_EQ(countOf(listing->accessibilityActionNames().value(), "AXScrollToVisible"), 1u);
    // A view outside the document keeps having no list at all, which is different from an empty
    // list, and it refuses the action by returning false.
    EXPECT_EQ(outside->accessibilityActionNames(), std::nullopt);
    EXPECT_FALSE(outside->accessibilityPerformAction("AXScrollToVisible"));

    // Scrolled only while not shown, with 8 points around it.
    EXPECT_TRUE(inside->accessibilityPerformAction("AXScrollToVisible"));
    // The view covers 500 to 520. With 8 points below it the lower edge of the visible part has to
    // reach 528, and taking off the visible height of 200 gives an offset of 328.
    EXPECT_EQ(scene.scrolledTo(), 500 + 20 + 8 - 200);
    // At offset 328 the document shows 328 to 528, so a view from 400 to 420 is in sight with its
    // margin. The action still reports success although nothing moves.
    auto shown = scene.place(element({"shown"}), 400);
    EXPECT_TRUE(shown->accessibilityPerformAction("AXScrollToVisible"));
    EXPECT_EQ(scene.scrolledTo(), 500 + 20 + 8 - 200) << "already in sight: no scroll";
    EXPECT_TRUE(inside->accessibilityPerformAction("AXPress")) << "other actions reach the view's own";
    EXPECT_EQ(inside->presses, 1);

    // A row at 900 lies below the visible part, so an ordinary view would scroll here. The
    // unchanged offset together with one reveal shows that the row is asked instead of the scroll
    // view.
    auto row = scene.place(std::make_shared<TestRow>(), 900);
    EXPECT_TRUE(row->accessibilityPerformAction("AXScrollToVisible"));
    EXPECT_EQ(row->reveals, 1) << "a list row reveals itself through its list";
    EXPECT_EQ(scene.scrolledTo(), 500 + 20 + 8 - 200);
}

TEST(QXVoiceOverHooks, AFocusedElementOutOfSightIsScrolledToAndTheMoveIsTold)
{
    ScrollScene scene;
    auto focused = scene.place(element({"focused"}), 700);
    auto rowChild = element({"in a row"});
    // The focused element is a child of the row, not the row itself, so the row has to be found
    // among its ancestors.
    scene.place(std::make_shared<TestRow>(), 900)->addSubview(rowChild);
    // Posted notices are kept in shared state, so they are cleared here to make the later counts
    // cover only the calls below.
    platform::appkit::AccessibilityNotifications::reset();

    // This call comes first so that both checks can catch it: the offset must stay 0, and the
    // total of two notices further down leaves no room for one from here.
    scrollFocusedElementIntoView(*rowChild, rowChild);
    EXPECT_EQ(scene.scrolledTo(), 0) << "the list scrolls its rows";
    scrollFocusedElementIntoView(*focused, focused);
    // The element ends at 720, the margin takes it to 728, and less the 200 visible points the
    // offset is 528.
    EXPECT_EQ(scene.scrolledTo(), 700 + 20 + 8 - 200);
    auto posted = platform::appkit::AccessibilityNotifications::posted();
    // An assertion that ends the test, because the lines after it index both notices. Their order
    // matters too: first the moved element, then the layout change on its window.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].name, platform::appkit::kAccessibilityMovedNotification);
    EXPECT_EQ(posted[0].element.viewElement(), focused);
    EXPECT_EQ(posted[1].name, platform::appkit::kAccessibilityLayoutChangedNotification);
    EXPECT_EQ(posted[1].element.windowElement(), scene.window);
    // The layout notice carries the elements concerned as weak pointers, so each has to be locked
    // before it can be compared.
    const auto& elements = std::get<std::vector<std::weak_ptr<platform::appkit::AccessibilityObject>>>(
        posted[1].userInfo.at(platform::appkit::kAccessibilityUIElementsKey));
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].lock(), focused);

    scrollFocusedElementIntoView(*focused, focused);
    EXPECT_EQ(platform::appkit::AccessibilityNotifications::posted().size(), 2u) << "in sight: nothing more";
}

namespace {

// An element that supplies its complete action name itself, quotation marks included.
class RenameHost : public Element, public QXAccessibilityRenameSource {
public:
    std::string renameActionName() const override { return "Rename \u201cMic\u201d"; }
};

} // namespace

TEST(QXVoiceOverHooks, SpokenNamesOfControls)
{
    // Exactly at the limit for an element's tool tip: 60 characters are spoken in place of the
    // title, while 61 make the name fall back to the title.
    const std::string sixty(60, 'x');
    struct Row {
        const char* name;
        Texts texts;
        // The two tool tips come by different routes: the first is set on the view, the second
        // arrives through its info under qxToolTip.
        std::optional<std::string> ownToolTip;
        std::optional<std::string> elementToolTip;
        std::optional<std::string> spoken;
    };
    const auto disclosure = platform::appkit::kAccessibilityDisclosureTriangleRole;
    const auto popUp = platform::appkit::kAccessibilityPopUpButtonRole;
    // The texts are given as title, label, value, a field left empty here, and role. A tool tip
    // goes before the title, and the title before the label. A disclosure says Hide only for the
    // number 1; 0, no value and the text "1" all give Show. For a pop-up, a quoted part is moved
    // behind the rest: “Speakers”, output becomes Output: Speakers.
    const Row rows[] = {
        {"an expanded disclosure", {"Effects", std::nullopt, Value(1), std::nullopt, disclosure}, {}, {}, "Hide Effects"},
        {"a collapsed disclosure", {"Effects", std::nullopt, Value(0), std::nullopt, disclosure}, {}, {}, "Show Effects"},
        {"a disclosure without a value", {"Effects", std::nullopt, std::nullopt, std::nullopt, disclosure}, {}, {}, "Show Effects"},
        {"a disclosure with a text value", {"Effects", std::nullopt, Value("1"), std::nullopt, disclosure}, {}, {}, "Show Effects"},
        {"a state word", {"Muted, Speakers"}, {}, {}, "Speakers"},
        {"only the first state word", {"Disabled, Locked, Output"}, {}, {}, "Locked, Output"},
        {"a state word without its comma", {"Muted Speakers"}, {}, {}, "Muted Speakers"},
        {"a quoted pop-up name", {"\u201cSpeakers\u201d, output", std::nullopt, std::nullopt, std::nullopt, popUp}, {}, {},
            "Output: Speakers"},
        {"a pop-up's value", {"Output", std::nullopt, Value("Speakers"), std::nullopt, popUp}, {}, {}, "Output: Speakers"},
        {"a pop-up with a tool tip keeps its name", {"Output", std::nullopt, Value("Speakers"), std::nullopt, popUp}, "Output", {},
            "Output"},
        {"a pop-up whose value is its name", {"Output", std::nullopt, Value("Output"), std::nullopt, popUp}, {}, {}, "Output"},
        {"trimmed of blanks and commas", {" , Mute ,"}, {}, {}, "Mute"},
        {"the tool tip first", {"Title", "Label"}, "Tip", {}, "Tip"},
        {"the label after an empty title", {"  ", "Label"}, {}, {}, "Label"},
        {"an element tool tip of 60 characters", {"Title"}, {}, sixty, sixty},
        {"an element tool tip of 61 characters", {"Title"}, {}, sixty + "y", "Title"},
        {"nothing to say", {}, {}, {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new view, so no tool tip or info carries over from the row before.
        auto view = element(row.texts);
        view->setToolTip(row.ownToolTip);
        if (row.elementToolTip)
            (void)view->vlSetInfo(infoOf({{"qxToolTip", Value(*row.elementToolTip)}}));
        EXPECT_EQ(accessibilityActionName(*view), row.spoken);
    }
    // By the rules of the table "Muted, Mic" would be spoken as "Mic", so this result shows that
    // the rename source goes before the element's own texts.
    EXPECT_EQ(accessibilityActionName(*told(std::make_shared<RenameHost>(), {"Muted, Mic"})), "Rename \u201cMic\u201d");
}

TEST(QXVoiceOverHooks, FocusTargetsByKindOfElement)
{
    // VoiceOver's state outlives the test, so it is switched off again at the end.
    MWSetVoiceOverActive(true);
    auto window = Window::create(CGRectMake(0, 0, 300, 200), platform::appkit::kWindowStyleMaskBorderless);
    auto add = [&](const std::shared_ptr<View>& view) {
        window->contentView()->addSubview(view);
        return view;
    };
    auto checkBoxHost = host({{"axChildren", Value("ignore")}});
    checkBoxHost->addSubview(control({"Mute", std::nullopt, Value(0), std::nullopt, platform::appkit::kAccessibilityCheckBoxRole}));
    auto buttonHost = host({{"axChildren", Value("combine")}});
    auto inner = control({"Reset", std::nullopt, std::nullopt, std::nullopt, platform::appkit::kAccessibilityButtonRole});
    buttonHost->addSubview(inner);
    auto group = host({{"axChildren", Value("contain")}});
    group->addSubview(control());
    auto visible = control();
    auto hiddenParent = View::create();
    auto hidden = control();
    // The control's own hidden flag stays unset and only its parent is hidden, so looking at the
    // control alone would wrongly find it in sight.
    hiddenParent->addSubview(hidden);
    hiddenParent->setHidden(true);
    auto keptOut = withInfo(control(), {{"qxCanBecomeKeyView", Value(false)}});
    auto cellOwner = control();
    auto plain = element({"plain"});
    for (const auto& view : std::vector<std::shared_ptr<View>>{checkBoxHost, buttonHost, group, visible, hiddenParent, cellOwner, plain})
        add(view);
    auto row = std::make_shared<TestRow>();
    add(row);
    auto loose = platform::appkit::AccessibilityCustomElement::create();

    struct Row {
        const char* name;
        std::shared_ptr<platform::appkit::AccessibilityObject> element;
        // A null target means that the element offers nothing to focus.
        std::shared_ptr<View> target;
    };
    const Row rows[] = {
        {"a host that takes the focus itself", checkBoxHost, checkBoxHost},
        {"a host's focusable descendant", buttonHost, inner},
        {"a group", group, nullptr},
        {"a list row", row, nullptr},
        {"a control in sight", visible, visible},
        {"a control under a hidden view", hidden, nullptr},
        {"a control kept from the key loop", keptOut, nullptr},
        {"a cell: its control", cellOwner->cell().accessibilityObjectPointer(), cellOwner},
        {"a view that is no control", plain, nullptr},
        {"an element that is no view", loose, nullptr},
    };
    for (const Row& each : rows) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(voiceOverFocusTarget(each.element), each.target);
    }
    MWSetVoiceOverActive(false);
}

TEST(QXVoiceOverHooks, TheIconGridHoldsItsFocusUntilItsDeadline)
{
    // Time in this test is virtual and passes only through advance, so the two sides of the
    // deadline can be checked to the millisecond.
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 300, 200), platform::appkit::kWindowStyleMaskBorderless);
    auto grid = control();
    auto cell = control();
    // The focus will rest on this child while the grid is what gets recorded, so a hold has to
    // accept a first responder anywhere inside the grid.
    grid->addSubview(cell);
    auto elsewhere = control();
    window->contentView()->addSubview(grid);
    window->contentView()->addSubview(elsewhere);
    auto other = element({"other"});

    EXPECT_FALSE(isProgrammaticFocusHeld(*window, other)) << "nothing recorded";
    ASSERT_TRUE(window->makeFirstResponder(cell));
    QXProgrammaticFocus::record(grid);
    EXPECT_TRUE(isProgrammaticFocusHeld(*window, other));
    EXPECT_FALSE(isProgrammaticFocusHeld(*window, grid)) << "landing on the grid itself keeps nothing from happening";
    // The hold lasts 600 milliseconds from the record: it stands at 599 and is gone at exactly
    // 600.
    world.advance(599ms);
    EXPECT_TRUE(isProgrammaticFocusHeld(*window, other));
    world.advance(1ms);
    EXPECT_FALSE(isProgrammaticFocusHeld(*window, other)) << "at the deadline the hold is over";

    // A new record starts a new hold after the first ran out. No time passes before the check, so
    // the answer false comes from the moved focus and not from the deadline.
    QXProgrammaticFocus::record(grid);
    ASSERT_TRUE(window->makeFirstResponder(elsewhere));
    EXPECT_FALSE(isProgrammaticFocusHeld(*window, other)) << "the focus left the grid";
    // The record is shared by the process, so its view is dropped here to keep it from reaching
    // later tests.
    QXProgrammaticFocus::shared().view.reset();
}
