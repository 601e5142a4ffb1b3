// TNQXSaveQuickConfigTextField: the one focus request and its check of where the keyboard already is.
#include "TNQXSaveQuickConfigTextField.h"

#include <memory>
#include <mutex>

#include "QXInfo.h"
#include "platform/AppKit/FieldEditor.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

// Asks for the keyboard focus once in the field's lifetime, one main-queue turn after it first
// gets a window. viewDidMoveToWindow sets the flag and queues takeInitialFocus, which checks
// window and first responder afresh because both may have changed in between. The registration
// function makes the class creatable by name.
void TNQXSaveQuickConfigTextField::viewDidMoveToWindow()
{
    TNQXTextField::viewDidMoveToWindow();
    // Without a window there is nothing to focus, and returning before the flag is set keeps the
    // one request for a later move.
    if (!window() || m_requestedInitialFocus)
        return;
    m_requestedInitialFocus = true;
    std::weak_ptr<TNQXSaveQuickConfigTextField> weak =
        std::static_pointer_cast<TNQXSaveQuickConfigTextField>(shared_from_this());
    platform::dispatch::Queue::main()->async([weak] {
        if (auto field = weak.lock())
            field->takeInitialFocus();
    });
}

void TNQXSaveQuickConfigTextField::takeInitialFocus()
{
    // The field may have left its window since the turn was queued. The request is then spent, as
    // the flag stays set.
    std::shared_ptr<platform::appkit::Window> owner = window();
    if (!owner)
        return;
    std::shared_ptr<platform::appkit::Responder> first = owner->firstResponder();
    if (first.get() == static_cast<platform::appkit::Responder*>(this))
        return;
    // A click into the field made its field editor first responder: the user is typing already.
    if (auto editor = std::dynamic_pointer_cast<platform::appkit::FieldEditor>(first))
        if (editor->client().get() == static_cast<platform::appkit::FieldEditorClient*>(this))
            return;
    owner->makeFirstResponder(std::static_pointer_cast<platform::appkit::Responder>(shared_from_this()));
}

void TNQXRegisterSaveQuickConfigTextField()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        // The base text fields are registered first, inside the same once guard.
        TNQXRegisterTextFields();
        QXRegisterInfoClass("TNQXSaveQuickConfigTextField", [] { return std::make_shared<TNQXSaveQuickConfigTextField>(); });
    });
}
