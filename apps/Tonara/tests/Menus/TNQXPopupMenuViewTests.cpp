// TNQXPopupMenuViewTests: the runtime's pop-up button showing a markup menu instead of its own, its value and key-view
// answers, and its base's behaviour without a content.
#include "TNQXPopupMenuView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Array.h"

#include "MarkupInfoValues.h"
#include "PopupMenuTesting.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXWindowLockShake.h"

using namespace popup_testing;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::menuPopUps;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Three forms of item: a text that is both title and value, a dictionary that keeps the two apart,
// and a number, which the filled menu is expected to leave out.
const Array kOwnItems {Value("44100"), Value(Dictionary {{"title", "48 kHz"}, {"value", "48000"}}), Value(7)};

struct Popup {
    // The view's own items are set in both cases, so a test with a content shows that the markup
    // menu wins over them and not merely that there was nothing else to show.
    explicit Popup(bool withContent, bool pullsDown = false)
    {
        window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 100));
        view = std::make_shared<TNQXPopupMenuView>(CGRectMake(10, 10, 80, 20), pullsDown);
        Dictionary info {{"qxMenuItems", Value(kOwnItems)}};
        if (withContent)
            info.set(Value("qxMenuContent"), Value(contentWith({{"Speakers"}, {"Headset", true}})));
        EXPECT_TRUE(view->vlSetInfo(QXInfo::infoWithDictionary(Value(info))).ok());
        window->contentView()->addSubview(view);
    }

    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<TNQXPopupMenuView> view;
};

// Adds " *" to an item that is switched on, so titles and the check mark can be compared in one
// list.
std::vector<std::string> titles(const platform::appkit::Menu& menu)
{
    std::vector<std::string> all;
    for (const auto& item : menu.items())
        all.push_back(item->title() + (item->state() == platform::appkit::MenuItemState::On ? " *" : ""));
    return all;
}

} // namespace

TEST(TNQXPopupMenuView, ShowsTheMarkupMenuInsteadOfItsOwn)
{
    struct Row {
        const char* name;
        std::function<void(Popup&)> act;
        bool enabled;
        bool locked;
        bool opens;
        int shakes;
    };
    // Shared by three rows, so these differ only in the enabled and locked states.
    const auto click = [](Popup& popup) { popup.view->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {}, 0, 0, 0, 1, 1)); };
    // Clicks shake when locked and do nothing when disabled, while performClick passes both by.
    // Return opens only without modifiers, so Option-Return must leave the menu closed.
    const Row rows[] = {
        {"a click", click, true, false, true, 0},
        {"a click, locked", click, true, true, false, 1},
        {"a click, disabled", click, false, false, false, 0},
        {"performClick, disabled and locked", [](Popup& popup) { popup.view->performClick(nullptr); }, false, true, true, 0},
        {"Return", [](Popup& popup) { popup.view->keyDown(Event::keyEvent(EventType::KeyDown, {}, 0, 0, 0, "", "", false, 36)); },
            true, false, true, 0},
        {"Option-Return",
            [](Popup& popup) {
                popup.view->keyDown(Event::keyEvent(
                    EventType::KeyDown, {}, platform::appkit::kEventModifierFlagOption, 0, 0, "", "", false, 36));
            },
            true, false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PopupWorld world;
        Popup popup(true);
        popup.view->setEnabled(row.enabled);
        popup.view->vlHelper().setLocked(row.locked);
        Seen seen;
        // Set up before the action, since the menu is shown and closed again within it.
        closeWhenShown(&seen);
        row.act(popup);
        // This has to stop the test on failure, because the checks below read the first entry of
        // the list.
        ASSERT_EQ(menuPopUps().size(), row.opens ? 1u : 0u);
        EXPECT_EQ(lockShakeCount(*popup.window), row.shakes);
        if (row.opens) {
            EXPECT_EQ(seen.titles, (std::vector<std::string> {"Speakers", "Headset"}));
            // A pop-up over the view, its marked row lined up.
            EXPECT_EQ(seen.positioning, "Headset");
            EXPECT_EQ(menuPopUps()[0].location.y, 10);
            EXPECT_NE(popup.view->menuDSLDelegate(), nullptr);
        }
        // The own menu is never filled meanwhile.
        EXPECT_EQ(popup.view->menu()->numberOfItems(), 0);
    }
}

TEST(TNQXPopupMenuView, AValueOnlyMarksItForDisplayWhileAContentIsSet)
{
    PopupWorld world;
    Popup withContent(true);
    // Putting the view in a window or giving it its info may already have marked it, so the flag
    // is cleared to see the effect of the value alone.
    withContent.view->vlSetNeedsDisplay(false);
    EXPECT_TRUE(withContent.view->vlSetViewValue(Value("48000")));
    EXPECT_TRUE(withContent.view->vlNeedsDisplay());
    // With a content the value is not stored, because the marks come from the markup menu. The
    // view just redraws.
    EXPECT_EQ(withContent.view->vlViewValue(), std::nullopt);
    // An update is the moment at which the view's own menu would be filled from its items, so it
    // is asked for explicitly before checking that it is still empty.
    withContent.view->menu()->update();
    EXPECT_EQ(withContent.view->menu()->numberOfItems(), 0);

    Popup plain(false);
    EXPECT_TRUE(plain.view->vlSetViewValue(Value("48000")));
    // Without a content the value is kept and compared, so setting the same one again reports no
    // change.
    EXPECT_FALSE(plain.view->vlSetViewValue(Value("48000")));
    plain.view->menu()->update();
    // The star goes to the item whose value is 48000, even though its title reads 48 kHz. The
    // number 7 yields no item, so two remain out of three.
    EXPECT_EQ(titles(*plain.view->menu()), (std::vector<std::string> {"44100", "48 kHz *"}));
}

TEST(TNQXPopupMenuView, WithoutAContentPopsUpItsOwnMenuAndWritesTheChoice)
{
    PopupWorld world;
    Popup popup(false);
    auto model = std::make_shared<RowModel>();
    // Chosen beforehand, so the menu opens lined up on 48 kHz and the later click on the first
    // item is a real change.
    popup.view->vlSetViewValue(Value("48000"));
    // Runs while the menu is being tracked. The choice has to be made from in here, since
    // performClick does not return until the menu has closed.
    closeWhenShown(nullptr, [] {
        auto menu = menuPopUps().back().menu.lock();
        platform::appkit::MenuTrackingSession::sessionTracking(*menu)->click(menu->itemAtIndex(0));
    });
    popup.view->performClick(nullptr);
    ASSERT_EQ(menuPopUps().size(), 1u);
    EXPECT_EQ(menuPopUps()[0].menu.lock(), popup.view->menu());
    EXPECT_EQ(menuPopUps()[0].positioningItem.lock()->title(), "48 kHz");
    // No model: the view shows the choice itself.
    EXPECT_EQ(popup.view->vlViewValue(), Value("44100"));
}

TEST(TNQXPopupMenuView, AnswersTheKeyViewLoopFromItsInfo)
{
    struct Row {
        const char* name;
        // nullopt leaves the key out of the info, which differs from giving it a value of the
        // wrong kind.
        std::optional<Value> canBecomeKeyView;
        bool answer;
    };
    // A boolean or a number decides the answer by itself. A missing key or a text falls back to
    // the base, which says yes here because the view is in a window. The last row takes that
    // window away, so its yes can come only from the info.
    const Row rows[] = {
        {"true, accepting first responder", Value(true), true},
        {"a true number", Value(markupInteger(1)), true},
        {"false", Value(false), false},
        {"absent: the base", std::nullopt, true},
        {"a text: the base", Value("yes"), true},
        {"true, out of any window: not the base's answer", Value(true), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PopupWorld world;
        // In a window, where the base lets it take part.
        auto window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 100));
        auto view = std::make_shared<TNQXPopupMenuView>(CGRectMake(0, 0, 80, 20));
        window->contentView()->addSubview(view);
        Dictionary info;
        if (row.canBecomeKeyView)
            info.set(Value("qxCanBecomeKeyView"), *row.canBecomeKeyView);
        ASSERT_TRUE(view->vlSetInfo(QXInfo::infoWithDictionary(Value(info))).ok());
        // The row is recognised by the start of its name. If that text is changed in the table,
        // this line has to follow, or the view stays in its window and the row no longer tells the
        // two answers apart.
        if (std::string_view(row.name).starts_with("true, out of any window"))
            view->removeFromSuperview();
        EXPECT_EQ(view->canBecomeKeyView(), row.answer);
    }
}
