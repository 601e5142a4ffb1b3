// SaveQuickConfigTests: the config name's trim rule and the sheet's run-once closures, the name field taking
// the keyboard focus once, and the Vedid Uvazod menu's actions.
#include "TNQXSaveQuickConfigModel.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "QuickConfigMenuAction.h"
#include "TNQXSaveQuickConfigTextField.h"
#include "platform/AppKit/FieldEditor.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

using platform::appkit::Window;

namespace {

class SaveQuickConfigTest : public ::testing::Test {
protected:
    // Both closures write to one log, so a test can compare what ran and in which order.
    void begin()
    {
        sheet.beginOnCommit([this](const std::string& name) { events.push_back("commit " + name); },
            [this] { events.push_back("dismiss"); });
    }

    // Declared first, the world is made before the sheet and outlives it.
    platform::testing::World world;
    TNQXSaveQuickConfigModel sheet;
    std::vector<std::string> events;
};

} // namespace

TEST_F(SaveQuickConfigTest, CommitPassesTheTrimmedNameThenDismissesAndEachRunsOnce)
{
    // Set before the presentation begins, to show that beginning one clears what an earlier one
    // left.
    sheet.setName("left over");
    begin();
    EXPECT_EQ(sheet.name(), "") << "a presentation starts with an empty name";
    sheet.setName("  Late Night\n ");
    EXPECT_FALSE(sheet.cantCommit());
    // One commit runs both closures, the name's first and the dismissal second, and uses them up.
    // The dismiss and commit that follow therefore add nothing to the two events.
    sheet.commit();
    EXPECT_EQ(events, (std::vector<std::string>{"commit Late Night", "dismiss"}));
    EXPECT_EQ(sheet.name(), "  Late Night\n ") << "the stored name is not trimmed";
    sheet.dismiss();
    sheet.commit();
    EXPECT_EQ(events.size(), 2u) << "the disappearing sheet's dismiss, and a second commit, run nothing";
    EXPECT_FALSE(sheet.isPresenting());
}

TEST_F(SaveQuickConfigTest, ABlankNameCantCommitAndLeavesTheSheetOpen)
{
    // The last two entries hold multi-byte UTF-8 characters, so a trim that knows only ASCII
    // blanks would fail on them.
    const std::string blanks[] = {"", "   ", "\t\n", "\xE2\x80\x83\xC2\xA0", "\r\n \xE2\x80\xA8"};
    begin();
    for (const std::string& blank : blanks) {
        sheet.setName(blank);
        EXPECT_TRUE(sheet.cantCommit()) << blank;
        // A refused commit must leave the presentation as it was, since the next turn of the loop
        // uses the same one.
        sheet.commit();
    }
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(sheet.isPresenting()) << "both closures stay installed";
    // The literal is split after the first escape because a hex escape takes in every hex digit
    // that follows: joined up, the "Ca" of the name would become part of "\x83".
    sheet.setName("\xE2\x80\x83" "Caf\xC3\xA9  Bar" "\xE2\x80\x83");
    EXPECT_EQ(sheet.committedName(), "Caf\xC3\xA9  Bar") << "inner spaces kept, outer Unicode spaces trimmed";
}

TEST_F(SaveQuickConfigTest, EscapeDropsTheCommitUnrunAndANewPresentationReplacesTheOldClosures)
{
    std::vector<std::string> first;
    // The first pair writes to a vector of its own, so a call to a replaced closure could not be
    // mistaken for one of the pair that begin() installs.
    sheet.beginOnCommit([&](const std::string& name) { first.push_back("commit " + name); }, [&] { first.push_back("dismiss"); });
    begin();
    sheet.setName("Work");
    // Dismissing runs the dismiss closure and drops the commit with it, even though "Work" is a
    // name that could be committed. The later commit and dismiss find nothing to run.
    sheet.dismiss();
    EXPECT_TRUE(first.empty()) << "replaced closures never run";
    EXPECT_EQ(events, (std::vector<std::string>{"dismiss"}));
    sheet.commit();
    sheet.dismiss();
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(SaveQuickConfigTest, TheNameFieldTakesTheFocusOnceAndNotFromAUserAlreadyTypingInIt)
{
    TNQXRegisterSaveQuickConfigTextField();
    auto window = Window::create(CGRectMake(0, 0, 300, 120));
    // A second field gives the focus somewhere else to go later in the test.
    auto other = std::make_shared<TNQXTextField>(CGRectMake(10, 10, 100, 24));
    window->contentView()->addSubview(other);
    auto field = std::make_shared<TNQXSaveQuickConfigTextField>(CGRectMake(10, 60, 150, 24));
    // The request is tied to joining a window: the flag is false on a new field and true as soon
    // as the field is added to the content view.
    EXPECT_FALSE(field->requestedInitialFocus());
    window->contentView()->addSubview(field);
    EXPECT_TRUE(field->requestedInitialFocus());
    EXPECT_NE(window->firstResponder().get(), static_cast<platform::appkit::Responder*>(field.get()))
        << "the focus moves on a later turn of the main queue";
    world.runUntilIdle();
    // While a text field is being edited the window's first responder is the field editor, not the
    // field, so the editor's client is compared. The lambda looks only at the first window.
    auto editing = [&] {
        auto editor = std::dynamic_pointer_cast<platform::appkit::FieldEditor>(window->firstResponder());
        return editor && editor->client().get() == static_cast<platform::appkit::FieldEditorClient*>(field.get());
    };
    EXPECT_TRUE(editing() || window->firstResponder().get() == static_cast<platform::appkit::Responder*>(field.get()));

    // Moving to another window asks no more.
    ASSERT_TRUE(window->makeFirstResponder(other));
    auto second = Window::create(CGRectMake(0, 0, 300, 120));
    // A view has one parent, so this takes the field out of the first window. Its one request is
    // already spent, and the second window's first responder stays as it was.
    second->contentView()->addSubview(field);
    world.runUntilIdle();
    EXPECT_NE(second->firstResponder().get(), static_cast<platform::appkit::Responder*>(field.get()));
    EXPECT_FALSE(editing());

    // A user who clicked in before the turn came keeps the field editor.
    auto clicked = std::make_shared<TNQXSaveQuickConfigTextField>(CGRectMake(10, 60, 150, 24));
    auto third = Window::create(CGRectMake(0, 0, 300, 120));
    third->contentView()->addSubview(clicked);
    // The click is played before the queue runs, so the request made on joining the window is
    // still waiting when editing begins.
    ASSERT_TRUE(third->makeFirstResponder(clicked));
    // Comparing the responder itself, and not just whether the field is being edited, shows that
    // the editor was not taken away and set up again, which could lose the user's selection.
    auto before = third->firstResponder();
    world.runUntilIdle();
    EXPECT_EQ(third->firstResponder(), before);
}

TEST(QuickConfigMenuAction, CasesInOrderIdentifiedByTheirNames)
{
    std::vector<std::string> ids;
    for (QuickConfigMenuAction action : kQuickConfigMenuActions)
        ids.emplace_back(quickConfigMenuActionID(action));
    EXPECT_EQ(ids, (std::vector<std::string>{"newQuickConfig", "edit", "update", "load"}));
    // A set drops duplicates, so its size equals the array's only if no case is listed twice.
    std::unordered_set<QuickConfigMenuAction> distinct(kQuickConfigMenuActions.begin(), kQuickConfigMenuActions.end());
    EXPECT_EQ(distinct.size(), kQuickConfigMenuActions.size());
}

namespace {

// Searches depth first, a node before its children, and returns the first match or null. The
// pointer leads into the tree passed in, so that tree must outlive it.
const QXMarkupNode* findNode(const QXMarkupNode& node, const std::function<bool(const QXMarkupNode&)>& test)
{
    if (test(node))
        return &node;
    for (const QXMarkupNode& child : node.children)
        if (const QXMarkupNode* found = findNode(child, test))
            return found;
    return nullptr;
}

const QXMarkupNode* nodeWith(const QXMarkupNode& root, std::string_view key, const platform::foundation::Value& value)
{
    return findNode(root, [&](const QXMarkupNode& node) {
        // A node without the key gives null here and does not match, so a missing attribute is
        // never taken for an equal one.
        const platform::foundation::Value* held = node.attributes.find(key);
        return held && *held == value;
    });
}

} // namespace

TEST_F(SaveQuickConfigTest, TheSheetTitlesItsFieldAndGivesEscapeToCancelAndReturnToCreate)
{
    using platform::foundation::Value;
    // Kept in a variable because the node pointers below lead into it.
    const QXMarkupNode sheetNode = TNQXSaveQuickConfigModel::markup();
    EXPECT_EQ(sheetNode.children.size(), 5u) << "title, divider, field, divider, buttons";
    // Only the first child is searched, so the title must be at the top of the sheet and not
    // merely somewhere in it.
    EXPECT_TRUE(nodeWith(sheetNode.children[0], "qxDefaultValue", Value("Create New Config")));
    const QXMarkupNode* field = nodeWith(sheetNode, "axTitle", Value("Config name"));
    ASSERT_TRUE(field);
    const QXMarkupNode* cancel = nodeWith(sheetNode, "qxTitle", Value("Cancel"));
    const QXMarkupNode* create = nodeWith(sheetNode, "qxTitle", Value("Create Config"));
    ASSERT_TRUE(cancel && create);
    EXPECT_EQ(*cancel->attributes.find("qxKeyEquivalent"), Value("\x1b"));
    EXPECT_EQ(*create->attributes.find("qxKeyEquivalent"), Value("\r"));
    // The attribute names the model's cantCommit, which is true for a blank name. Cancel carries
    // no such key, so the sheet can be left whatever the name is.
    EXPECT_EQ(*create->attributes.find("qxDisableOnKey"), Value("cantCommit"));
    EXPECT_FALSE(cancel->attributes.find("qxDisableOnKey"));
}
