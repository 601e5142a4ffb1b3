// MarkupModifiersAndCardMenuTests: the disabled-opacity wrapper's keys (and its content not dimmed while the value
// is missing), hug-and-stretch with and without a flex dictionary, and an effect card's context menu: its row's, with
// the row selected and the time noted, none outside a row or while asking, and the row's own probe left unmarked.
#include "MenuTestWorld.h"

#include "../Widgets/SmallWidgetsTesting.h"
#include "QXListAccessibilityRowView.h"
#include "QXMarkupNode+Modifiers.h"
#include "TNQXDisabledOpacityView.h"
#include "TNQXEffectCardToggleView.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/Window.h"

#include <gtest/gtest.h>

#include <chrono>

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Menu;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace std::chrono_literals;

namespace {

// The flex entry mixes an outer size, "sizex", with "grow", so a test can look for the size on a
// wrapper made around this node.
QXMarkupNode labelNode()
{
    QXMarkupNode node;
    node.attributes.set("qxViewName", Value("readout"));
    node.attributes.set("qxFlex", Value(Dictionary {{"sizex", 40.0}, {"grow", 1.0}}));
    return node;
}

// Null both when the entry is absent and when it is not a dictionary. The pointer leads into the
// node's own attributes, so the node has to outlive its use.
const Dictionary* flexOf(const QXMarkupNode& node)
{
    const Value* flex = node.attributes.find("qxFlex");
    return flex ? flex->dictionary() : nullptr;
}

// A list row that counts its selections for a menu and answers `menu`.
class SelectingRow : public QXListAccessibilityRowView {
public:
    // The flag decides only what respondsToSelectForMenu() answers; selectForMenu() counts
    // regardless, so a caller that selects without asking first shows up in the count.
    explicit SelectingRow(bool responds) : QXListAccessibilityRowView(CGRectMake(0, 0, 200, 40)), m_responds(responds) { }
    bool respondsToSelectForMenu() const override { return m_responds; }
    void selectForMenu() override { ++selections; }
    int selections = 0;

private:
    bool m_responds;
};

// The point (10, 10) lies inside the 200 by 40 rows and cards and also inside the 20 by 20 card
// used on its own.
Event rightClick()
{
    return Event::mouseEvent(EventType::RightMouseDown, CGPointMake(10, 10), 0, 0, 0, 1, 1);
}

} // namespace

TEST(QXMarkupNodeModifiers, DisabledOpacityWrapsTheNodeInABoundDimmingContainer)
{
    const QXMarkupNode wrapped = disabledOpacity(labelNode(), "volumeReadoutDimmed", 0.5);
    // Asserted and not merely expected, because children[0] is read further down and would be out
    // of bounds on an empty list.
    ASSERT_EQ(wrapped.children.size(), 1u);
    EXPECT_EQ(wrapped.generatedNameStem, "disabledOpacity");
    EXPECT_EQ(*wrapped.attributes.find("qxValueKey"), Value("volumeReadoutDimmed"));
    // Stored as an explicit false: a missing value is not to count as disabled, which the update
    // with no value below checks on a real view.
    EXPECT_EQ(*wrapped.attributes.find("qxDisableOnNil"), Value(false));
    // doubleValue() gives an optional, so an entry that is not a number fails the comparison too.
    EXPECT_EQ(wrapped.attributes.find("qxDisabledOpacity")->doubleValue(), std::optional<double>(0.5));
    ASSERT_TRUE(flexOf(wrapped));
    EXPECT_TRUE(flexOf(wrapped)->contains("sizex")) << "the container takes the node's outer sizing";
    EXPECT_EQ(*wrapped.children[0].attributes.find("qxViewName"), Value("readout"));

    // Made from its info: dimmed while the value is true, not while it is missing.
    MenuTestWorld world;
    // A copy, since the class key has to be taken out and the wrapped node is const; the class is
    // named in the makeWidget call instead.
    Dictionary info = wrapped.attributes;
    info.remove(Value("nsClass"));
    auto view = smallwidgets::makeWidget<TNQXDisabledOpacityView>("TNQXDisabledOpacityView", info);
    view->vlSetViewValue(std::nullopt);
    // The update is what applies the value to the opacity, so it follows each change of value: no
    // value gives 1, true gives the wrapper's 0.5.
    view->vlUpdateCustom();
    EXPECT_FLOAT_EQ(view->alphaValue(), 1);
    view->vlSetViewValue(Value(true));
    view->vlUpdateCustom();
    EXPECT_FLOAT_EQ(view->alphaValue(), 0.5);
}

TEST(QXMarkupNodeModifiers, HugAndStretchSetsTheHugFlagsAndKeepsOtherFlexEntries)
{
    struct Row {
        const char* name;
        QXMarkupNode node;
        QXMarkupAxis axes;
        Dictionary flex;
    };
    QXMarkupNode bare;
    QXMarkupNode notADictionary;
    // A string where a dictionary belongs: the expected result holds only the new entries, so the
    // odd value is replaced and not merged.
    notADictionary.attributes.set("qxFlex", Value("flex"));
    QXMarkupNode withStretch;
    // Edited along x only: "grow" 2 and "hugy" false stay, "hugx" true is added, and the nested
    // "stretch" gains x = 1 beside its y = 0. Replacing "stretch" as a whole would lose the y.
    withStretch.attributes.set("qxFlex", Value(Dictionary {{"grow", 2.0}, {"hugy", false}, {"stretch", Dictionary {{"y", 0}}}}));
    const Row rows[] = {
        {"without a flex dictionary", bare, QXMarkupAxis::x, Dictionary {{"hugx", true}, {"stretch", Dictionary {{"x", 1}}}}},
        {"a flex entry of another kind", notADictionary, QXMarkupAxis::both,
            Dictionary {{"hugx", true}, {"hugy", true}, {"stretch", Dictionary {{"x", 1}, {"y", 1}}}}},
        {"existing entries stay", withStretch, QXMarkupAxis::x,
            Dictionary {{"grow", 2.0}, {"hugx", true}, {"hugy", false}, {"stretch", Dictionary {{"x", 1}, {"y", 0}}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode edited = hugAndStretch(row.node, row.axes);
        ASSERT_TRUE(flexOf(edited));
        // The whole dictionaries are compared, so an unexpected extra entry fails as well as a
        // missing one.
        EXPECT_EQ(Value(*flexOf(edited)), Value(row.flex));
    }
}

TEST(TNQXEffectCardToggleView, TheCardOpensItsRowsMenuWithTheRowSelectedWhereItCanBe)
{
    // The menu has to come back either way; only the selection depends on the row's answer, 1 with
    // it and 0 without.
    for (const bool responds : {true, false}) {
        SCOPED_TRACE(responds ? "a row with \"_selectForMenu\"" : "a row without it");
        MenuTestWorld world;
        auto menu = Menu::create("Row");
        menu->addItem(platform::appkit::MenuItemObject::create("Remove", "remove:"));
        auto row = std::make_shared<SelectingRow>(responds);
        row->setMenu(menu);
        // A plain view between row and card, so the card has to look further up than its direct
        // superview to find the row.
        auto holder = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 200, 40));
        auto card = std::make_shared<TNQXEffectCardToggleView>(CGRectMake(0, 0, 200, 40));
        row->addSubview(holder);
        holder->addSubview(card);

        // Moves the clock off its start, so that a noted time can be told from the 0 that stands
        // for none.
        world.world.advance(2s);
        EXPECT_EQ(card->menuForEvent(rightClick()), menu) << "the nearest row's, through a plain view between";
        EXPECT_EQ(row->selections, responds ? 1 : 0);
        EXPECT_GT(card->contextMenuOpenedAt(), 0);
        // The mark that guards against asking in circles has to be down again once the call
        // returns, or later right clicks would get no menu.
        EXPECT_FALSE(card->askingRow());

        const double noted = card->contextMenuOpenedAt();
        row->setMenu(nullptr);
        // The clock moves on before the second click, so a time wrongly noted for it would differ
        // from the first one.
        world.world.advance(1s);
        EXPECT_EQ(card->menuForEvent(rightClick()), nullptr) << "the row has none";
        EXPECT_EQ(card->contextMenuOpenedAt(), noted) << "no menu, no time";
    }
}

// Covers the two ways the card answers null by itself: no row above it, and a second request
// arriving while its own request to the row is still running.
TEST(TNQXEffectCardToggleView, NoMenuOutsideARowOrWhileAsking)
{
    MenuTestWorld world;
    auto loose = std::make_shared<TNQXEffectCardToggleView>(CGRectMake(0, 0, 20, 20));
    EXPECT_EQ(loose->menuForEvent(rightClick()), nullptr) << "outside any row";

    // A row that asks the card back while the card asks it.
    struct AskingBack : QXListAccessibilityRowView {
        AskingBack() : QXListAccessibilityRowView(CGRectMake(0, 0, 200, 40)) { }
        std::shared_ptr<Menu> menuForEvent(const Event& event) override
        {
            // Calls the card again from inside the card's own request. Only the card's null answer
            // ends this; without it the two would call each other endlessly.
            askedBack = card->menuForEvent(event);
            return menu;
        }
        std::shared_ptr<TNQXEffectCardToggleView> card;
        // Starts as a real menu, so that null afterwards proves the card was asked again and
        // refused, and not that the question never came.
        std::shared_ptr<Menu> askedBack = Menu::create("not asked");
        std::shared_ptr<Menu> menu = Menu::create("Row");
    };
    auto row = std::make_shared<AskingBack>();
    row->card = std::make_shared<TNQXEffectCardToggleView>(CGRectMake(0, 0, 200, 40));
    row->addSubview(row->card);
    // The outer request still gets the row's menu: refusing the inner one does not spoil it.
    EXPECT_EQ(row->card->menuForEvent(rightClick()), row->menu);
    EXPECT_EQ(row->askedBack, nullptr) << "asked again while asking: none";
}

TEST(TNQXEffectCardToggleView, TheRowsProbeGetsTheMenuWithNothingSelectedOrNoted)
{
    MenuTestWorld world;
    // A row whose menu only a view below its centre supplies, as a list row's probe finds it.
    struct ProbedRow : QXListAccessibilityRowView {
        // The body can already use the menu, although it is declared further down: member
        // initialisers run before the constructor's body.
        ProbedRow() : QXListAccessibilityRowView(CGRectMake(0, 0, 200, 40)) { menu->addItem(platform::appkit::MenuItemObject::create("Remove", "remove:")); }
        bool respondsToSelectForMenu() const override { return true; }
        void selectForMenu() override { ++selections; }
        std::shared_ptr<Menu> menuForEvent(const Event&) override { return menu; }
        int selections = 0;
        std::shared_ptr<Menu> menu = Menu::create("Row");
    };
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 40));
    auto row = std::make_shared<ProbedRow>();
    // Covers the whole row, so the row's centre, (100, 20), falls on the card and the probe
    // reaches it.
    auto card = std::make_shared<TNQXEffectCardToggleView>(CGRectMake(0, 0, 200, 40));
    window->contentView()->addSubview(row);
    row->addSubview(card);
    // With the clock past its start, the 0 checked below means that no time was noted, and not
    // that one was noted at time zero.
    world.world.advance(1s);

    EXPECT_EQ(row->contextMenuAtCentre(), row->menu) << "the card answered the row's menu";
    EXPECT_EQ(row->selections, 0) << "the probe selects nothing";
    EXPECT_EQ(card->contextMenuOpenedAt(), 0) << "nor counts as the menu shown";
    // The same card, now asked directly: it selects the row and notes the time, so the probe's
    // exemption ends with the probe.
    EXPECT_EQ(card->menuForEvent(rightClick()), row->menu);
    EXPECT_EQ(row->selections, 1) << "outside the probe";
    EXPECT_GT(card->contextMenuOpenedAt(), 0);
}
