// TNQXListViewKeyboardTests: type-select in a list: the labels its rows offer, the anchor it starts from, what the
// found row does to the selection, and keys reaching the list.
#include "TNQXListView.h"

#include <optional>
#include <string>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"

#include "ListTesting.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "TNQXListTypeSelect.h"

#include <gtest/gtest.h>

using namespace listtesting;
using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

// A row that may give a label of its own.
class LabelRow : public Row, public QXTypeSelectable {
public:
    static std::shared_ptr<LabelRow> make(const std::string& uid, std::optional<std::string> label)
    {
        auto row = std::make_shared<LabelRow>();
        row->adoptUID(uid);
        row->label = std::move(label);
        return row;
    }
    std::optional<std::string> qxTypeSelectLabel() const override { return label; }
    std::optional<std::string> label;
};

// The list that takes keys in the next responder's place records what it was passed.
class KeyCatcher : public platform::appkit::View {
public:
    using View::View;
    void keyDown(const Event& event) override { passed.push_back(event.characters); }
    std::vector<std::string> passed;
};

// Rows labelled Alpha, beta, Bravo and Älpha, then one with no label of its own, in one scope, 20 points each.
struct KeyboardWorld {
    KeyboardWorld()
    {
        listTypeSelectState() = {};
        TNQXListView::registerClasses();
        Dictionary row = rowTemplate();
        row.set("qxSelectable", 2);
        list = makeList(QXInfo::infoWithDictionary(Value(Dictionary{{"qxListItemView", Value(row)}, {"qxItemHeight", 20}})));
        owner = Row::make("owner");
        scope = QXScope::registerScopeForRoot(*owner);
        const std::pair<const char*, std::optional<std::string>> labels[] = {
            {"alpha", "Alpha"}, {"beta", "beta"}, {"bravo", "Bravo"}, {"alpha2", "Älpha"}, {"plain", std::nullopt}};
        for (const auto& [uid, label] : labels) {
            auto row = LabelRow::make(uid, label);
            owner->addSubModel(row);
            items.push_back(row);
        }
        world.show(list);
        list->setItems(items);
        catcher = std::make_shared<KeyCatcher>(CGRectZero);
        world.window->contentView()->addSubview(catcher);
        list->setNextResponder(catcher);
    }
    ~KeyboardWorld()
    {
        listTypeSelectState() = {};
        TNQXListView::keyboardRevealUID().clear();
    }
    QXSelection& selection() { return *owner->selection(); }
    std::vector<std::string> selected() { return selection().selectedUIDs(); }
    void type(const std::string& characters, double timestamp, platform::appkit::EventModifierFlags flags = 0)
    {
        Application::shared().sendEvent(Event::keyEvent(EventType::KeyDown, {}, flags, timestamp,
            world.window->windowNumber(), characters, characters, false, 0));
    }

    ListWorld world;
    std::shared_ptr<TNQXListView> list;
    std::shared_ptr<Row> owner;
    std::shared_ptr<QXScope> scope;
    TNQXListView::Items items;
    std::shared_ptr<KeyCatcher> catcher;
};

using Uids = std::vector<std::string>;

} // namespace

TEST(TNQXListViewKeyboard, TypeSelectSelectsTheFoundRowAloneFromTheSelectedAnchor)
{
    struct Case {
        const char* name;
        Uids selectedBefore;
        const char* anchor;
        const char* typed;
        Uids expected;
    };
    const Case cases[] = {
        {"a plain letter, lower-case label", {}, "", "b", {"beta"}},
        {"two letters", {"beta"}, "beta", "al", {"alpha"}},
        {"the letter again steps on from the anchor, the accent ignored", {"alpha"}, "alpha", "aa", {"alpha2"}},
        {"and wraps", {"alpha2"}, "alpha2", "aaa", {"alpha"}},
        {"without a selected anchor, from the top", {}, "", "bb", {"beta"}},
        {"a selection without an anchor counts as none", {"bravo"}, "", "bb", {"beta"}},
        {"a capital then the same letter", {"beta"}, "beta", "Bb", {"bravo"}},
        {"a multiple selection becomes the found row alone", {"alpha", "beta", "bravo"}, "alpha", "br", {"bravo"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        KeyboardWorld world;
        if (*each.anchor)
            world.selection().selectAsAnchor(each.anchor);
        for (const auto& uid : each.selectedBefore)
            world.selection().addUID(uid);
        EXPECT_TRUE(world.list->typeSelect(each.typed));
        EXPECT_EQ(world.selected(), each.expected);
        EXPECT_EQ(world.selection().anchorUID(), each.expected.front());
        EXPECT_EQ(world.selection().revealUID(), "") << "the pass took the reveal";
    }
}

TEST(TNQXListViewKeyboard, TypeSelectThatFindsNothingChangesNothing)
{
    {
        KeyboardWorld world;
        world.selection().setSelectedUIDs({"beta"});
        EXPECT_FALSE(world.list->typeSelect("ab"));
        EXPECT_FALSE(world.list->typeSelect("z"));
        EXPECT_EQ(world.selected(), Uids{"beta"});
    }
    ListWorld plain;
    auto list = makeList();
    plain.show(list);
    list->setItems(rows(3));
    EXPECT_FALSE(list->typeSelect("r")) << "rows without a selection object";
}

TEST(TNQXListViewKeyboard, LabelIsTheModelsOwnElseItsRowViewsAccessibilityLabel)
{
    KeyboardWorld world;
    EXPECT_EQ(world.list->typeSelectLabel(world.items[0]), "Alpha");
    auto plain = world.items[4];
    auto row = world.list->rowViewForKey("plain");
    ASSERT_TRUE(row);
    row->setAccessibilityLabel("Zulu");
    EXPECT_EQ(world.list->typeSelectLabel(plain), "Zulu");
    EXPECT_TRUE(world.list->typeSelect("zu")) << "a row view's label is matched";
    EXPECT_EQ(world.selected(), Uids{"plain"});

    auto unlisted = LabelRow::make("gone", std::nullopt);
    EXPECT_EQ(world.list->typeSelectLabel(unlisted), std::nullopt) << "no label and no row";
    EXPECT_EQ(world.list->typeSelectLabel(nullptr), std::nullopt);
}

TEST(TNQXListViewKeyboard, KeysTypeSelectInTheFocusedListAndGoOnWhenTheyFindNothing)
{
    KeyboardWorld world;
    ASSERT_TRUE(world.world.window->makeFirstResponder(world.list));
    world.type("b", 10);
    EXPECT_EQ(world.selected(), Uids{"beta"});
    world.type("r", 10.5);
    EXPECT_EQ(world.selected(), Uids{"bravo"}) << "the text continued: br";
    EXPECT_TRUE(world.catcher->passed.empty());

    world.type("x", 11);
    EXPECT_EQ(world.selected(), Uids{"bravo"});
    EXPECT_EQ(listTypeSelectState().text, "brx");
    world.type("b", 11.5, platform::appkit::kEventModifierFlagCommand);
    world.type("\t", 11.6);
    EXPECT_EQ(world.catcher->passed, (std::vector<std::string>{"x", "b", "\t"})) << "on to the next responder";
    EXPECT_EQ(listTypeSelectState().text, "brx") << "keys that are no type-select keys add nothing";

    world.type("a", 13);
    EXPECT_EQ(world.selected(), Uids{"alpha"}) << "after a pause the text starts anew";
}
