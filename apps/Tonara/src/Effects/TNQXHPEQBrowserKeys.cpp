/*
 * Turns key presses in the browser's window into focus or search changes. The handler answers true
 * for a key it used and false for one to pass on. Command-F ends in focusHPEQSearchField, which
 * walks the window's views, and Escape acts on the browser's search text.
 */
#include "TNQXHPEQBrowserKeys.h"

#include <algorithm>
#include <cctype>

#include "QXTextField.h"
#include "TNQXHPEQBrowserModel.h"
#include "TNQXHPEQSearchField.h"
#include "platform/AppKit/FieldEditor.h"

using namespace platform::appkit;

namespace {

constexpr uint16_t kEscapeKeyCode = 53;
// Only these four count as held: Caps Lock does not spoil a shortcut, while Shift-Command-F is not
// Command-F.
constexpr EventModifierFlags kHeldModifiers = kEventModifierFlagShift | kEventModifierFlagControl | kEventModifierFlagOption | kEventModifierFlagCommand;

// Depth first, a view before its subviews, so the first match in subview order wins; null when
// there is none.
std::shared_ptr<TNQXHPEQSearchField> firstSearchField(const std::shared_ptr<View>& view)
{
    if (!view)
        return nullptr;
    if (auto field = std::dynamic_pointer_cast<TNQXHPEQSearchField>(view))
        return field;
    for (const auto& subview : view->subviews()) {
        if (auto field = firstSearchField(subview))
            return field;
    }
    return nullptr;
}

bool isCommandF(const Event& event)
{
    std::string typed = event.charactersIgnoringModifiers;
    // The unsigned char matters, as std::tolower is undefined for negative values. Lowercasing
    // lets a capital "F" match too.
    std::transform(typed.begin(), typed.end(), typed.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return (event.modifierFlags & kHeldModifiers) == kEventModifierFlagCommand && typed == "f";
}

} // namespace

bool focusHPEQSearchField(Window& window)
{
    auto field = firstSearchField(window.contentView());
    return field && window.makeFirstResponder(field);
}

std::function<bool(const Event&, Window&)> makeHPEQBrowserKeyHandler(const std::weak_ptr<TNQXHPEQBrowserModel>& weakBrowser)
{
    return [weakBrowser](const Event& event, Window& window) {
        auto browser = weakBrowser.lock();
        if (!browser || event.type != EventType::KeyDown)
            return false;
        if (isCommandF(event))
            return focusHPEQSearchField(window);
        if (event.keyCode != kEscapeKeyCode || (event.modifierFlags & kHeldModifiers))
            return false;
        // With "600" in the search, one Escape clears it and the next cancels.
        if (browser->searchText().empty()) {
            browser->cancel();
            return true;
        }
        // The field editor stands in for the field while it edits; here the window may name either.
        std::shared_ptr<FieldEditor> editor = std::dynamic_pointer_cast<FieldEditor>(window.firstResponder());
        if (auto field = std::dynamic_pointer_cast<QXTextField>(window.firstResponder()); field && !editor)
            editor = field->currentEditor();
        // The editor's text and the browser's are cleared separately, or the field could go on
        // showing the old search.
        if (editor)
            editor->setString("");
        browser->setSearchText("");
        return true;
    };
}
