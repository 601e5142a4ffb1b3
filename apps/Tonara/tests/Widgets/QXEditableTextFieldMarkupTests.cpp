// QXEditableTextFieldMarkupTests: what the name field's markup writes only when asked, the pencil and the button pair
// shown by the model's editing key, the buttons' keys and their place outside the key-view loop, and the double click.
#include "QXEditableTextFieldMarkup.h"

#include <gtest/gtest.h>

#include "EditableFieldTesting.h"
#include "QXElement.h"
#include "WidgetTextTesting.h"
#include "platform/Dispatch/testing/World.h"

using platform::foundation::Value;
using namespace editablefield;

namespace {

// The fields left out here keep their defaults, so a test that sets one more field on its copy
// tests that field alone.
QXEditableTextFieldMarkup::Options options()
{
    return {.textKey = "name", .placeholder = "Name", .editingKey = "editing"};
}

TEST(QXEditableTextFieldMarkup, TheHostCarriesEachLimitOnlyWhenGiven)
{
    struct Row {
        const char* name;
        std::optional<double> idle;
        std::optional<double> editing;
    };
    // An empty optional means the limit is not given, which differs from a limit of 0. The four
    // rows are the four combinations of two optional limits, so a limit written under the other's
    // key shows up in the "idle only" and "editing only" rows.
    const Row rows[] = {{"neither", {}, {}}, {"idle only", 80, {}}, {"editing only", {}, 300}, {"both", 80, 300}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto given = options();
        given.maxWidth = row.idle;
        given.maxEditingWidth = row.editing;
        const QXMarkupNode host = QXEditableTextFieldMarkup::editableTextField(given);
        const Value* idle = host.attributes.find("qxEditableMaxWidth");
        const Value* editing = host.attributes.find("qxEditableMaxEditingWidth");
        // Presence is compared before any value, so a limit written without being asked for fails
        // here even though there is no number to compare it with.
        EXPECT_EQ(idle != nullptr, row.idle.has_value());
        EXPECT_EQ(editing != nullptr, row.editing.has_value());
        // Both sides are checked because the expectations above do not stop the test: a missing
        // attribute is reported there and must not be dereferenced here.
        if (idle && row.idle) {
            EXPECT_EQ(idle->doubleValue(), *row.idle);
        }
        if (editing && row.editing) {
            EXPECT_EQ(editing->doubleValue(), *row.editing);
        }
        // The host's bound value is the editing key, not the text key "name". A value that is not
        // a string is compared as "" and so fails.
        EXPECT_EQ(host.attributes.find("qxValueKey")->string() ? *host.attributes.find("qxValueKey")->string() : "", "editing");
    }
}

TEST(QXEditableTextFieldMarkup, TheButtonsAreCancelThenConfirmWithBareKeysOutsideTheKeyViewLoop)
{
    const auto buttons = QXEditableTextFieldMarkup::editableTextFieldButtons();
    // This has to stop the test, since the loop below indexes exactly two buttons.
    ASSERT_EQ(buttons.size(), 2u);
    struct Expected {
        const char* name;
        const char* key;
        const char* tip;
    };
    // The order of the rows is part of what is tested, as each is compared with the button at the
    // same index. "\x1b" is the Escape character and "\r" the Return character.
    const Expected expected[] = {{"cancel", "\x1b", "Discard changes"}, {"confirm", "\r", "Commit changes"}};
    for (size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(expected[index].name);
        const auto& attributes = buttons[index].attributes;
        EXPECT_EQ(*attributes.find("qxViewName"), Value(expected[index].name));
        EXPECT_EQ(*attributes.find("qxKeyEquivalent"), Value(expected[index].key));
        // A mask of 0 asks for no modifier, so the keys work bare.
        EXPECT_EQ(attributes.find("qxKeyEquivalentModifierMask")->integerValue(), 0);
        EXPECT_EQ(*attributes.find("qxToolTip"), Value(expected[index].tip));
        EXPECT_EQ(*attributes.find("axTitle"), Value(expected[index].tip));
        EXPECT_EQ(*attributes.find("axIsIgnored"), Value(false));
        EXPECT_EQ(*attributes.find("qxTabStop"), Value(false));
        EXPECT_EQ(*attributes.find("qxCanBecomeKeyView"), Value(false));
        EXPECT_EQ(attributes.find("qxFontLocked"), nullptr) << "the symbol follows the font around it";
    }
}

TEST(QXEditableTextFieldMarkup, ThePencilShowsIdleAndTheButtonsWhileEditing)
{
    platform::testing::World world;
    // This and the world are declared before the built views, so they are destroyed after them and
    // stay in force for the views' whole life.
    widgettext::FixedAdvances advances;
    auto model = QXEditableTextFieldPreviewModel::create();
    Built built = build({QXEditableTextFieldMarkup::editableTextField(options())}, model, {400, 40});
    ASSERT_NE(built.pencil, nullptr);
    ASSERT_NE(built.cancel, nullptr);
    // The two buttons are shown and hidden through the view that holds them, so the test reads the
    // flag there; a button's own flag need not change when its superview is hidden.
    auto pair = built.cancel->superview();
    EXPECT_FALSE(built.pencil->isHidden());
    EXPECT_TRUE(pair->isHidden());
    EXPECT_EQ(built.pencil->vlHelper().toolTip(), "Edit name");
    model->setEditing(true);
    // Nothing is run between the model's change and these checks, so the views must follow the key
    // at once, not on a later pass.
    EXPECT_TRUE(built.pencil->isHidden());
    EXPECT_FALSE(pair->isHidden());
    model->setEditing(false);
    world.runUntilIdle();
    EXPECT_FALSE(built.pencil->isHidden());
}

TEST(QXEditableTextFieldMarkup, ADoubleClickStartsTheEditOnlyWhenAllowed)
{
    platform::testing::World world;
    widgettext::FixedAdvances advances;
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        // Each pass gets its own model, otherwise the edit started in the first pass would still
        // be on in the second, where none is allowed.
        auto model = QXEditableTextFieldPreviewModel::create();
        auto given = options();
        given.doubleClickToEdit = allowed;
        Built built = build({QXEditableTextFieldMarkup::editableTextField(given)}, model, {400, 40});
        ASSERT_NE(built.input, nullptr);
        EXPECT_EQ(built.input->doubleClickToEdit(), allowed);
        // Converting to a null view gives window coordinates, which is what a click sent to the
        // window needs.
        const CGRect frame = built.input->convertRectToView(built.input->bounds(), nullptr);
        // A double click arrives as two events, with click counts 1 and 2, so both are sent in
        // that order.
        widgettext::send(widgettext::click(*built.window, {CGRectGetMidX(frame), CGRectGetMidY(frame)}, 1));
        widgettext::send(widgettext::click(*built.window, {CGRectGetMidX(frame), CGRectGetMidY(frame)}, 2));
        EXPECT_EQ(model->editing(), allowed);
        world.runUntilIdle();
    }
}

} // namespace
