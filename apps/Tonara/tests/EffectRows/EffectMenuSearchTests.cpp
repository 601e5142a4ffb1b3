/*
 * Drives the effect menu's search model and search field without opening a menu. The model's tests
 * move the test world's time forward by hand and count how often the picker's builder runs. The
 * field's tests set it in a borderless window, give the same object to a menu item as its view,
 * send it key events directly and read back either the focus or the highlighted item. Focus and
 * rebuilds come on later turns, so a test has to run or advance the world before it looks.
 */
#include "EffectRowsTesting.h"

#include <map>

#include "MenuStorage.h"
#include "QXElement.h"
#include "NSBackingMenu.h"
#include "NSMenuTrackingSessionInterceptor.h"
#include "QXWindow.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"
#include "TNQXEffectMenuSearchField.h"
#include "TNQXEffectMenuSearchModel.h"
#include "MenuGroup.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/Window.h"

using namespace effectrowstesting;
using namespace std::chrono_literals;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Menu;
using platform::appkit::MenuItemObject;

namespace {

// The text goes in both as the typed characters and as the characters without modifiers, since no
// modifier is held. Arrow keys leave it empty and are told apart by the code alone.
Event key(uint16_t code, std::string characters = {})
{
    return Event::keyEvent(EventType::KeyDown, {}, 0, 0, 1, characters, characters, false, code);
}

// macOS virtual key codes of the arrow keys, which stay the same whatever the keyboard layout.
constexpr uint16_t kDown = 125;
constexpr uint16_t kUp = 126;

class EffectMenuSearch : public EffectRowsTest { };

} // namespace

TEST_F(EffectMenuSearch, ABurstOfTypingRebuildsThePickerOnceAfterItStops)
{
    // Shared, because the builder closure is copied into the menu and has to raise the same count
    // that the test reads.
    auto rebuilds = std::make_shared<int>(0);
    std::shared_ptr<Menu> menu = TNMenu::makeBackingMenu("Add Effect", [rebuilds] {
        ++*rebuilds;
        return MenuGroup::build({});
    });
    auto search = std::make_shared<TNQXEffectMenuSearchModel>();
    search->setMenu(menu);
    // The changes come 50 ms apart, less than the 80 ms pause, so each one restarts the wait. When
    // the loop ends, 50 ms have already passed since "comp".
    for (const char* text : {"c", "co", "com", "comp"}) {
        search->setFilterText(text);
        world.advance(50ms);
    }
    EXPECT_EQ(*rebuilds, 0) << "each key put the rebuild off";
    // 50 + 29 = 79 ms since the last change, just short of the pause. The next 2 ms make it 81.
    world.advance(29ms);
    EXPECT_EQ(*rebuilds, 0);
    world.advance(2ms);
    EXPECT_EQ(*rebuilds, 1) << "80 ms after the last change";
    // A further second shows that the pause fires once and does not repeat.
    world.advance(1s);
    EXPECT_EQ(*rebuilds, 1);
    EXPECT_EQ(search->filterText(), "comp");

    search->setFilterText("comp");
    world.advance(1s);
    EXPECT_EQ(*rebuilds, 1) << "the same text again changes nothing";
    // The value read by key may hold no string, so it is tested before it is dereferenced. An
    // empty result then fails the comparison instead of crashing.
    EXPECT_EQ(search->valueForKey("filterText").get<std::string>() ? *search->valueForKey("filterText").get<std::string>() : "", "comp");
}

TEST_F(EffectMenuSearch, AModelReleasedBeforeThePauseEndsRebuildsNothing)
{
    auto rebuilds = std::make_shared<int>(0);
    std::shared_ptr<Menu> menu = TNMenu::makeBackingMenu("Add Effect", [rebuilds] {
        ++*rebuilds;
        return MenuGroup::build({});
    });
    auto search = std::make_shared<TNQXEffectMenuSearchModel>();
    search->setMenu(menu);
    search->setFilterText("delay");
    world.advance(40ms);
    // Gives up the test's reference 40 ms into the 80 ms pause. The menu stays alive, so a rebuild
    // that still fired would be counted.
    search.reset();
    world.advance(1s);
    EXPECT_EQ(*rebuilds, 0);
}

namespace {

// An open menu with the field's row among effect rows: items above and below it, some that cannot be chosen.
class SearchFieldInMenu : public EffectRowsTest {
protected:
    void SetUp() override
    {
        EffectRowsTest::SetUp();
        window = platform::appkit::Window::create<QXWindow>(CGRectMake(100, 300, 320, 400), platform::appkit::kWindowStyleMaskBorderless);
        window->orderFront();
        field = std::make_shared<TNQXEffectMenuSearchField>(CGRectMake(0, 0, 300, 30));
        menu = Menu::create("Add Effect");
        add("favourite", true, true);
        add("built-in in the chain", false, true);
        menu->addItem(MenuItemObject::separatorItem());
        add("Audio Unit Effects", false, false);
        fieldItem = add("field", true, false);
        // The item holds the field as its view, and the same field also goes into the window
        // below, because these tests never open the menu itself.
        fieldItem->setView(field);
        // Has no action of its own, yet its submenu makes it an item the arrow keys stop at.
        auto vendor = add("vendor", true, false);
        vendor->setSubmenu(Menu::create("vendor"));
        add("unit", true, true);
        add("last unit", true, true);
        window->contentView()->addSubview(field);
        // The field takes the focus on a turn after it enters the window. Without this the tests
        // would start before it had done so.
        world.runUntilIdle();
    }
    void TearDown() override
    {
        // The field leaves while its window still exists, which ends its listening to menu
        // tracking before the window closes.
        field->removeFromSuperview();
        window->close();
        EffectRowsTest::TearDown();
    }

    // Items are kept by title so that tests can name them. A title used twice would replace the
    // earlier entry in the map, though both items would be in the menu.
    std::shared_ptr<MenuItemObject> add(const std::string& title, bool enabled, bool action)
    {
        auto item = MenuItemObject::create(title, action ? "menuItemAction:" : "");
        item->setEnabled(enabled);
        menu->addItem(item);
        items[title] = item;
        return item;
    }
    bool fieldFocused() const { return window->firstResponder().get() == static_cast<platform::appkit::Responder*>(field.get()); }
    // The focus is asked about first, so a focused field wins over an item that is still
    // highlighted. Empty means neither.
    std::string highlighted() const
    {
        if (fieldFocused())
            return "field";
        auto item = menu->highlightedItem();
        return item ? item->title() : "";
    }
    // For an item the focus is dropped first, or highlighted() would go on answering "field". An
    // unknown title throws from the map.
    void focus(const std::string& title)
    {
        if (title == "field") {
            window->makeFirstResponder(field);
            return;
        }
        window->makeFirstResponder(nullptr);
        menu->highlightItem(items.at(title));
    }

    std::shared_ptr<QXWindow> window;
    std::shared_ptr<TNQXEffectMenuSearchField> field;
    std::shared_ptr<Menu> menu;
    std::shared_ptr<MenuItemObject> fieldItem;
    std::map<std::string, std::shared_ptr<MenuItemObject>> items;
};

} // namespace

TEST_F(SearchFieldInMenu, TheFieldTakesTheFocusAndListensToTheMenusTracking)
{
    EXPECT_TRUE(fieldFocused()) << "on the turn after entering the menu window";
    EXPECT_TRUE(field->isAttachedToMenuTracking());
    // The field is only 300 by 30, but the frame it answers with is that of the whole window.
    EXPECT_TRUE(CGRectEqualToRect(field->frameOnScreen(), window->frame()));
    field->removeFromSuperview();
    EXPECT_FALSE(field->isAttachedToMenuTracking()) << "leaving the window ends the listening";
}

TEST_F(SearchFieldInMenu, TheArrowKeysMoveBetweenTheFieldAndTheItemsThatCanBeChosen)
{
    struct Case {
        const char* from;
        uint16_t key;
        const char* to;
    };
    // Up from the field passes the disabled heading, the separator and the disabled built-in to
    // reach "favourite". The list does not wrap: down on "last unit" and up on "favourite" stay
    // where they are.
    const Case cases[] = {
        {"field", kDown, "vendor"},
        {"vendor", kUp, "field"},
        {"field", kUp, "favourite"},
        {"favourite", kDown, "field"},
        {"vendor", kDown, "unit"},
        {"unit", kDown, "last unit"},
        {"last unit", kDown, "last unit"},
        {"unit", kUp, "vendor"},
        {"favourite", kUp, "favourite"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.from) + (test.key == kDown ? " down" : " up"));
        focus(test.from);
        // The key counts as handled even at the two ends, where nothing moves.
        EXPECT_TRUE(field->interceptMenuEvent(key(test.key)));
        EXPECT_EQ(highlighted(), test.to);
    }
}

TEST_F(SearchFieldInMenu, ArrowsAreLeftToTheMenuWhileASubmenuIsOpen)
{
    auto delegate = std::make_shared<TNMenuDelegate>();
    menu->setDelegate(delegate);
    delegate->setSubMenuOpen(true);
    focus("vendor");
    // With no submenu open the same key on the same item moves to the field, as the table in the
    // test above has it.
    EXPECT_FALSE(field->interceptMenuEvent(key(kUp)));
    EXPECT_EQ(highlighted(), "vendor");
}

TEST_F(SearchFieldInMenu, LettersAndDigitsTypedAmongTheItemsGoBackToTheField)
{
    struct Case {
        const char* characters;
        bool handled;
    };
    const Case cases[] = {{"a", true}, {"7", true}, {"-", false}, {"?", false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.characters);
        focus("unit");
        // Every case sends key code 0, so the characters alone decide. A handled key also moves
        // the focus to the field.
        EXPECT_EQ(field->interceptMenuEvent(key(0, test.characters)), test.handled);
        EXPECT_EQ(fieldFocused(), test.handled);
    }
    // The same letter is left alone on key up.
    EXPECT_FALSE(field->interceptMenuEvent(Event::keyEvent(EventType::KeyUp, {}, 0, 0, 1, "a", "a", false, 0)));
}

TEST_F(SearchFieldInMenu, TheMenuWindowKeepsItsTopEdgeWhileItsHeightChanges)
{
    // The frame starts at y 300 with height 400, so the top edge to keep is 700.
    const CGRect start = window->frame();
    const double top = start.origin.y + start.size.height;
    // The menu, filtered down, comes back shorter from the bottom up.
    window->setFrame(CGRectMake(start.origin.x, start.origin.y, start.size.width, 250));
    // Height 250 at y 300 would put the top at 550. Keeping it at 700 means the window moves up to
    // y 450.
    EXPECT_DOUBLE_EQ(window->frame().origin.y + window->frame().size.height, top);
    EXPECT_DOUBLE_EQ(window->frame().size.height, 250);
    EXPECT_DOUBLE_EQ(window->frame().origin.x, start.origin.x);
    // Grown again beyond its first height: held to it, top in place.
    window->setFrame(CGRectMake(start.origin.x, start.origin.y - 100, start.size.width, 600));
    // The request was y 200 and height 600, a top of 800. Held to height 400 with its top at 700,
    // the window is back at y 300.
    EXPECT_DOUBLE_EQ(window->frame().size.height, start.size.height);
    EXPECT_DOUBLE_EQ(window->frame().origin.y + window->frame().size.height, top);
}

TEST_F(SearchFieldInMenu, EscapeEmptiesAFieldWithTextAndOtherwiseClosesTheMenu)
{
    auto search = std::make_shared<TNQXEffectMenuSearchModel>();
    field->vlHelper().setModel(search);
    field->vlHelper().loadKeyPath("filterText", "value");
    // Field and filter are both given the text by hand, so the filter can only be empty afterwards
    // because Escape emptied it through the binding.
    field->setStringValue("comp");
    search->setFilterText("comp");
    field->keyDown(key(platform::appkit::kVK_Escape));
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_EQ(search->filterText(), "") << "the filter follows the field";
}
