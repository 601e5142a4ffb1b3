/*
 * Handles keys along two paths: commands from the field editor while the field is being edited,
 * and plain key events otherwise. Clearing on either path ends in emptyText, which reports whether
 * there was any text to clear, so a key that finds nothing to do goes on to QXTextField. Moving
 * into the list needs both a bound model that is a TNQXHPEQSearchTarget and a list found by
 * climbing the view tree.
 */
#include "TNQXHPEQSearchField.h"

#include "QXElement.h"
#include "QXModelBase.h"
#include "QXObjectFromInfo.h"
#include "TNQXListView.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/FieldEditor.h"
#include "platform/AppKit/Window.h"

using platform::appkit::EventType;

namespace {

constexpr uint16_t kEscapeKeyCode = 53;

std::shared_ptr<TNQXListView> firstListIn(const std::shared_ptr<platform::appkit::View>& view)
{
    // The view itself is tested before its subviews, so the search runs depth first and the
    // outermost list on a branch wins.
    if (auto list = std::dynamic_pointer_cast<TNQXListView>(view))
        return list;
    for (const auto& subview : view->subviews()) {
        if (auto list = firstListIn(subview))
            return list;
    }
    return nullptr;
}

} // namespace

void TNQXHPEQSearchField::registerClass()
{
    static const bool registered = [] {
        QXRegisterInfoClass("TNQXHPEQSearchField", [] { return std::make_shared<TNQXHPEQSearchField>(); });
        return true;
    }();
    (void)registered;
}

bool TNQXHPEQSearchField::vlSetViewValue(const std::optional<Value>& value)
{
    if (isEditing())
        return false;
    return QXTextField::vlSetViewValue(value);
}

bool TNQXHPEQSearchField::emptyText(platform::appkit::FieldEditor* editor)
{
    const bool hasText = editor ? !editor->string().empty() : !vlViewValue().value_or(Value("")).string()->empty();
    if (!hasText)
        return false;
    // The base setter is called by name below, because this class's override refuses values while
    // the field is being edited.
    if (editor)
        editor->setString("");
    (void)QXTextField::vlSetViewValue(Value(std::string()));
    (void)vlHelper().editModelValue(Value(std::string()), true);
    return true;
}

void TNQXHPEQSearchField::keyDown(const platform::appkit::Event& event)
{
    if (!isEditing() && event.keyCode == kEscapeKeyCode && emptyText(nullptr))
        return;
    QXTextField::keyDown(event);
}

bool TNQXHPEQSearchField::fieldEditorDoCommand(platform::appkit::FieldEditor& editor, std::string_view command)
{
    if (command == "cancelOperation:" && emptyText(&editor))
        return true;
    // The command carries only a name, while performKeyEquivalent needs the key event that caused
    // it.
    const auto event = platform::appkit::Application::shared().currentEvent();
    if (command == "insertNewline:" && event && event->type == EventType::KeyDown) {
        if (auto host = window(); host && host->performKeyEquivalent(*event))
            return true;
    }
    if (command == "moveDown:") {
        auto browser = std::dynamic_pointer_cast<TNQXHPEQSearchTarget>(vlHelper().model());
        auto list = browser ? nearestList(*this) : nullptr;
        // The list is looked up first, so the selection stays as it is when there is nowhere to
        // move the keyboard.
        if (list && browser->selectFirstProfile()) {
            if (auto host = window())
                (void)host->makeFirstResponder(list);
            return true;
        }
    }
    return QXTextField::fieldEditorDoCommand(editor, command);
}

std::shared_ptr<TNQXListView> TNQXHPEQSearchField::nearestList(const platform::appkit::View& view)
{
    for (auto above = view.superview(); above; above = above->superview()) {
        if (auto list = firstListIn(above))
            return list;
    }
    return nullptr;
}
