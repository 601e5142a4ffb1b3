// TNQXEffectCardToggleViewTests: the card's context menu is its row's, with the row selected and the time noted,
// none outside a row or while asking, the row's own probe left unmarked; the click that opened or closed the menu
// does not toggle the card, a later one does.
#include "TNQXEffectCardToggleView.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Uptime.h"
#include "platform/Dispatch/testing/World.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXListAccessibilityRowView.h"

#include <gtest/gtest.h>

#include <chrono>

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Menu;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace std::chrono_literals;

namespace {

// A list row that counts its selections for a menu and answers `menu`.
class SelectingRow : public QXListAccessibilityRowView {
public:
    // The flag decides whether the row claims to support selection for a menu, so one class stands
    // for both kinds of row.
    explicit SelectingRow(bool responds) : QXListAccessibilityRowView(CGRectMake(0, 0, 200, 40)), m_responds(responds) { }
    bool respondsToSelectForMenu() const override { return m_responds; }
    // Counts instead of setting a flag, so selecting twice for one menu would show as well as not
    // selecting.
    void selectForMenu() override { ++selections; }
    int selections = 0;

private:
    bool m_responds;
};

// The event's timestamp is 0, so a noted opening time above 0 cannot have been copied from it.
Event rightClick()
{
    return Event::mouseEvent(EventType::RightMouseDown, CGPointMake(10, 10), 0, 0, 0, 1, 1);
}

} // namespace

TEST(TNQXEffectCardToggleView, TheCardOpensItsRowsMenuWithTheRowSelectedWhereItCanBe)
{
    // Each pass builds its own world and views, so neither the clock nor a selection count leaks
    // from one kind of row to the other.
    for (const bool responds : {true, false}) {
        SCOPED_TRACE(responds ? "a row with \"_selectForMenu\"" : "a row without it");
        platform::testing::World world;
        auto menu = Menu::create("Row");
        menu->addItem(platform::appkit::MenuItemObject::create("Remove", "remove:"));
        auto row = std::make_shared<SelectingRow>(responds);
        row->setMenu(menu);
        // A plain view between card and row makes the card search upwards past its direct
        // superview.
        auto holder = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 200, 40));
        auto card = std::make_shared<TNQXEffectCardToggleView>(CGRectMake(0, 0, 200, 40));
        row->addSubview(holder);
        holder->addSubview(card);

        world.advance(2s);
        EXPECT_EQ(card->menuForEvent(rightClick()), menu) << "the nearest row's, through a plain view between";
        EXPECT_EQ(row->selections, responds ? 1 : 0);
        EXPECT_GT(card->contextMenuOpenedAt(), 0);
        // The marker for a question in progress must be cleared once the row has answered, or a
        // later right-click would be refused as a repeated one.
        EXPECT_FALSE(card->askingRow());

        const double noted = card->contextMenuOpenedAt();
        row->setMenu(nullptr);
        // The clock moves on before the second question, so that noting the time again by mistake
        // would give a value different from the saved one.
        world.advance(1s);
        EXPECT_EQ(card->menuForEvent(rightClick()), nullptr) << "the row has none";
        EXPECT_EQ(card->contextMenuOpenedAt(), noted) << "no menu, no time";
    }
}

TEST(TNQXEffectCardToggleView, NoMenuOutsideARowOrWhileAsking)
{
    platform::testing::World world;
    auto loose = std::make_shared<TNQXEffectCardToggleView>(CGRectMake(0, 0, 20, 20));
    EXPECT_EQ(loose->menuForEvent(rightClick()), nullptr) << "outside any row";

    // A row that asks the card back while the card asks it.
    struct AskingBack : QXListAccessibilityRowView {
        AskingBack() : QXListAccessibilityRowView(CGRectMake(0, 0, 200, 40)) { }
        // Calls back into the card from inside the card's own question. Without a guard the two
        // would call each other without end.
        std::shared_ptr<Menu> menuForEvent(const Event& event) override
        {
            askedBack = card->menuForEvent(event);
            return menu;
        }
        std::shared_ptr<TNQXEffectCardToggleView> card;
        // Starts as a real menu and not as null, so that the null expected at the end proves the
        // inner question was asked and answered with none.
        std::shared_ptr<Menu> askedBack = Menu::create("not asked");
        std::shared_ptr<Menu> menu = Menu::create("Row");
    };
    auto row = std::make_shared<AskingBack>();
    row->card = std::make_shared<TNQXEffectCardToggleView>(CGRectMake(0, 0, 200, 40));
    row->addSubview(row->card);
    // The refusal applies to the inner call alone; the outer one still returns the row's menu.
    EXPECT_EQ(row->card->menuForEvent(rightClick()), row->menu);
    EXPECT_EQ(row->askedBack, nullptr) << "asked again while asking: none";
}

TEST(TNQXEffectCardToggleView, TheRowsProbeGetsTheMenuWithNothingSelectedOrNoted)
{
    platform::testing::World world;
    // A row whose menu only a view below its centre supplies, as a list row's probe finds it.
    struct ProbedRow : QXListAccessibilityRowView {
        // Members are initialised before the constructor's body runs, so the menu exists here
        // although it is declared further down.
        ProbedRow() : QXListAccessibilityRowView(CGRectMake(0, 0, 200, 40)) { menu->addItem(platform::appkit::MenuItemObject::create("Remove", "remove:")); }
        bool respondsToSelectForMenu() const override { return true; }
        void selectForMenu() override { ++selections; }
        std::shared_ptr<Menu> menuForEvent(const Event&) override { return menu; }
        int selections = 0;
        std::shared_ptr<Menu> menu = Menu::create("Row");
    };
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 40));
    auto row = std::make_shared<ProbedRow>();
    auto card = std::make_shared<TNQXEffectCardToggleView>(CGRectMake(0, 0, 200, 40));
    // Window, row and card share one size of 200 by 40, so the row's centre at (100, 20) falls on
    // the card and the row's probe reaches it.
    window->contentView()->addSubview(row);
    row->addSubview(card);
    world.advance(1s);

    // The probe goes through the same card method as a real right-click, but it merely asks
    // whether there is a menu. Selecting the row or noting a time here would change the selection,
    // and could swallow a click, without a menu having been shown.
    EXPECT_EQ(row->contextMenuAtCentre(), row->menu) << "the card answered the row's menu";
    EXPECT_EQ(row->selections, 0) << "the probe selects nothing";
    EXPECT_EQ(card->contextMenuOpenedAt(), 0) << "nor counts as the menu shown";
    // The same question put directly, with no probe running, has both effects, which shows that
    // the probe left nothing switched off behind it.
    EXPECT_EQ(card->menuForEvent(rightClick()), row->menu);
    EXPECT_EQ(row->selections, 1) << "outside the probe";
    EXPECT_GT(card->contextMenuOpenedAt(), 0);
}

TEST(TNQXEffectCardToggleView, TheClickThatOpenedOrClosedTheMenuDoesNotToggleALaterOneDoes)
{
    platform::testing::World world;
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 40));
    auto menu = Menu::create("Row");
    menu->addItem(platform::appkit::MenuItemObject::create("Remove", "remove:"));
    auto row = std::make_shared<SelectingRow>(true);
    row->setMenu(menu);
    auto card = std::make_shared<TNQXEffectCardToggleView>(CGRectMake(0, 0, 200, 40));
    // The card is set up from an empty dictionary before it is clicked; a refusal ends the test
    // here, so that it is not mistaken for an ignored click.
    ASSERT_TRUE(card->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {}))).ok());
    int toggles = 0;
    card->setClickHandler([&](QXButtonView&) { ++toggles; });
    window->contentView()->addSubview(row);
    row->addSubview(card);
    // Queues the release before sending the press, so that a press which tracks the mouse until
    // its release finds one waiting. Both carry the given timestamp, which lets a click be
    // delivered later than it happened.
    auto clickAt = [&](double timestamp) {
        Application::shared().postEvent(Event::mouseEvent(EventType::LeftMouseUp, CGPointMake(20, 20), 0, timestamp, 0, 1, 1));
        card->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, CGPointMake(20, 20), 0, timestamp, 0, 1, 1));
    };

    world.advance(2s);
    clickAt(platform::dispatch::systemUptime());
    EXPECT_EQ(toggles, 1) << "before any menu every click toggles";

    world.advance(1s);
    // Taken before the menu opens. With this moment as 0, the menu's time is noted at 0.05 s and
    // the click arrives at 0.55 s still stamped 0, so it is older than the menu and must not
    // toggle.
    const double controlClick = platform::dispatch::systemUptime();
    world.advance(50ms);
    ASSERT_EQ(card->menuForEvent(rightClick()), menu);
    world.advance(500ms);
    clickAt(controlClick);
    EXPECT_EQ(toggles, 1) << "the control-click that opened the menu, delivered after it";
    // One millisecond before the noted time: a click just on the ignored side of the boundary.
    clickAt(card->contextMenuOpenedAt() - 0.001);
    EXPECT_EQ(toggles, 1) << "a click queued while the menu was open, which closed it";
    // This click is stamped 1.5 s after the noted time, 0.5 s from the earlier step and 1 s from
    // here, so it counts as a new one.
    world.advance(1s);
    clickAt(platform::dispatch::systemUptime());
    EXPECT_EQ(toggles, 2) << "a later click";
    window->close();
    // Lets work left by the clicks and the closing finish while the world and the views still
    // exist.
    world.runUntilIdle();
}
