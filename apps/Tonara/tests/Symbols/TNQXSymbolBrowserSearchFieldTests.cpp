// The icon browser's search field: the caret there on opening, Escape, arrows with and without modifiers, and the
// model's value ignored while typing.
#include <gtest/gtest.h>

#include "QXClasses.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "SymbolBrowserTesting.h"
#include "TNQXConfiguredSymbolPainter.h"
#include "TNQXSymbolBrowserSearchField.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/FieldEditor.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Registered during static initialisation, so the bundle is staged before the fixture creates its
// browser.
[[maybe_unused]] auto* const stagedBundle = ::testing::AddGlobalTestEnvironment(new StagedBundleEnvironment);

// Carries the window's number, by which the application finds the window to send it to. The
// characters are empty, so the key code alone says which key it is.
platform::appkit::Event keyDown(const platform::appkit::Window& window, uint16_t code, platform::appkit::EventModifierFlags flags = 0)
{
    return platform::appkit::Event::keyEvent(platform::appkit::EventType::KeyDown, {}, flags, 0, window.windowNumber(), "", "", false, code);
}

// `world` is declared first and so is destroyed last, after the field, the window and the browser
// that may have work queued on it.
struct SearchField : ::testing::Test {
    platform::testing::World world;
    std::shared_ptr<TNQXSymbolBrowserModel> browser = TNQXSymbolBrowserModel::create();
    std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 400, 400));
    std::shared_ptr<TNQXSymbolBrowserSearchField> field;

    SearchField()
    {
        // The field is built by its class name, so the classes have to be registered before the
        // info is turned into an object.
        TNQXRegisterSymbolIconClasses();
        Dictionary info {{"nsClass", Value(QXClass("TNQXSymbolBrowserSearchField"))}, {"qxValueKey", "searchText"}, {"qxIsEditable", true},
            {"qxEditable", true}};
        field = vlObjectFromInfo<TNQXSymbolBrowserSearchField>(QXInfo::infoWithDictionary(Value(std::move(info))), "TNQXSymbolBrowserSearchField").value();
        field->setFrame(CGRectMake(190, 360, 200, 24));
        // The model is attached before the field enters the window, so the browser is already
        // there when the field takes the caret.
        field->vlHelper().setModel(browser);
        window->contentView()->addSubview(field);
    }
    void send(const platform::appkit::Event& event) { platform::appkit::Application::shared().sendEvent(event); }
    void type(const std::string& text)
    {
        // Needs an edit in progress: without one there is no current editor, so tests run the
        // world until idle first.
        field->currentEditor()->insertText(text);
    }
    size_t highlightedIndex()
    {
        const auto cells = browser->visibleCells();
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i]->isSelected())
                return i;
        return SIZE_MAX;
    }
};

} // namespace

TEST_F(SearchField, OpeningPutsTheCaretInTheFieldAndTellsTheBrowser)
{
    // The caret is placed by queued work, not during construction, so nothing is focused until the
    // world has run.
    EXPECT_FALSE(browser->searchFocused());
    world.runUntilIdle();
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(browser->searchFocused());
}

TEST_F(SearchField, EscapeEmptiesTheFieldAndTheSearchAndIsLeftAloneWhenEmpty)
{
    world.runUntilIdle();
    ASSERT_TRUE(field->isEditing());
    EXPECT_FALSE(field->controlTextViewDoCommandBySelector(*field, *field->currentEditor(), "cancelOperation:"))
        << "an empty field leaves Escape to the responder chain";
    type("star");
    // Sets the search by hand, so that its emptying can be seen whether or not the typed text has
    // reached the model.
    browser->setSearchText("star");
    EXPECT_TRUE(field->controlTextViewDoCommandBySelector(*field, *field->currentEditor(), "cancelOperation:"));
    EXPECT_EQ(field->currentEditor()->string(), "");
    EXPECT_EQ(browser->searchText(), "") << "at once, not at the end of the edit";
}

TEST_F(SearchField, ArrowsMoveTheHighlightUnlessAModifierIsHeld)
{
    world.runUntilIdle();
    ASSERT_TRUE(field->isEditing());
    // Sent through the application, so the key takes the whole way by window and field editor to
    // the browser and not a shortcut into the model.
    send(keyDown(*window, platform::appkit::kVK_DownArrow));
    EXPECT_EQ(highlightedIndex(), 0u);
    send(keyDown(*window, platform::appkit::kVK_RightArrow));
    EXPECT_EQ(highlightedIndex(), 1u);
    EXPECT_TRUE(field->isEditing()) << "the caret stays in the field";
    // The highlight is at 1, from where a down taken by the browser would go to 6, so a modifier
    // that is overlooked shows at once.
    for (auto modifier : {platform::appkit::kEventModifierFlagShift, platform::appkit::kEventModifierFlagOption,
             platform::appkit::kEventModifierFlagCommand, platform::appkit::kEventModifierFlagControl}) {
        send(keyDown(*window, platform::appkit::kVK_DownArrow, modifier));
        EXPECT_EQ(highlightedIndex(), 1u) << "left to the field editor";
    }
    // The command is called directly, with no key-down being handled. The field passes on arrow
    // key events, not the bare selector, so it declines.
    EXPECT_FALSE(field->controlTextViewDoCommandBySelector(*field, *field->currentEditor(), "moveDown:"))
        << "no key-down event: not the browser's";
    EXPECT_FALSE(field->controlTextViewDoCommandBySelector(*field, *field->currentEditor(), "insertTab:"));
}

TEST_F(SearchField, WhileTypingTheModelsValueDoesNotOverwriteTheText)
{
    // Before the world runs the field is not being edited, so the model's value is accepted; the
    // same call is refused once the caret is in.
    EXPECT_TRUE(field->vlSetViewValue(Value("tv")));
    EXPECT_EQ(field->stringValue(), "tv");
    world.runUntilIdle();
    ASSERT_TRUE(field->isEditing());
    EXPECT_FALSE(field->vlSetViewValue(Value("pencil")));
    EXPECT_EQ(field->stringValue(), "tv");
}
