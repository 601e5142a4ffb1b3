#include "TNApplication.h"

#include "MWStandardExceptionHandler.h"
#include "MWWindowShake.h"

#include "platform/AppKit/UserNotificationCenter.h"
#include "platform/AppKit/Window.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include <stdexcept>

namespace {

using platform::appkit::Event;
using platform::appkit::EventModifierFlags;
using platform::appkit::Window;

// Shift, Control, Option and Command: the modifiers that make another key combination of "w".
constexpr EventModifierFlags kCombinationModifiers = platform::appkit::kEventModifierFlagShift
    | platform::appkit::kEventModifierFlagControl | platform::appkit::kEventModifierFlagOption
    | platform::appkit::kEventModifierFlagCommand;
static_assert(kCombinationModifiers == 0x1E0000);

// The sheet innermost in the key window's chain of sheets: the key window itself when it is a sheet, else the sheet
// attached to it, followed to its own attached sheets.
std::shared_ptr<Window> innermostSheet()
{
    std::shared_ptr<Window> key = platform::appkit::keyWindow();
    if (!key)
        return nullptr;
    std::shared_ptr<Window> sheet = key->isSheet() ? key : key->attachedSheet();
    while (sheet) {
        std::shared_ptr<Window> inner = sheet->attachedSheet();
        if (!inner)
            break;
        sheet = std::move(inner);
    }
    return sheet;
}

} // namespace

TNApplication::TNApplication()
{
    try {
        if (auto cls = platform::runtime::ClassRegistry::lookUpClass(TNAppControllerClassName))
            m_controller = std::dynamic_pointer_cast<platform::appkit::ApplicationDelegate>(cls->makeInstance());
    } catch (const std::exception& exception) {
        reportException(exception);
        m_controller.reset();
    } catch (...) {
        reportException(std::runtime_error("an exception of no standard type while making the application controller"));
        m_controller.reset();
    }
    setDelegate(m_controller);
    // The controller answers what the user does with the application's notifications too.
    if (auto answering = std::dynamic_pointer_cast<platform::appkit::UserNotificationCenterDelegate>(m_controller))
        platform::appkit::UserNotificationCenter::current().setDelegate(answering);
}

void TNApplication::reportException(const std::exception& exception)
{
    Application::reportException(exception);
    standardExceptionHandler(exception);
}

void TNApplication::standardExceptionHandler(const std::exception& exception)
{
    MWStandardExceptionHandler(exception);
}

bool TNApplication::isSheetCloseKey(const Event& event)
{
    return event.type == platform::appkit::EventType::KeyDown
        && (event.modifierFlags & kCombinationModifiers) == platform::appkit::kEventModifierFlagCommand
        && event.charactersIgnoringModifiers == "w";
}

void TNApplication::sendEvent(const Event& event)
{
    if (isSheetCloseKey(event)) {
        if (std::shared_ptr<Window> sheet = innermostSheet(); sheet && sheet->isVisible()) {
            // The toolkit's windows would cancel here; until they exist, every sheet refuses.
            vlShake(*sheet);
            return;
        }
    }
    Application::sendEvent(event);
}

void TNApplication::postDidFinishLaunching()
{
    // The launch goes on whatever one observer of the notice throws.
    try {
        Application::postDidFinishLaunching();
    } catch (const std::exception& exception) {
        reportException(exception);
    } catch (...) {
        reportException(std::runtime_error("an exception of no standard type while the launch was announced"));
    }
}

void TNRegisterApplicationClass()
{
    static const bool registered = [] {
        platform::appkit::Application::registerApplicationClass(TNApplicationClassName, [] {
            return std::unique_ptr<platform::appkit::Application>(new TNApplication());
        });
        return true;
    }();
    (void)registered;
}
