// QXMenuItemHostingRowTests: rows that host markup: how the item is built (enabled, state, columns, target, submenu,
// action entry), the row's first frame and required width over the four column combinations, its column frames, its
// highlight states, the blink before the action, the selection behind a row, its restyle on a new look, and the key
// column lined up across hosted and plain rows.
#include "MenuTestWorld.h"

#include "MarkupFlexHostView.h"
#include "MenuGroup.h"
#include "MenuHeader.h"
#include "MenuItem.h"
#include "MenuItemActionHandler.h"
#include "MenuItemEmphasis.h"
#include "MenuItemObjectStorage.h"
#include "MenuKeyEquivalentColumn.h"
#include "MenuMetrics.h"
#include "MenuSeparator.h"
#include "ModifierFlagMonitor.h"
#include "NSBackingMenu.h"
#include "QXMarkupLabel.h"
#include "QXMarkupView.h"
#include "QXClasses.h"
#include "QXMenuItemHostingRow.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"
#include "TNQXContainerView.h"
#include "TNQXLabelView.h"
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/MenuWindow.h"
#include "platform/AppKit/Responder.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/Window.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/System/OperatingSystemVersion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using platform::appkit::Menu;
using platform::appkit::MenuItemObject;
using namespace std::chrono_literals;

namespace {

// The action used by the tests. It holds the counter by reference, so the counter must outlive any
// action still waiting to be performed.
platform::concurrency::Async<void> count(int& performed)
{
    ++performed;
    co_return;
}

// The declared width of 120 differs on purpose from the label's measured width, 8 characters of 7
// points or 56, so a test can tell which of the two a row took.
QXMarkupView markupRow(CGFloat width = 120, CGFloat height = 20)
{
    return QXMarkupView({}, width, height, [] { return std::vector<QXMarkupNode> {QXMarkupLabel::label("Speakers")}; });
}

// Setting the markup is what makes the item a hosted one. The title goes into the fields too, but
// the made item does not show it: its own title stays empty.
MenuItem hosted(std::string title, MenuItemAction action = {}, bool direct = false, MenuContent submenu = {})
{
    MenuItemFields fields;
    fields.title = std::move(title);
    fields.action = std::move(action);
    fields.allowsDirectInteraction = direct;
    fields.subMenu = std::move(submenu);
    fields.qxMarkup = markupRow();
    return MenuItem(std::move(fields));
}

// Fails the test when the value makes more or fewer than one item, and returns null when it makes
// none.
std::shared_ptr<MenuItemObject> made(const MenuView& value)
{
    MenuItemObjects items = value.makeMenuItems();
    EXPECT_EQ(items.size(), 1U);
    return items.empty() ? nullptr : items.front();
}

// The cast is not checked before it is dereferenced, so the item must be a hosted one whose view
// is the hosting row. Plain rows in the same menu cannot be passed here.
QXMenuItemHostingRow& rowOf(const std::shared_ptr<MenuItemObject>& item)
{
    return *dynamic_cast<QXMenuItemHostingRow*>(item->view().get());
}

// The view classes are registered before any test builds markup, since the rows look their content
// up by class. The world is a member, so it exists before the constructor's body runs and is still
// there while the destructor takes the measurer out.
class Fixture {
public:
    Fixture()
    {
        TNQXRegisterMarkupFlexHostView();
        TNQXRegisterContainerView();
        TNQXRegisterLabelViews();
        // Every character 7 points wide: widths the tests can add up.
        platform::appkit::TextField::setMeasurer([](std::string_view text, const platform::graphics::Font&) {
            size_t characters = 0;
            // Counts characters and not bytes: the three bytes of "…" are one lead byte and two
            // continuation bytes, so they add 1.
            for (unsigned char byte : text)
                characters += (byte & 0xC0) != 0x80;
            return CGSizeMake(7.0 * double(characters), 16);
        });
    }
    ~Fixture() { platform::appkit::TextField::setMeasurer(nullptr); }

    MenuTestWorld world;
};

// Answers to one selector, so that a row with "mute:" finds someone to act for it; performing it
// does nothing, as the tests look at how the row is made.
class Target : public platform::appkit::Responder, public platform::appkit::ActionResponder {
public:
    bool respondsToAction(std::string_view action) const override { return action == "mute:"; }
    void performAction(std::string_view, const platform::appkit::MenuItem&) override { }
};

} // namespace

TEST(HostedMenuItem, EnabledWhenItCanActOrTakesClicksAndNotSwitchedOff)
{
    Fixture fixture;
    int performed = 0;
    const MenuItemAction action = [&] { return count(performed); };
    struct Case {
        const char* name;
        MenuItem value;
        bool enabled;
        bool rowAction;
    };
    // Direct interaction enables a row without giving it a row action, while disabling a row
    // leaves its action in place. The two answers are therefore independent, and all four pairs
    // occur here.
    const Case cases[] = {
        {"no submenu, action or direct interaction", hosted("Idle"), false, false},
        {"direct interaction alone", hosted("Slider", {}, true), true, false},
        {"an action", hosted("Mute", action), true, true},
        {"disabled with an action", hosted("Mute", action).disabled(true), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = made(c.value);
        ASSERT_TRUE(item);
        EXPECT_TRUE(std::dynamic_pointer_cast<HostingViewItem>(item));
        EXPECT_EQ(item->isEnabled(), c.enabled);
        EXPECT_EQ(rowOf(item).allowsRowAction(), c.rowAction);
        EXPECT_EQ(item->title(), "") << "the markup is the title";
    }
    MenuItem unhighlightable = hosted("Mute", action);
    // Switched off through the storage, not through disabled(), and an action does not make up for
    // it.
    MenuStorage::setHighlightable(unhighlightable, false);
    EXPECT_FALSE(made(unhighlightable)->isEnabled());
}

TEST(HostedMenuItem, CarriesStateHiddenAlternateIndentMaskTargetSubmenuAndActionEntry)
{
    Fixture fixture;
    int performed = 0;
    MenuItemFields fields;
    fields.indent = 2;
    fields.qxMarkup = markupRow();
    fields.action = [&] { return count(performed); };
    fields.subMenu = [] { return MenuItem("Inner").view(); };
    MenuItem value = MenuItem(fields).selected(true).isAlternate(true).modifierFlags(platform::appkit::kEventModifierFlagOption);
    // The text is taken apart: the letter becomes the key, and the modifier sign goes into the
    // mask.
    value.keyEquivalent("⌥m");
    auto item = made(value);
    EXPECT_EQ(item->state(), platform::appkit::MenuItemState::On);
    EXPECT_TRUE(item->isAlternate());
    EXPECT_EQ(item->indentationLevel(), 2);
    EXPECT_EQ(item->keyEquivalent(), "m");
    EXPECT_EQ(item->keyEquivalentModifierMask(), value.resolvedKeyEquivalent().modifierMask);
    ASSERT_TRUE(item->hasSubmenu());
    EXPECT_TRUE(std::dynamic_pointer_cast<NSBackingMenu>(item->submenu()));
    EXPECT_TRUE(MenuItemActionHandler::shared()->hasActionFor(*item)) << "a hosted row with a submenu keeps its action";
    EXPECT_EQ(menuItemID(*item), value.mID());
    EXPECT_TRUE(rowOf(item).showsStateColumn()) << "selected";
    EXPECT_TRUE(rowOf(item).showsKeyEquivalentColumn()) << "a stored key text";
    EXPECT_TRUE(rowOf(item).showsSubmenuArrow());

    auto target = std::make_shared<Target>();
    // An action given as a selector goes to the target itself, so the shared handler has no entry
    // for the item, yet the row still counts as having an action.
    auto bySelector = made(hosted("Mute").action("mute:", target).disabled(false));
    EXPECT_EQ(bySelector->action(), "mute:");
    EXPECT_EQ(bySelector->target(), target);
    EXPECT_FALSE(MenuItemActionHandler::shared()->hasActionFor(*bySelector));
    EXPECT_TRUE(rowOf(bySelector).allowsRowAction());
    MenuItem gone = hosted("Mute");
    {
        // The target dies at the end of this block. The item does not keep it alive, so when it is
        // made afterwards there is nobody to act and the row is disabled.
        auto vanishing = std::make_shared<Target>();
        gone = gone.action("mute:", vanishing);
    }
    EXPECT_FALSE(made(gone)->isEnabled()) << "a target gone leaves the row actionless";
}

TEST(HostedMenuItem, AForeignItemIsGivenOneIdentityOnce)
{
    Fixture fixture;
    auto foreign = MenuItemObject::create("Made elsewhere");
    // The first question gives the foreign item an identity and registers it; the second must find
    // that same one, leaving a single entry.
    const MenuIdentity first = menuItemID(*foreign);
    EXPECT_EQ(menuItemID(*foreign), first);
    EXPECT_EQ(MenuStorage::registry().count(first), 1U);
}

namespace {

// Content that records the styles published while it is made, and, when
// asked, builds a row of its own meanwhile, as a row whose markup makes a
// submenu's rows would.
std::vector<std::optional<std::vector<std::string>>>& probedStyles()
{
    // Made on the heap and never deleted, so it stays usable however late something asks for it.
    // It is shared by the whole process, which is why the test that reads it clears it first.
    static auto& seen = *new std::vector<std::optional<std::vector<std::string>>>;
    return seen;
}
// Asks for a single nested build: the next probe made takes the request and switches it off.
bool& probeBuildsNested()
{
    static bool nested = false;
    return nested;
}

// Replaces the label with a node that names the probe's class, so building the row makes the probe
// its content. The class must have been registered by then.
QXMarkupView probeMarkup(CGFloat width, CGFloat height)
{
    QXMarkupNode node;
    node.attributes.set("nsClass", platform::foundation::Value(QXClass("MenuRowStyleProbe")));
    QXMarkupView markup = markupRow(width, height);
    markup.root = node;
    return markup;
}

// Records the published styles from its constructor, which is the moment when markup makes its
// views. With a nested build it records again afterwards, so the order is outer, inner, outer
// again.
class StyleProbe : public QXView {
public:
    StyleProbe()
    {
        probedStyles().push_back(QXMenuItemHostingView::contentBuildStyles());
        if (probeBuildsNested()) {
            // Cleared before the inner row is built. That row makes a probe too, and with the flag
            // still set each one would build another without end.
            probeBuildsNested() = false;
            auto inner = HostingViewItem::create();
            inner->setView(QXMenuItemHostingRow::create(inner, probeMarkup(40, 10), false, false, false));
            probedStyles().push_back(QXMenuItemHostingView::contentBuildStyles());
        }
    }
    std::string className() const override { return "MenuRowStyleProbe"; }
    // Counting the calls lets a test see whether a new look restyled the content.
    bool vlUpdateCustom() override
    {
        ++updates;
        return false;
    }
    int updates = 0;
};

} // namespace

TEST(QXMenuItemHostingRow, BuildingPublishesTheMenuLooksStylesAndPutsBackWhatWasThere)
{
    Fixture fixture;
    QXRegisterInfoClass("MenuRowStyleProbe", [] { return std::make_shared<StyleProbe>(); });
    probedStyles().clear();
    // A value that no row would publish itself, so the test can tell put back from merely cleared.
    QXMenuItemHostingView::setContentBuildStyles(std::vector<std::string> {"outer"});
    probeBuildsNested() = true;
    auto item = HostingViewItem::create();
    auto row = QXMenuItemHostingRow::create(item, probeMarkup(0, 10), false, false, false);
    const std::vector<std::string> building {"lightMode", "keyWindow"};
    // One record from the outer probe, one from the inner, and one from the outer after the inner
    // row was finished.
    ASSERT_EQ(probedStyles().size(), 3U);
    EXPECT_EQ(probedStyles()[0], building);
    EXPECT_EQ(probedStyles()[1], building) << "the nested row's own build";
    EXPECT_EQ(probedStyles()[2], building) << "put back after the nested build";
    EXPECT_EQ(QXMenuItemHostingView::contentBuildStyles(), std::vector<std::string> {"outer"});
    // The published styles are static and would otherwise reach the next test.
    QXMenuItemHostingView::setContentBuildStyles(std::nullopt);
    EXPECT_TRUE(dynamic_cast<StyleProbe*>(row->content().get()));
    EXPECT_EQ(row->restyledAppearanceStyle(), std::optional<std::string>("lightMode"));
    EXPECT_EQ(row->frame().size.height, 22) << "a row high at least, the markup being 10";
}

TEST(QXMenuItemHostingRow, ANewLookRestylesTheContentOnlyWhenItsModeChanges)
{
    Fixture fixture;
    QXRegisterInfoClass("MenuRowStyleProbe", [] { return std::make_shared<StyleProbe>(); });
    auto item = HostingViewItem::create();
    auto row = QXMenuItemHostingRow::create(item, probeMarkup(0, 10), false, false, false);
    item->setView(row);
    auto* probe = dynamic_cast<StyleProbe*>(row->content().get());
    ASSERT_TRUE(probe);
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100), platform::appkit::kWindowStyleMaskBorderless);
    // The appearance is set on this container, so the row under it has to take the look over from
    // its parent.
    auto container = platform::appkit::View::create(CGRectMake(0, 0, 200, 100));
    window->contentView()->addSubview(container);
    container->addSubview(row);
    // Entering the window may restyle the content already, so the count starts from here.
    const int afterEntering = probe->updates;
    struct Step {
        const char* appearance;
        const char* mode;
        bool restyles;
    };
    // The row starts in light mode. Dark Aqua changes the mode and restyles; Vibrant Dark is
    // another appearance but the same mode, so the content is left alone; Aqua goes back to light
    // and restyles.
    const Step steps[] = {
        {platform::appkit::kAppearanceNameDarkAqua, "darkMode", true},
        {platform::appkit::kAppearanceNameVibrantDark, "darkMode", false},
        {platform::appkit::kAppearanceNameAqua, "lightMode", true},
    };
    int updates = afterEntering;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.appearance);
        container->setAppearance(platform::appkit::Appearance::named(step.appearance));
        EXPECT_EQ(row->restyledAppearanceStyle(), std::optional<std::string>(step.mode));
        EXPECT_EQ(probe->updates > updates, step.restyles);
        updates = probe->updates;
    }
}

TEST(QXMenuItemHostingRow, MarkupThatBuildsNothingLeavesAnEmptyContentAtTheDeclaredSize)
{
    Fixture fixture;
    QXMarkupView markup = markupRow(90, 30);
    markup.root = QXMarkupNode {};
    // No view class is registered under this name, so the markup yields no view and a plain one
    // stands in.
    markup.root.attributes.set("nsClass", platform::foundation::Value(QXClass("NoSuchMenuRowClass")));
    auto item = HostingViewItem::create();
    auto row = QXMenuItemHostingRow::create(item, markup, false, false, false);
    ASSERT_TRUE(row->content());
    EXPECT_EQ(row->content()->className(), "NSView");
    EXPECT_EQ(row->contentWidth(), 90) << "nothing to measure: the declared width";
    // 30 is above the standard row height of 22, so the declared height is kept.
    EXPECT_EQ(row->frame().size.height, 30);
}

TEST(QXMenuItemHostingRow, TheRequiredWidthCountsTheColumnsShown)
{
    Fixture fixture;
    struct Case {
        bool state;
        bool keyColumn;
        const char* key;
        CGFloat width;   // Content 56 + key part + key allowance + 10 + state width.
    };
    // The sums are 86, 96, 156 and 241. The state column adds 10, since 25 takes the place of 15.
    // The key column raises the allowance from 5 to 75 even for a row without a key, and a row
    // with a key adds a further 75 for it.
    const Case cases[] = {
        {false, false, "", 56 + 0 + 5 + 10 + 15},
        {true, false, "", 56 + 0 + 5 + 10 + 25},
        {false, true, "", 56 + 0 + 75 + 10 + 15},
        {true, true, "k", 56 + 75 + 75 + 10 + 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state ? "state " : "") + (c.keyColumn ? "keys " : "") + c.key);
        auto item = HostingViewItem::create({}, {}, c.key);
        auto row = QXMenuItemHostingRow::create(item, markupRow(), true, c.state, c.keyColumn);
        item->setView(row);
        row->setItem(item);
        EXPECT_EQ(row->contentWidth(), 56) << "the label's own width (8 characters of 7 points), not the declared 120";
        EXPECT_EQ(row->requiredWidth(), c.width);
        EXPECT_EQ(row->frame().size.width, c.width);
        EXPECT_EQ(row->frame().size.height, 22) << "at least a standard row high";
    }
}

TEST(QXMenuItemHostingRow, ColumnsAreLaidOutFromTheRightEdge)
{
    Fixture fixture;
    auto item = HostingViewItem::create({}, {}, "k");
    item->setSubmenu(Menu::create());
    auto row = QXMenuItemHostingRow::create(item, markupRow(120, 20), true, true, true);
    item->setView(row);
    row->setFrameSize(CGSizeMake(400, 22));
    // The row is 400 wide. Taking off the 10 at the right edge and the 70 of the key column leaves
    // 320 as the place where the keys start.
    const CGFloat keyStart = 400 - 10 - 70;
    EXPECT_TRUE(CGRectEqualToRect(row->effectView()->frame(), CGRectMake(5, 0, 390, 22)));
    // The content starts after the 25 of the state column and ends 10 before the keys: 320 - 10 -
    // 25 = 285 wide. Being 20 high in a row of 22, it sits 1 from the edge.
    EXPECT_TRUE(CGRectEqualToRect(row->content()->frame(), CGRectMake(25, 1, keyStart - 5 - 5 - 25, 20)));
    // Centred like the content: (22 - 9) / 2 = 6.5.
    EXPECT_TRUE(CGRectEqualToRect(row->submenuArrow()->frame(), CGRectMake(400 - 23, 6.5, 8, 9)));
    const CGRect glyphs = row->keyEquivalentLabel()->frame();
    // The right edge is 320 + 70 = 390, and the glyphs are as wide as their own measure, not as
    // the column.
    EXPECT_EQ(CGRectGetMaxX(glyphs), keyStart + 70) << "glyphs right-aligned in the key column";
    EXPECT_EQ(glyphs.size.width, keyEquivalentGlyphsWidth({"⌘", "K"}));
}

TEST(QXMenuItemHostingRow, HighlightIsNonePlainBesideAnOpenSubmenuOrEmphasised)
{
    Fixture fixture;
    // The row has neither an action nor direct interaction; its submenu alone is what lets it
    // highlight.
    auto menu = TNMenu::makeBackingMenu("Devices", [] { return hosted("Output", {}, false, [] { return MenuItem("Inner").view(); }).id("output").view(); });
    rebuild(*menu);
    auto item = menu->itemAtIndex(0);
    auto& row = rowOf(item);
    auto submenu = item->submenu();
    ASSERT_TRUE(submenu);
    auto delegate = std::make_shared<TNMenuDelegate>();
    // With a delegate of the test's own, the submenu can be called open without being put on
    // screen. The local pointer keeps that delegate alive to the end.
    submenu->setDelegate(delegate);

    row.updateHighlight();
    EXPECT_TRUE(row.effectView()->isHidden()) << "not highlighted";

    delegate->setMenuOpen(true);
    row.updateHighlight();
    EXPECT_FALSE(row.effectView()->isHidden()) << "plain beside its open submenu";
    EXPECT_FALSE(row.effectView()->isEmphasized());

    // The highlighted item is kept by the delegate class as a whole and not by the delegate made
    // here, so it is the same for parent menu and submenu.
    TNMenuDelegate::setHighlightedItem(item);
    row.updateHighlight();
    EXPECT_TRUE(row.effectView()->isEmphasized()) << "highlighted, its submenu with no row highlighted";
    EXPECT_TRUE(row.menuHighlighted());
    EXPECT_NE(row.submenuArrow()->tint(), platform::appkit::SystemColors::secondaryLabelColor()) << "the accent's content";

    // The item is still the highlighted one as set above. The row highlighted in the submenu
    // outranks it and takes the emphasis away.
    submenu->setHighlightedItem(submenu->itemAtIndex(0));
    row.updateHighlight();
    EXPECT_FALSE(row.effectView()->isHidden());
    EXPECT_FALSE(row.effectView()->isEmphasized()) << "plain while the submenu has a highlighted row";
    EXPECT_FALSE(row.menuHighlighted());
    EXPECT_EQ(row.submenuArrow()->tint(), platform::appkit::SystemColors::secondaryLabelColor());
}

// From the key press on: the highlight is on, at 100 ms it is off, at 150 ms on again, at 200 ms
// the menu closes, and 300 ms later, at 500 ms, the action is performed. The checks stop at 499
// ms, where nothing has been performed yet.
TEST(QXMenuItemHostingRow, ARowActionBlinksClosesTheMenuAndPerformsOnce)
{
    Fixture fixture;
    int performed = 0;
    auto menu = TNMenu::makeBackingMenu("Devices", [&] { return hosted("Mute", [&] { return count(performed); }).id("mute").view(); });
    rebuild(*menu);
    auto item = menu->itemAtIndex(0);
    auto& row = rowOf(item);
    platform::appkit::Event returnKey {};
    returnKey.type = platform::appkit::EventType::KeyDown;
    returnKey.keyCode = 36;
    row.keyDown(returnKey);
    // Lets the work queued by the key press run, so the blink has begun before the clock is moved
    // on.
    fixture.world.world.runUntilIdle();
    EXPECT_EQ(TNMenuDelegate::actionAnimationItem(), item);
    EXPECT_FALSE(TNMenuDelegate::actionAnimationUnhighlighting()) << "on first";
    fixture.world.world.advance(100ms);
    EXPECT_TRUE(TNMenuDelegate::actionAnimationUnhighlighting()) << "then off for 0.05 s";
    fixture.world.world.advance(50ms);
    EXPECT_FALSE(TNMenuDelegate::actionAnimationUnhighlighting());
    EXPECT_EQ(menu->cancelTrackingCount(), 0);
    fixture.world.world.advance(50ms);
    EXPECT_EQ(menu->cancelTrackingCount(), 1) << "the menu closes";
    fixture.world.world.advance(299ms);
    EXPECT_EQ(performed, 0);
    fixture.world.world.advance(1ms);
    fixture.world.world.runUntilIdle();
    EXPECT_EQ(performed, 1);
    // The item is let go once the action has run; until then it marks the row as the one blinking.
    EXPECT_EQ(TNMenuDelegate::actionAnimationItem(), nullptr);

    const int closes = menu->cancelTrackingCount();
    platform::appkit::Event other = returnKey;
    other.keyCode = 0;
    row.keyDown(other);
    // A second is longer than the whole course of 500 ms, so a blink started by mistake would have
    // closed the menu and acted by now.
    fixture.world.world.advance(1s);
    EXPECT_EQ(menu->cancelTrackingCount(), closes) << "other keys do nothing";
    EXPECT_EQ(performed, 1);
}

TEST(QXMenuItemHostingRow, ARowWithoutAnActionNeverHighlightsAndKeepsTheMenuOpen)
{
    Fixture fixture;
    // Direct interaction keeps the row enabled, so what holds back the highlight and the closing
    // here is the lack of an action.
    auto menu = TNMenu::makeBackingMenu("Devices", [] { return hosted("Slider", {}, true).id("slider").view(); });
    rebuild(*menu);
    auto item = menu->itemAtIndex(0);
    auto& row = rowOf(item);
    TNMenuDelegate::setHighlightedItem(item);
    row.updateHighlight();
    EXPECT_TRUE(row.effectView()->isHidden());
    platform::appkit::Event returnKey {};
    returnKey.type = platform::appkit::EventType::KeyDown;
    returnKey.keyCode = 36;
    row.keyDown(returnKey);
    // Long enough for a blink to have closed the menu, had one begun.
    fixture.world.world.advance(1s);
    EXPECT_EQ(menu->cancelTrackingCount(), 0);
}

TEST(MenuKeyEquivalentColumn, HostedRowsShareTheWidestRowsWidthAndTheMinimumWidthOnlyRises)
{
    Fixture fixture;
    std::string plainTitle = "Short";
    // The builder holds the title by reference and reads it on each rebuild, so the test changes
    // the variable and rebuilds the same menu.
    auto menu = TNMenu::makeBackingMenu("Devices", [&] {
        MenuItem plain = MenuItem(plainTitle, []() -> platform::concurrency::Async<void> { co_return; }).id("plain");
        MenuItem hiddenKey = MenuItem("Hidden", []() -> platform::concurrency::Async<void> { co_return; }).id("hidden");
        hiddenKey.keyEquivalent("⌃⌥⇧⌘F12");
        // The item has a long key text but is hidden. Were it measured, the key column would
        // become wider than the 70 checked below.
        hiddenKey.storeInStorage(MenuStorageKey::isHidden, true, platform::SourceLocation::current());
        return MenuGroup::build({hosted("One").id("one").view(), hosted("Two").id("two").view(), plain.view(), hiddenKey.view()});
    });
    rebuild(*menu);
    auto one = menu->itemAtIndex(0);
    auto two = menu->itemAtIndex(1);
    EXPECT_EQ(rowOf(one).keyColumnWidth(), 70) << "hidden items never widen the key column";
    // Both hosted rows carry the same markup, so this one width is also the widest and becomes the
    // menu's minimum.
    const CGFloat hostedWidth = rowOf(one).requiredWidth();
    EXPECT_EQ(rowOf(one).frame().size.width, hostedWidth);
    EXPECT_EQ(rowOf(two).frame().size.width, hostedWidth);
    EXPECT_EQ(menu->minimumWidth(), hostedWidth);

    plainTitle = std::string(60, 'W');
    rebuild(*menu);
    // Measured with the shared key column of 70, the same way as for the menu, so it can be
    // compared exactly with the hosted rows' width.
    const double plain = plainItemWidth(*menu->itemAtIndex(2), 70);
    EXPECT_GT(plain, hostedWidth);
    EXPECT_EQ(rowOf(one).frame().size.width, plain) << "a wider plain row widens every hosted row";
    EXPECT_EQ(menu->minimumWidth(), plain);

    plainTitle = "Short";
    rebuild(*menu);
    // The long title is gone, yet the minimum width stays at the widest the menu has been, so an
    // open menu does not shrink under the pointer.
    EXPECT_EQ(menu->minimumWidth(), plain) << "never lowered";
}

// For system 15 the fallback is 22; with the set version taken away it is 24. Taking it away also
// keeps version 15 from leaking into later tests.
TEST(MenuMetrics, TheStandardHeightIsOneProbeRowAndTheFallbackFollowsTheSystem)
{
    EXPECT_EQ(MenuMetrics::standardItemHeight(), 22);
    platform::system::OperatingSystemVersion::setCurrent(platform::system::OperatingSystemVersion {15, 0, 0});
    EXPECT_EQ(MenuMetrics::standardItemHeightFallback(), 22);
    platform::system::OperatingSystemVersion::setCurrent(std::nullopt);
    EXPECT_EQ(MenuMetrics::standardItemHeightFallback(), 24);
}

namespace {

// Writes down the title of each item it hears of, and "none" for a null item, so the log shows the
// order as well as the number of calls.
class HighlightLog : public platform::appkit::MenuDelegate {
public:
    void menuWillHighlightItem(Menu&, MenuItemObject* item) override { heard.push_back(item ? item->title() : "none"); }
    std::vector<std::string> heard;
};

} // namespace

TEST(MenuItemEmphasis, TheDelegateHearsOnlyOfAnAlternateJustAfterTheHighlightedRow)
{
    Fixture fixture;
    auto menu = Menu::create("Output");
    auto plain = MenuItemObject::create("Speakers");
    auto alternate = MenuItemObject::create("Speakers…");
    alternate->setAlternate(true);
    auto distant = MenuItemObject::create("Headphones…");
    distant->setAlternate(true);
    // The order matters: "Speakers…" comes right after the highlighted "Speakers", while the other
    // alternate follows "Headphones", which is not highlighted.
    for (const auto& item : {plain, alternate, MenuItemObject::create("Headphones"), distant})
        menu->addItem(item);
    auto log = std::make_shared<HighlightLog>();
    menu->setDelegate(log);
    // Setting the highlight does not itself reach the delegate: the log is still empty below.
    menu->setHighlightedItem(plain);

    redrawWithFlagsChanging(*alternate, false);
    redrawWithFlagsChanging(*distant, true);
    EXPECT_TRUE(log->heard.empty()) << "no change of flags, or not right after the highlighted row";
    // Without Option pressed the delegate hears of the plain row; with it pressed, of the
    // alternate. The flags are changed through the shared monitor, so they are set back to 0
    // before the test ends.
    redrawWithFlagsChanging(*alternate, true);
    ModifierFlagMonitor::shared().modifiersPressed.set(ModifierFlagMonitor::kOptionKeyMask);
    redrawWithFlagsChanging(*alternate, true);
    ModifierFlagMonitor::shared().modifiersPressed.set(0);
    EXPECT_EQ(log->heard, (std::vector<std::string> {"Speakers", "Speakers…"}));
}

// Unlike the hosted rows above, a header keeps its title on the item. Selecting it makes no state
// column appear.
TEST(HostedMenuItem, AHeaderIsADisabledHostedTitleShowingNeitherColumn)
{
    Fixture fixture;
    MenuHeader header("Devices", MenuIdentity("header"));
    header.selected(true);
    auto item = made(header);
    ASSERT_TRUE(std::dynamic_pointer_cast<HostingViewItem>(item));
    EXPECT_EQ(item->title(), "Devices");
    EXPECT_FALSE(item->isEnabled());
    auto& row = rowOf(item);
    EXPECT_FALSE(row.showsStateColumn()) << "even selected";
    EXPECT_FALSE(row.showsKeyEquivalentColumn());
    EXPECT_TRUE(std::dynamic_pointer_cast<MarkupFlexHostView>(row.content()));
    EXPECT_EQ(row.declaredWidth(), 320);
    EXPECT_EQ(row.contentHeight(), 22);
}

TEST(HostedMenuItem, ReadsAsAMenuItemDimmedWhileDisabled)
{
    Fixture fixture;
    // The two rows differ in direct interaction alone, which is what makes the first one enabled
    // and the second one dimmed.
    auto enabled = std::dynamic_pointer_cast<HostingViewItem>(made(hosted("Speakers", {}, true)));
    auto disabled = std::dynamic_pointer_cast<HostingViewItem>(made(hosted("Speakers")));
    ASSERT_TRUE(enabled && disabled);
    EXPECT_EQ(rowOf(enabled).accessibilityRole(), "AXMenuItem");
    EXPECT_EQ(enabled->accessibilityLabel(), std::optional<std::string>("Speakers")) << "the label's own text";
    EXPECT_EQ(disabled->accessibilityLabel(), std::optional<std::string>("Speakers, dimmed"));
    EXPECT_FALSE(disabled->isAccessibilityEnabled()) << "no editable text field in it";
    // The list is there but empty, which is not the same as having no answer.
    EXPECT_TRUE(rowOf(disabled).accessibilityChildren()->empty());
    EXPECT_FALSE(rowOf(enabled).accessibilityPerformPress()) << "a row without an action";
}

TEST(MenuItemEffectView, TheSelectionLooksByTheSystemVersionAndDrawsOnlyOnceShown)
{
    Fixture fixture;
    struct Case {
        int major;
        platform::appkit::VisualEffectBlendingMode blending;
        double cornerRadius;
    };
    // Version 15 blends behind the window with corners of 4, version 16 within the window with
    // corners of 8. The view reads the version when it is made, so the version is set first.
    const Case cases[] = {
        {15, platform::appkit::VisualEffectBlendingMode::BehindWindow, 4},
        {16, platform::appkit::VisualEffectBlendingMode::WithinWindow, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.major);
        platform::system::OperatingSystemVersion::setCurrent(platform::system::OperatingSystemVersion {c.major, 0, 0});
        auto view = MenuItemEffectView::create();
        EXPECT_EQ(view->material(), platform::appkit::VisualEffectMaterial::Selection);
        EXPECT_EQ(view->state(), platform::appkit::VisualEffectState::Active);
        EXPECT_FALSE(view->isEmphasized());
        EXPECT_EQ(view->blendingMode(), c.blending);
        EXPECT_EQ(view->cornerRadius(), c.cornerRadius);
        EXPECT_TRUE(view->layer()->masksToBounds());
    }
    // Back to no set version, so that neither the rest of this test nor later ones run as version
    // 16.
    platform::system::OperatingSystemVersion::setCurrent(std::nullopt);

    auto view = MenuItemEffectView::create();
    view->setFrameSize(CGSizeMake(200, 22));
    view->setHidden(true);
    view->setEmphasized(true);
    // Three updates while hidden, then shown: one redraw asked for.
    for (int update = 0; update < 3; ++update)
        view->displayLayer();
    EXPECT_TRUE(view->skippedUpdateWhileHidden());
    EXPECT_FALSE(view->layer()->backgroundColor()) << "nothing drawn while hidden";
    // Cleared so that the request seen below can only come from showing the view.
    view->setNeedsDisplay(false);
    view->setHidden(false);
    EXPECT_FALSE(view->skippedUpdateWhileHidden());
    EXPECT_TRUE(view->needsDisplay()) << "the skipped drawing asked for again";
    // Now shown, the same call that did nothing before fills the layer with the material's colour.
    view->displayLayer();
    EXPECT_EQ(view->layer()->backgroundColor(), view->materialColor());
    EXPECT_TRUE(view->layer()->backgroundColor());

    view->setNeedsDisplay(false);
    view->setHidden(true);
    view->setHidden(false);
    EXPECT_FALSE(view->needsDisplay()) << "shown again with nothing skipped";
}

namespace {

// Answers from a fixed list, one height for each row. The cast to an unsigned size makes a
// negative row very large, so it falls past the end and gets no height, like any row beyond the
// list.
class FixedRowHeights : public platform::appkit::TableViewDelegate {
public:
    explicit FixedRowHeights(std::vector<double> heights) : m_heights(std::move(heights)) { }
    std::optional<double> tableViewHeightOfRow(platform::appkit::TableView&, int row) override
    {
        return size_t(row) < m_heights.size() ? std::optional<double>(m_heights[size_t(row)]) : std::nullopt;
    }

private:
    std::vector<double> m_heights;
};

// Four rows in a fixed order: a hosted one, a plain one, a separator and another plain one. The
// tests rely on the hosted row being at index 0.
std::shared_ptr<Menu> rowsMenu()
{
    return TNMenu::makeBackingMenu("Output", [] {
        MenuItem plain = MenuItem("Plain", []() -> platform::concurrency::Async<void> { co_return; }).id("plain");
        MenuItem other = MenuItem("Other", []() -> platform::concurrency::Async<void> { co_return; }).id("other");
        return MenuGroup::build({hosted("One").id("one").view(), plain.view(), MenuSeparator().view(), other.view()});
    });
}

} // namespace

TEST(MenuMetrics, AnOpenMenusRowsTakeItsTablesPlainRowHeightUnlessTheTableCannotNameItsItems)
{
    struct Case {
        const char* what;
        double fontSize;
        bool memberMissing;
        double rowHeight;
    };
    // The hosted row follows the plain ones: at a menu font of 18 they are 28 high, and so is it.
    // When the table cannot say which item a row shows, plain rows cannot be told apart, and 22
    // stands even with the larger font.
    const Case cases[] = {
        {"the standard font", 14, false, 22},
        {"a larger menu font: its rows are taller", 18, false, 28},
        {"the table's member missing: the standard row stands", 18, true, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fixture;
        // A static switch, so it must be set before the menu opens and put back at the end of each
        // case.
        platform::appkit::MenuTableView::setMenuItemForTableViewRowMissing(c.memberMissing);
        auto menu = rowsMenu();
        menu->setFont(platform::graphics::Font::menu(c.fontSize));
        rebuild(*menu);
        auto delegate = std::make_shared<TNMenuDelegate>();
        menu->setDelegate(delegate);
        auto session = platform::appkit::MenuTrackingSession::create(menu);
        // Opening puts the rows into a window and a table, and that is when the row height is
        // taken from the table. Before this there is no table to ask.
        session->open();
        auto& row = rowOf(menu->itemAtIndex(0));
        ASSERT_TRUE(row.window()) << "the hosted row is in the open menu's window";
        EXPECT_EQ(MenuMetrics::rowHeight(), c.rowHeight);
        EXPECT_EQ(row.frame().size.height, c.rowHeight) << "the hosted row as high as the plain ones";
        // The hosted row sits directly in the table, so its superview is the table itself.
        auto* table = dynamic_cast<platform::appkit::TableView*>(row.superview().get());
        ASSERT_TRUE(table);
        EXPECT_EQ(table->heightOfRow(0), c.rowHeight) << "the table laid out again with the row's new height";
        EXPECT_EQ(row.frame().size.width, table->frame().size.width) << "as wide as the menu's table";
        session->cancel();
        EXPECT_FALSE(MenuMetrics::rowHeight()) << "cleared when the last menu closes";
        platform::appkit::MenuTableView::setMenuItemForTableViewRowMissing(false);
    }
}

// Of 12, 0, 8 and 26 just the last is left: 12 belongs to the hosted row, 0 is not positive and 8
// is the separator's. A plain minimum over the list would give 0.
TEST(MenuMetrics, TheTablesSmallestPositivePlainRowHeightIsTakenOncePerTable)
{
    Fixture fixture;
    auto menu = rowsMenu();
    rebuild(*menu);
    auto delegate = std::make_shared<TNMenuDelegate>();
    menu->setDelegate(delegate);
    auto session = platform::appkit::MenuTrackingSession::create(menu);
    session->open();
    auto& row = rowOf(menu->itemAtIndex(0));
    auto table = std::dynamic_pointer_cast<platform::appkit::TableView>(row.superview());
    ASSERT_TRUE(table);
    ASSERT_EQ(table->numberOfRows(), 4);
    // The hosted row, a plain row that answers nothing usable, the separator, a plain row of 26.
    auto heights = std::make_shared<FixedRowHeights>(std::vector<double> {12, 0, 8, 26});
    // Opening has already measured this table, so the new heights are not read until the record of
    // the measured table is cleared, as the first step does.
    table->setDelegate(heights);

    struct Step {
        const char* what;
        std::function<void()> before;
        bool changed;
        double rowHeight;
    };
    // The steps build on one another. The answer tells whether the height changed, not whether it
    // was measured: the third step measures again, finds 26 once more and answers false. Without a
    // delegate there is nothing to ask, so the 40 put in beforehand stays.
    const Step steps[] = {
        {"rows with views and separators are not measured", [] { MenuMetrics::measuredTableView().reset(); }, true, 26},
        {"the table measured already", [] { }, false, 26},
        {"the same height again", [] { MenuMetrics::measuredTableView().reset(); }, false, 26},
        {"a table without a delegate",
            [&] {
                // Without clearing the record the refresh would stop there and never come to the
                // missing delegate.
                MenuMetrics::measuredTableView().reset();
                MenuMetrics::rowHeight() = 40;
                table->setDelegate({});
            },
            false, 40},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        EXPECT_EQ(MenuMetrics::refreshRowHeightFromTable(row), step.changed);
        EXPECT_EQ(MenuMetrics::rowHeight(), step.rowHeight);
    }
    auto detached = platform::appkit::View::create();
    EXPECT_FALSE(MenuMetrics::refreshRowHeightFromTable(*detached)) << "in no table";
    session->cancel();
}

TEST(QXMenuItemHostingRow, AnEnabledRowsAccessibilityChildrenEndWithItsSubmenu)
{
    Fixture fixture;
    auto menu = TNMenu::makeBackingMenu("Devices", [] {
        // Both rows are enabled and have the same markup, so the submenu is the one thing that can
        // make their lists differ in length.
        return MenuGroup::build({hosted("Output", {}, true, [] { return MenuItem("Inner").view(); }).id("output").view(),
            hosted("Plain", {}, true).id("plain").view()});
    });
    rebuild(*menu);
    auto output = menu->itemAtIndex(0);
    auto submenu = output->submenu();
    ASSERT_TRUE(submenu);
    const auto children = rowOf(output).accessibilityChildren();
    ASSERT_TRUE(children && !children->empty());
    EXPECT_EQ(children->back(), submenu->accessibilityObjectPointer()) << "after the markup's own elements";
    EXPECT_EQ(children->back()->accessibilityRole(), platform::appkit::kAccessibilityMenuRole);
    EXPECT_EQ(children->size(), rowOf(menu->itemAtIndex(1)).accessibilityChildren()->size() + 1)
        << "the same markup without a submenu lists one element less";

    // Set on the item directly, after it was made: the list follows the item's present state and
    // is not fixed when the row is built.
    output->setEnabled(false);
    EXPECT_TRUE(rowOf(output).accessibilityChildren()->empty()) << "a disabled row lists nothing, its submenu neither";
}

// A row measured anew keeps its width within half a point of the stored one; beyond it, the width is taken and the
// menu's rows are laid out again to the widest; measuring changes no view's size on the way.
TEST(QXMenuItemHostingRow, AWidthWithinHalfAPointIsKeptAndBeyondItTakenWithTheColumnLaidOutAgain)
{
    Fixture fixture;
    auto menu = TNMenu::makeBackingMenu("Output", [] { return MenuGroup::build({hosted("One").id("one").view(), hosted("Two").id("two").view()}); });
    rebuild(*menu);
    QXMenuItemHostingRow& one = rowOf(menu->itemAtIndex(0));
    QXMenuItemHostingRow& two = rowOf(menu->itemAtIndex(1));
    const double stored = one.contentWidth();
    // The other row serves as the witness: its width changes only when the whole column is laid
    // out again.
    const double rowWidth = two.frame().size.width;

    // The frames of the content and its subviews are taken before and after measuring, as a
    // measurement that resized a view and left it so would disturb the row on screen.
    std::vector<CGRect> frames;
    vlForViewAndSubviews(*one.content(), [&](platform::appkit::View& view) { frames.push_back(view.frame()); });
    EXPECT_EQ(one.measureContentWidth(), stored);
    std::vector<CGRect> after;
    vlForViewAndSubviews(*one.content(), [&](platform::appkit::View& view) { after.push_back(view.frame()); });
    EXPECT_EQ(after.size(), frames.size());
    // Bounded by the shorter list, so that a differing count fails the check above instead of
    // reading past the end.
    for (size_t index = 0; index < std::min(after.size(), frames.size()); ++index)
        EXPECT_TRUE(CGRectEqualToRect(after[index], frames[index])) << "view " << index << " as it was";

    // 0.4 is within the half point, so the stored width stays and the other row is not touched;
    // 0.6 below is beyond it.
    one.takeContentWidth(stored + 0.4);
    EXPECT_EQ(one.contentWidth(), stored) << "within half a point";
    EXPECT_EQ(two.frame().size.width, rowWidth);
    // Beyond it: taken, so the column's lay-out (which measures every row again) widens the other row to it.
    one.takeContentWidth(stored + 0.6);
    EXPECT_GT(two.frame().size.width, rowWidth) << "the other row as wide as the widest again";
}
