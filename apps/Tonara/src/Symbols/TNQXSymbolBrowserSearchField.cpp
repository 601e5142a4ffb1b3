// TNQXSymbolBrowserSearchField: the field editor's commands the browser takes, and the caret given on opening.
#include "TNQXSymbolBrowserSearchField.h"

#include "QXDrawView.h"
#include "QXElement.h"
#include "QXObjectFromInfo.h"
#include "TNQXSymbolBrowserListView.h"
#include "TNQXSymbolBrowserModel.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/FieldEditor.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

using platform::appkit::EventType;

// Takes the keyboard when the field enters a window and turns field editor commands into actions
// on the browser model. Entering a window queues a main-queue block that makes the field first
// responder and tells the browser whether that worked. From then on commands arrive through
// controlTextViewDoCommandBySelector, where true means handled here and false leaves the command
// to the field editor. Arrow keys go to the model first, and then the grid list above announces
// the newly focused cell.
void TNQXSymbolBrowserSearchField::registerClass()
{
    static const bool registered = [] {
        QXRegisterInfoClass("TNQXSymbolBrowserSearchField", [] { return std::make_shared<TNQXSymbolBrowserSearchField>(); });
        return true;
    }();
    (void)registered;
}

std::shared_ptr<TNQXSymbolBrowserModel> TNQXSymbolBrowserSearchField::browserModel()
{
    return std::dynamic_pointer_cast<TNQXSymbolBrowserModel>(vlHelper().model());
}

bool TNQXSymbolBrowserSearchField::vlSetViewValue(const std::optional<Value>& value)
{
    if (isEditing())
        return false;
    return TNQXTextField::vlSetViewValue(value);
}

void TNQXSymbolBrowserSearchField::viewDidMoveToWindow()
{
    TNQXTextField::viewDidMoveToWindow();
    // The queued block holds the field weakly and looks up the window again, as either may be gone
    // by the time it runs.
    std::weak_ptr<TNQXSymbolBrowserSearchField> weak = std::static_pointer_cast<TNQXSymbolBrowserSearchField>(shared_from_this());
    platform::dispatch::Queue::main()->async([weak] {
        auto field = weak.lock();
        auto host = field ? field->window() : nullptr;
        if (!host)
            return;
        host->makeFirstResponder(field);
        if (auto browser = field->browserModel()) {
            // The first responder is read back, not assumed, because a window may refuse the
            // change.
            auto first = host->firstResponder();
            // The field editor stands in for the field while it edits.
            const bool focused = first.get() == static_cast<platform::appkit::Responder*>(field.get())
                || (field->currentEditor() && first == std::static_pointer_cast<platform::appkit::Responder>(field->currentEditor()));
            browser->setSearchFocused(focused);
        }
    });
}

bool TNQXSymbolBrowserSearchField::controlTextViewDoCommandBySelector(QXTextField& control, platform::appkit::FieldEditor& textView,
    std::string_view command)
{
    if (command == "insertNewline:")
        return TNQXTextField::controlTextViewDoCommandBySelector(control, textView, command);
    if (command == "cancelOperation:") {
        // With nothing to empty, Escape is not consumed.
        if (textView.string().empty())
            return false;
        // Text and model are both written here: vlSetViewValue() refuses values while the field is
        // editing, so clearing the model alone would leave the typed text on screen.
        textView.setString("");
        (void)vlHelper().editModelValue(Value(std::string()), true);
        return true;
    }
    if (command != "moveUp:" && command != "moveDown:" && command != "moveLeft:" && command != "moveRight:")
        return false;
    // The command alone does not tell which key was pressed: Control-P also arrives as moveUp:
    // under the standard key bindings. The current event supplies the key code and the modifiers,
    // so such a shortcut still moves the caret.
    const auto event = platform::appkit::Application::shared().currentEvent();
    auto browser = browserModel();
    using namespace platform::appkit;
    if (!event || event->type != EventType::KeyDown || !browser
        || (event->modifierFlags & (kEventModifierFlagShift | kEventModifierFlagControl | kEventModifierFlagOption | kEventModifierFlagCommand)))
        return false;
    // When the model does not take the key, returning false lets it move the caret as usual.
    if (!browser->moveKeyboardFocusFor(event->keyCode))
        return false;
    // This comes after the model has moved its focus, so that the new cell is the one announced.
    if (auto list = TNQXSymbolBrowserListView::findAbove(*this))
        list->announceFocusedCell();
    return true;
}

void TNQXSymbolBrowserSearchField::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    QXDrawViewPainters(*this, context, [&] { TNQXTextField::drawRect(context, dirty); });
}
