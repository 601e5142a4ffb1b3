/*
 * Builds the Add Effect picker as a backing menu over a small chain held in memory, then checks
 * how its items look, what they answer to mouse, keyboard and accessibility calls, and what
 * choosing one does. A choice runs through the item's action to the closures given to the picker,
 * which replace the chain's effects. The menu is then rebuilt from the new chain. Actions and
 * rebuilds land when the world is run, so tests do that before reading the result. Menu storage,
 * the highlighted item, modifiers and VoiceOver are shared by the whole process, so the fixture
 * puts them back around each test.
 */
#include "EffectRowsTesting.h"

#include <map>

#include "EffectNSMenuItem.h"
#include "TNApplicationMarkup.h"
#include "MWVoiceOver.h"
#include "MenuDelayedPerform.h"
#include "MenuItemActionHandler.h"
#include "MenuRebuildLog.h"
#include "MenuStorage.h"
#include "ModifierFlagMonitor.h"
#include "NSBackingMenu.h"
#include "TNEffectModel.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"
#include "QXElement.h"
#include "QXView.h"
#include "TNQXEffectMenuSearchField.h"
#include "TNQXEffectMenuSearchModel.h"
#include "TNQXEffectRowFace.h"
#include "platform/AppKit/Menu.h"
#include "platform/Defaults/StandardDefaults.h"

using namespace effectrowstesting;
using platform::appkit::Event;
using platform::foundation::Value;
using platform::appkit::EventType;
using LeadingImage = EffectNSMenuItem::LeadingImage;

namespace {

// The audio unit used throughout. Unlike the built-in kinds it sits in a submenu, can be a
// favourite and may be added again.
constexpr const char* kGain = "aufx.TnTs.gain";

// All of this outlives a single menu, so anything a test left here would show in the next one.
// Delayed calls are cancelled too, so that none is left to run against the emptied storage.
void resetMenus()
{
    cancelAllPerformRequests();
    MenuStorage::values().clear();
    MenuStorage::registry().clear();
    MenuViewEnvironment::current() = MenuViewEnvironment();
    TNMenuDelegate::resetClassState();
    MenuRebuildLog::shared() = MenuRebuildLog {};
}

// Only x varies, because the star's bounds are tested across the row. The height stays at 10.
Event mouse(EventType type, double x)
{
    return Event::mouseEvent(type, CGPointMake(x, 10), 0, 0, 1, 1, 1);
}

Event space(EventType type)
{
    return Event::keyEvent(type, {}, 0, 0, 1, " ", " ", false, platform::appkit::kVK_Space);
}

// A source's chain as the picker reads and replaces it.
struct Chain {
    EffectModels effects;
    // Counts calls of the replacing closure, so a test can tell that nothing was chosen at all,
    // not merely that the effects look the same.
    int replaced = 0;
};

class EffectPickerMenu : public EffectRowsTest {
protected:
    void SetUp() override
    {
        EffectRowsTest::SetUp();
        TNInstallApplicationMarkup();
        resetMenus();
    }
    void TearDown() override
    {
        // The menu goes first, then the modifiers and VoiceOver go back to off. The world is run
        // after that, so that work these changes set off is done before the shared state is
        // emptied.
        menu.reset();
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        MWSetVoiceOverActive(false);
        world.runUntilIdle();
        resetMenus();
        EffectRowsTest::TearDown();
    }

    // The picker of a source with the balance and equaliser kinds, built once as a menu.
    void build()
    {
        // The closures hold the Chain object itself, copied as a shared pointer. A test must
        // therefore change chain->effects. Pointing `chain` at a new object after build() would
        // leave the picker on the old one.
        EffectMenu picker({TNEffectDescriptor(kBalanceNodeUID), TNEffectDescriptor(kEqualizer10NodeUID)},
            [chain = chain] { return chain->effects; },
            [chain = chain](EffectModels effects) {
                chain->effects = std::move(effects);
                ++chain->replaced;
            },
            std::make_shared<TNQXEffectMenuSearchModel>());
        // The picker is copied into the builder, which asks it for a new view at each rebuild.
        // That view reads the chain as it is at that moment.
        menu = TNMenu::makeBackingMenu("Add Effect", [picker] { return picker.view(); });
        // Making the menu does not run its builder, so this first rebuild is what fills it with
        // items.
        rebuild(*menu);
    }

    // The live effect items of the menu and its submenus, by the row's title and section.
    std::vector<std::shared_ptr<EffectNSMenuItem>> effectItems(const std::string& uid) const
    {
        std::vector<std::shared_ptr<EffectNSMenuItem>> found;
        for (const auto& item : EffectNSMenuItem::liveItems(*TNEffectDescriptor(uid)))
            found.push_back(item);
        return found;
    }
    // Looks at the menu's own level and not into submenus. The cast passes over separators and
    // other rows. A null answer is a result in itself: it shows that a unit is not listed among
    // the favourites.
    std::shared_ptr<EffectNSMenuItem> topItem(const std::string& uid) const
    {
        for (const auto& item : menu->items()) {
            auto effect = std::dynamic_pointer_cast<EffectNSMenuItem>(item);
            if (effect && effect->descriptor()->uid() == uid)
                return effect;
        }
        return nullptr;
    }
    // Submenus are filled by their own rebuild, so each one is rebuilt before its items are
    // searched. The first match wins, and null means that no submenu has the unit.
    std::shared_ptr<EffectNSMenuItem> unitItem(const std::string& uid) const
    {
        for (const auto& item : menu->items()) {
            if (!item->hasSubmenu())
                continue;
            rebuild(*item->submenu());
            for (const auto& child : item->submenu()->items()) {
                auto effect = std::dynamic_pointer_cast<EffectNSMenuItem>(child);
                if (effect && effect->descriptor()->uid() == uid)
                    return effect;
            }
        }
        return nullptr;
    }

    std::shared_ptr<Chain> chain = std::make_shared<Chain>();
    std::shared_ptr<platform::appkit::Menu> menu;
};

} // namespace

TEST_F(EffectPickerMenu, ItemsShowAStarForUnitsAndACheckmarkForBuiltInEffectsInTheChain)
{
    // Set before build(), so that the first view already finds the balance effect in the chain.
    chain->effects = {TNEffectModel::makeEffect(TNEffectDescriptor(kBalanceNodeUID))};
    build();
    auto balance = topItem(kBalanceNodeUID);
    auto equaliser = topItem(kEqualizer10NodeUID);
    auto gain = unitItem(kGain);
    ASSERT_TRUE(balance && equaliser && gain);
    EXPECT_EQ(balance->leadingImage(), LeadingImage::checkmark);
    EXPECT_FALSE(balance->isEnabled()) << "in the chain already";
    EXPECT_FALSE(balance->canBeFavorite());
    // Two different blanks: this one is for built-in kinds, which never get a star, while
    // favorableBlank below is the place where a unit's star appears.
    EXPECT_EQ(equaliser->leadingImage(), LeadingImage::systemBlank);
    EXPECT_TRUE(equaliser->isEnabled());
    EXPECT_EQ(gain->leadingImage(), LeadingImage::favorableBlank);
    EXPECT_TRUE(gain->isEnabled());
    EXPECT_EQ(gain->attributedTitle()->text, " " + TNEffectDisplayName(*gain->descriptor()));

    // The toggle goes by the kind, not through this item. The item changes at once, with no
    // rebuild and without running the world.
    EffectMenu::toggleFavorite(gain->descriptor());
    EXPECT_EQ(gain->leadingImage(), LeadingImage::filledStar) << "a toggle redraws the live items of the kind";
    EffectMenu::toggleFavorite(gain->descriptor());
    EXPECT_EQ(gain->leadingImage(), LeadingImage::favorableBlank);
}

TEST_F(EffectPickerMenu, AHighlightedUnitShowsAnOutlinedStarUntilTheHighlightMoves)
{
    build();
    auto gain = unitItem(kGain);
    ASSERT_TRUE(gain);
    // The highlighted item is kept for the class as a whole. Setting it redraws nothing here, so
    // the test asks the item to update after each change.
    TNMenuDelegate::setHighlightedItem(gain);
    gain->updateEmphasis();
    EXPECT_EQ(gain->leadingImage(), LeadingImage::star);
    TNMenuDelegate::setHighlightedItem(nullptr);
    gain->updateEmphasis();
    EXPECT_EQ(gain->leadingImage(), LeadingImage::favorableBlank);
}

TEST_F(EffectPickerMenu, APressInTheStarTogglesTheFavouriteAndOutsideItChooses)
{
    build();
    auto gain = unitItem(kGain);
    ASSERT_TRUE(gain);
    struct Case {
        double x;
        bool handled;
    };
    // The cases close in on the star's edges: 5 is outside and 5.5 inside, 36.5 is inside and 37
    // outside.
    const Case cases[] = {{5, false}, {5.5, true}, {20, true}, {36.5, true}, {37, false}, {40, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.x);
        // Read anew for each case, because the three handled presses flip the favourite in turn:
        // on, off, on. The cases then do not depend on the state the previous one left.
        const bool before = EffectMenu::isFavorite(kGain);
        EXPECT_EQ(gain->handleEvent(mouse(EventType::LeftMouseDown, test.x)), test.handled);
        EXPECT_EQ(EffectMenu::isFavorite(kGain), before) << "the press alone toggles nothing";
        EXPECT_EQ(gain->handleEvent(mouse(EventType::LeftMouseUp, test.x)), test.handled);
        EXPECT_EQ(EffectMenu::isFavorite(kGain), test.handled ? !before : before);
    }
    auto balance = topItem(kBalanceNodeUID);
    ASSERT_TRUE(balance);
    // At x 20 the same release would toggle a unit.
    EXPECT_FALSE(balance->handleEvent(mouse(EventType::LeftMouseUp, 20))) << "built-in effects have no star";
}

TEST_F(EffectPickerMenu, AStarToggleRebuildsThePickerWithTheFavouriteListed)
{
    build();
    auto gain = unitItem(kGain);
    ASSERT_TRUE(gain);
    // The unit must be missing from the top level at first, or finding it there later would prove
    // nothing.
    ASSERT_FALSE(topItem(kGain));
    gain->handleEvent(mouse(EventType::LeftMouseDown, 20));
    gain->handleEvent(mouse(EventType::LeftMouseUp, 20));
    EXPECT_EQ(gain->leadingImage(), LeadingImage::filledStar);
    // The star is already filled by now, but the rebuild that lists the unit at the top level
    // waits for the world to run.
    world.runUntilIdle();
    ASSERT_TRUE(topItem(kGain)) << "listed under Favorites after the rebuild";
    EXPECT_TRUE(topItem(kGain)->isEnabled());
}

TEST_F(EffectPickerMenu, SpaceChoosesAnEnabledItemAndIsSwallowedOnADisabledOne)
{
    chain->effects = {TNEffectModel::makeEffect(TNEffectDescriptor(kBalanceNodeUID))};
    build();
    auto balance = topItem(kBalanceNodeUID);
    auto equaliser = topItem(kEqualizer10NodeUID);
    ASSERT_TRUE(balance && equaliser);
    // Both halves of the key press count as handled although nothing is chosen, so the event goes
    // no further.
    EXPECT_TRUE(balance->handleEvent(space(EventType::KeyDown)));
    EXPECT_TRUE(balance->handleEvent(space(EventType::KeyUp)));
    world.runUntilIdle();
    EXPECT_EQ(chain->replaced, 0) << "a disabled item does nothing";

    // Key down alone is enough to choose. The chain is replaced once the world has run, with the
    // new effect placed after the balance effect that was there.
    EXPECT_TRUE(equaliser->handleEvent(space(EventType::KeyDown)));
    world.runUntilIdle();
    ASSERT_EQ(chain->effects.size(), 2u);
    EXPECT_EQ(chain->effects.back()->descriptor()->uid(), kEqualizer10NodeUID);
    // Other keys are not taken by the item, even when it is enabled.
    EXPECT_FALSE(equaliser->handleEvent(Event::keyEvent(EventType::KeyDown, {}, 0, 0, 1, "a", "a", false, 0)));
}

TEST_F(EffectPickerMenu, AssistiveTechnologiesReadTheStateAndOfferTheFavouriteAction)
{
    chain->effects = {TNEffectModel::makeEffect(TNEffectDescriptor(kBalanceNodeUID))};
    build();
    auto balance = topItem(kBalanceNodeUID);
    auto gain = unitItem(kGain);
    ASSERT_TRUE(balance && gain);
    const std::string name = TNEffectDisplayName(*gain->descriptor());
    EXPECT_EQ(balance->accessibilityLabel(), "Balance & Pan, already added");
    EXPECT_TRUE(balance->accessibilityCustomActionNames().empty());
    EXPECT_EQ(gain->accessibilityLabel(), name);
    // An action is known by its whole text, verb, curly quotes and name included. This is why the
    // "Unfavorite" wording is refused below while the unit is not yet a favourite.
    const std::vector<std::string> favorite = {"Favorite \u201C" + name + "\u201D"};
    ASSERT_EQ(gain->accessibilityCustomActionNames(), favorite);
    EXPECT_FALSE(gain->performAccessibilityCustomAction("Unfavorite \u201C" + name + "\u201D"));
    EXPECT_TRUE(gain->performAccessibilityCustomAction(favorite.front()));
    EXPECT_TRUE(EffectMenu::isFavorite(kGain));
    EXPECT_EQ(gain->accessibilityLabel(), name + ", favorite effect");
    // Performing the action swaps the verb, so just one of the two wordings is offered at a time.
    EXPECT_EQ(gain->accessibilityCustomActionNames(), std::vector<std::string> {"Unfavorite \u201C" + name + "\u201D"});
}

TEST_F(EffectPickerMenu, ChoosingAppendsTheEffectRecordsAUnitAndOpensItsEditorAfterTheDelay)
{
    struct Case {
        const char* name;
        uint64_t modifiers;
        bool voiceOver;
        std::chrono::milliseconds delay;
    };
    // Shift alone lengthens the wait from 150 to 600 ms, while Shift with Option leaves it at 150.
    // With VoiceOver running the editor does not open, so its delay only sets when the test looks.
    const Case cases[] = {
        {"nothing held", 0, false, std::chrono::milliseconds(150)},
        {"Shift alone", ModifierFlagMonitor::kShiftKeyMask, false, std::chrono::milliseconds(600)},
        {"Shift and Option", ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kOptionKeyMask, false,
            std::chrono::milliseconds(150)},
        {"VoiceOver running", 0, true, std::chrono::milliseconds(150)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from an empty chain and a new menu, so the one effect found later is
        // the one this case added.
        chain->effects.clear();
        build();
        ModifierFlagMonitor::shared().modifiersPressed.set(test.modifiers);
        MWSetVoiceOverActive(test.voiceOver);
        auto gain = unitItem(kGain);
        ASSERT_TRUE(gain);
        ASSERT_TRUE(MenuItemActionHandler::shared()->performActionFor(*gain, false));
        world.runUntilIdle();
        ASSERT_EQ(chain->effects.size(), 1u) << "appended through the row's closures";
        const std::shared_ptr<TNEffectModel> added = chain->effects.front();
        EXPECT_EQ(added->descriptor()->uid(), kGain);
        EXPECT_EQ(EffectMenu::recentEffectIDs().front(), kGain);
        // Looks 10 ms before the delay ends and 10 ms after it. For 150 ms that is closed at 140
        // and open at 160.
        world.advance(test.delay - std::chrono::milliseconds(10));
        EXPECT_FALSE(added->rowFace().popoverPresented());
        world.advance(std::chrono::milliseconds(20));
        EXPECT_EQ(added->rowFace().popoverPresented(), !test.voiceOver);
        // Closes the editor so that the next case does not start with a popover showing.
        added->closeEditor();
        world.runUntilIdle();
    }
}

TEST_F(EffectPickerMenu, ChoosingABuiltInEffectLeavesTheRecentsAlone)
{
    build();
    auto equaliser = topItem(kEqualizer10NodeUID);
    ASSERT_TRUE(equaliser);
    ASSERT_TRUE(MenuItemActionHandler::shared()->performActionFor(*equaliser, false));
    world.runUntilIdle();
    EXPECT_EQ(chain->effects.size(), 1u);
    // Not even an empty list is written: the key stays unset in the defaults.
    EXPECT_FALSE(platform::defaults::standardUserDefaults()->objectForKey(EffectMenu::kRecentsKey));
    rebuild(*menu);
    // Looked up again after the rebuild, since the earlier pointer is to an item made before the
    // effect was in the chain.
    auto again = topItem(kEqualizer10NodeUID);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->isEnabled());
    EXPECT_EQ(again->accessibilityLabel(), TNEffectDisplayName(*again->descriptor()) + ", already added");
}

TEST_F(EffectPickerMenu, TheFilterRowHostsAFieldBoundToTheSearchText)
{
    auto search = std::make_shared<TNQXEffectMenuSearchModel>();
    // Set before any field exists, so the field can only have got the text from the model when it
    // was built.
    search->setFilterText("gain");
    // No kinds and no replacing closure: this test chooses no effect, so the null is never called.
    const EffectMenu picker({}, [] { return EffectModels(); }, nullptr, search);
    menu = TNMenu::makeBackingMenu("Add Effect", [picker] { return picker.view(); });
    rebuild(*menu);
    std::shared_ptr<TNQXEffectMenuSearchField> field;
    for (const auto& item : menu->items()) {
        if (!item->view())
            continue;
        vlForViewAndSubviews(*item->view(), [&](platform::appkit::View& view) {
            // The walk hands out a plain reference. Going through shared_from_this gives the test
            // a share in the field, so that it stays valid after the loop.
            if (auto* found = dynamic_cast<TNQXEffectMenuSearchField*>(&view))
                field = std::static_pointer_cast<TNQXEffectMenuSearchField>(found->shared_from_this());
        });
        if (field) {
            EXPECT_TRUE(item->isEnabled()) << "the field's row takes clicks";
            break;
        }
    }
    ASSERT_TRUE(field);
    // Compares pointers: the field has to use this very model and not one with equal text.
    EXPECT_EQ(field->vlHelper().model(), search);
    EXPECT_EQ(field->stringValue(), "gain") << "a rebuilt field shows the text kept in the menu's state";
    // The checks above cover the way from the model to the field. This one sends an edit the other
    // way.
    EXPECT_TRUE(field->vlHelper().editModelValue(Value("comp"), true));
    EXPECT_EQ(search->filterText(), "comp") << "what is typed reaches the filter";
}

TEST_F(EffectPickerMenu, AUnitNoLongerUsableIsMarkedButCanStillBeChosen)
{
    auto gone = EffectNSMenuItem::create(std::make_shared<MadeUpKind>("aufx.Gone.unit", "Old Reverb", "Acme", false), [] {});
    auto usable = EffectNSMenuItem::create(madeUp("aufx.Here.unit", "Reverb"), [] {});
    // The escapes are the warning sign and the selector that asks for its emoji form. The mark is
    // in the plain title only, which a usable kind leaves empty. The attributed title below has
    // just the name after a space.
    EXPECT_EQ(gone->title(), "\u26A0\uFE0F Old Reverb");
    EXPECT_EQ(usable->title(), "");
    gone->redrawWithFlagsChanging(false);
    EXPECT_TRUE(gone->isEnabled());
    EXPECT_EQ(gone->attributedTitle()->text, " Old Reverb");
}
