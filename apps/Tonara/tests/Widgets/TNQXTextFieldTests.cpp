// TNQXTextFieldTests: Return offered to the window's key equivalents first and left to the text system otherwise,
// the cell's accessibility kept to the markup's, and the field's node.
#include "TNQXTextField.h"

#include <gtest/gtest.h>

#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupPrinter.h"
#include "WidgetTextTesting.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Observation/NotificationCenter.h"

using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using namespace widgettext;

namespace {

class TNQXTextFieldTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the world and the fixed text widths are
    // already in place when the window and its views are made.
    TNQXTextFieldTest()
    {
        window = Window::create(CGRectMake(0, 0, 300, 100));
        button = std::make_shared<DefaultButton>(CGRectMake(200, 10, 80, 24));
        field = std::make_shared<TNQXTextField>(CGRectMake(10, 60, 150, 24));
        window->contentView()->addSubview(button);
        window->contentView()->addSubview(field);
        field->setStringValue("Desk");
        // The observer listens to this field alone, so ended counts the ends of its edits and no
        // other control's.
        ends = platform::observation::NotificationCenter::defaultCenter().addObserver(QXControlTextDidEndEditingNotification,
            field.get(), nullptr, [this](const auto&) { ++ended; });
    }

    // Members are destroyed in reverse order, so the world, declared first, outlives the window,
    // the views and the observer.
    platform::testing::World world;
    FixedAdvances advances;
    std::shared_ptr<Window> window;
    std::shared_ptr<DefaultButton> button;
    std::shared_ptr<TNQXTextField> field;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> ends;
    int ended = 0;
};

TEST_F(TNQXTextFieldTest, ReturnGoesToTheWindowsKeyEquivalentsFirstAndToTheTextSystemWhenTheyDecline)
{
    // Moving into a window makes it its own delegate, every time.
    EXPECT_EQ(field->delegate(), static_cast<QXTextFieldDelegate*>(field.get()));
    // The delegate is taken away and the field moved out and in again, to show that it is set on
    // each move into a window and not just on the first.
    field->setDelegate(nullptr);
    field->removeFromSuperview();
    window->contentView()->addSubview(field);
    EXPECT_EQ(field->delegate(), static_cast<QXTextFieldDelegate*>(field.get()));
    // Becoming first responder starts the edit, and with it the editor that turns a Return key
    // into a command.
    ASSERT_TRUE(window->makeFirstResponder(field));

    send(keyDown(*window, platform::appkit::kVK_Return));
    EXPECT_EQ(button->pressed, 1);
    EXPECT_TRUE(field->isEditing()) << "the default button took Return: no newline, the edit goes on";
    EXPECT_EQ(ended, 0);

    // The button now declines the key equivalent, so the same key press has to go on to the text
    // system, and the button's count stays at 1.
    button->takesReturn = false;
    send(keyDown(*window, platform::appkit::kVK_Return));
    EXPECT_FALSE(field->isEditing()) << "the text system's Return ends the edit";
    EXPECT_EQ(ended, 1);

    // A command made without a key-down is not the field's to intercept.
    button->takesReturn = true;
    // The field is made first responder afresh to get a new edit. The count is cleared only after
    // that, so an end reported during the change of responder is not mistaken for the one tested.
    ASSERT_TRUE(window->makeFirstResponder(nullptr));
    ASSERT_TRUE(window->makeFirstResponder(field));
    ended = 0;
    // The command goes straight to the editor with no key event behind it. The button would take
    // Return again, but its count stays at 1, and the command ends the edit as usual.
    field->currentEditor()->doCommandBySelector("insertNewline:");
    EXPECT_EQ(button->pressed, 1);
    EXPECT_EQ(ended, 1);

    // Nor is any other command.
    ASSERT_TRUE(window->makeFirstResponder(nullptr));
    ASSERT_TRUE(window->makeFirstResponder(field));
    // An answer of false means the field did not handle the command, which leaves it to the text
    // system; answering true here would swallow Escape, Tab or the arrow keys.
    for (const char* command : {"cancelOperation:", "insertTab:", "moveLeft:"})
        EXPECT_FALSE(field->controlTextViewDoCommandBySelector(*field, *field->currentEditor(), command)) << command;
}

TEST_F(TNQXTextFieldTest, TheCellTakesTheMarkupsLabelAndHelpAndLeavesNothingToBeReadTwice)
{
    struct Row {
        const char* name;
        Dictionary info;
        // The title the cell already had goes only when it repeats the label: Name is dropped
        // beside the label Name, while Other is kept. With no label at all nothing is repeated,
        // and the title stays.
        std::optional<std::string> cellTitleBefore;
        std::optional<std::string> label;
        std::optional<std::string> title;
        // The cell gets a placeholder value of its own only where the placeholder contains the
        // label, with case ignored: Enter name holds Name, and volume level holds Volume. Search
        // does not hold Name, so nothing is set there.
        std::optional<std::string> placeholderValue;
    } rows[] = {
        {"a title in the placeholder", Dictionary{{"axTitle", "Name"}, {"qxPlaceholderString", "Enter name"}}, "Name",
            "Name", std::nullopt, ""},
        {"a title the placeholder does not hold", Dictionary{{"axTitle", "Name"}, {"qxPlaceholderString", "Search"}},
            "Other", "Name", "Other", std::nullopt},
        {"a label when there is no title", Dictionary{{"axLabel", "Volume"}, {"qxPlaceholderString", "volume level"}},
            std::nullopt, "Volume", std::nullopt, ""},
        {"nothing to say", Dictionary{{"qxPlaceholderString", "Name"}}, "Name", std::nullopt, "Name", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto made = std::make_shared<TNQXTextField>(CGRectMake(0, 0, 100, 24));
        // The old label has to be overwritten in each row, and removed in the last one, where the
        // markup has neither axTitle nor axLabel; otherwise a reused field would keep reading out
        // its earlier name.
        made->cell().setAccessibilityLabel("Stale");
        made->cell().setAccessibilityTitle(row.cellTitleBefore);
        ASSERT_TRUE(made->vlSetInfo(QXInfo::infoWithDictionary(Value(row.info))).ok());
        // Setting the info alone is not what is tested; the cell's texts are brought up to date in
        // this step, so it has to follow vlSetInfo.
        made->vlUpdateCustom();
        EXPECT_EQ(made->cell().accessibilityLabel(), row.label);
        EXPECT_EQ(made->cell().accessibilityTitle(), row.title);
        EXPECT_EQ(made->cell().accessibilityPlaceholderValue(), row.placeholderValue);
    }

    ASSERT_TRUE(field->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"axHelp", "The device's name"}}))).ok());
    field->vlUpdateCustom();
    EXPECT_EQ(field->cell().accessibilityHelp(), "The device's name");
    // An info without axHelp takes the earlier help away, so a missing key means no help rather
    // than no change.
    ASSERT_TRUE(field->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{}))).ok());
    field->vlUpdateCustom();
    EXPECT_EQ(field->cell().accessibilityHelp(), std::nullopt);
}

TEST(TNQXTextFieldNode, TheNodeCarriesTheFieldsKeysAndLocksOnlyAFontOtherThanTheBodyFont)
{
    // The four insets are all different, so two sides swapped on the way into qxEdgeInsets would
    // show in the printed node.
    const QXMarkupNode node = TNQXTextField::node({.textKey = "name", .placeholder = "Enter name", .editable = true,
        .insetTop = 1, .insetLeft = 8, .insetBottom = 2, .insetRight = 6});
    // The whole node is compared as printed text, so a key added, dropped or given another default
    // fails here, and this string has to be changed along with it. The text and placeholder
    // painters share font, alignment and line breaking and differ in colour.
    EXPECT_EQ(QXMarkupPrinter::nodeText(node), "sharedTextField {\"axIsIgnored\": false, \"nsClass\": @class(TNQXTextField), \"qxAlwaysDrawsFocusRing\": true, \"qxDrawsFocusRing\": true, \"qxEdgeInsets\": {\"b\": 2.0, \"l\": 8.0, \"r\": 6.0, \"t\": 1.0}, \"qxEditable\": true, \"qxFlex\": {\"hugx\": false, \"hugy\": false, \"sizey\": 24.0, \"stretch\": {\"x\": 1, \"y\": 0}}, \"qxIsEditable\": true, \"qxIsSingleLine\": true, \"qxPlaceholderPainter\": {\"nsClass\": @class(QXStringPainter), \"qxFontColor\": {\"+\": \"content\", \"darkMode\": {\"qxAlpha\": 45.09803921568628, \"qxP3HexColor\": 16119287}, \"lightMode\": {\"qxAlpha\": 43.92156862745098, \"qxP3HexColor\": 1842209}, \"qxAlpha\": 45.09803921568628}, \"qxFontSize\": 13.0, \"qxFontWeight\": \"regular\", \"qxHAlign\": 0.0, \"qxLineBreakMode\": 4, \"qxVAlign\": 0.5}, \"qxPlaceholderString\": \"Enter name\", \"qxTextPainter\": {\"nsClass\": @class(QXStringPainter), \"qxFontColor\": {\"+\": \"content\"}, \"qxFontSize\": 13.0, \"qxFontWeight\": \"regular\", \"qxHAlign\": 0.0, \"qxLineBreakMode\": 4, \"qxVAlign\": 0.5}, \"qxValueKey\": \"name\"}\n");
    // The default font, 13 points and regular, is the body font; the lock is then left out
    // altogether and not written as false.
    EXPECT_EQ(node.attributes.find("qxFontLocked"), nullptr);

    // Size and weight are tried one at a time, since a difference in either is enough to lock the
    // font: here 12 points at the default weight, then the default size at weight 0.4.
    const QXMarkupNode small = TNQXTextField::node({.textKey = "name", .fontSize = 12});
    ASSERT_NE(small.attributes.find("qxFontLocked"), nullptr);
    EXPECT_EQ(*small.attributes.find("qxFontLocked"), Value(true));
    const QXMarkupNode bold = TNQXTextField::node({.textKey = "name", .fontWeight = 0.4});
    EXPECT_NE(bold.attributes.find("qxFontLocked"), nullptr);

    // A colour of the caller's replaces the placeholder's default one and leaves the rest of the
    // painter alone, as the line break mode checked below shows.
    const QXMarkupNode coloured = TNQXTextField::node({.textKey = "name", .placeholderColor = QXMarkupColor::catalog("label", 30)});
    const std::string placeholder = QXMarkupPrinter::valueText(*coloured.attributes.find("qxPlaceholderPainter"));
    EXPECT_NE(placeholder.find(R"("qxFontColor": {"+": "label")"), std::string::npos) << placeholder;
    EXPECT_NE(placeholder.find(R"("qxLineBreakMode": 4)"), std::string::npos) << placeholder;

    // The focus ring key is there even when nothing but the text key is given, so it does not
    // depend on the field being made editable.
    const QXMarkupNode unfocused = TNQXTextField::node({.textKey = "name"});
    EXPECT_NE(unfocused.attributes.find("qxAlwaysDrawsFocusRing"), nullptr);
}

} // namespace

#include "QXClasses.h"
#include "QXEditableTextFieldInput.h"
#include "QXObjectFromInfo.h"
#include "TNQXInlineLinkLabelView.h"

namespace {

TEST(TextWidgetClasses, MarkupMakesEachTextWidgetByTheClassItNames)
{
    // Markup makes a widget by looking up its class name, so both registrations have to run before
    // the loop.
    TNQXRegisterEditableTextFields();
    TNQXRegisterInlineLinkLabelView();
    for (const char* name : {"QXTextField", "TNQXTextField", "TNQXEditableTextField", "QXEditableTextFieldInput",
             "TNQXInlineLinkLabelView"}) {
        // The info holds the class name and nothing else, so each widget must be able to start
        // without any other key.
        auto made = vlObjectFromInfo<QXView>(QXInfo::infoWithDictionary(Value(Dictionary{{"nsClass", Value(QXClass(name))}})), "QXView");
        ASSERT_TRUE(made.ok()) << name << ": " << made.error().message;
        // The result is typed as a plain QXView, so the class name is compared too: a view of
        // another class would pass the check above but not this one.
        EXPECT_EQ((*made)->className(), name);
    }
}

} // namespace
