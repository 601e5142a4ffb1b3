// platform::appkit::AppleEventDescriptor and AppleEventManager: the high-level events other processes and the
// system send an application, by event class and id, with their attributes, and the handlers that answer them.
#include "platform/AppKit/AppleEvent.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/MainThreadChecker.h"

#include <limits>
#include <stdexcept>

namespace platform::appkit {

const foundation::Value* AppleEventDescriptor::attributeForKeyword(FourCharCode keyword) const
{
    auto found = m_attributes.find(keyword);
    return found == m_attributes.end() ? nullptr : &found->second;
}

std::optional<int32_t> AppleEventDescriptor::int32AttributeForKeyword(FourCharCode keyword) const
{
    const foundation::Value* value = attributeForKeyword(keyword);
    // A number only: the platform's conversions would read a text's digits too.
    if (!value || !value->number())
        return std::nullopt;
    auto integer = value->integerValue();
    if (!integer || *integer < std::numeric_limits<int32_t>::min() || *integer > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*integer);
}

const foundation::Value* AppleEventDescriptor::parameterForKeyword(FourCharCode keyword) const
{
    auto found = m_parameters.find(keyword);
    return found == m_parameters.end() ? nullptr : &found->second;
}

AppleEventManager& AppleEventManager::shared()
{
    static auto* manager = new AppleEventManager();   // Never destroyed: events may come while the process ends.
    return *manager;
}

void AppleEventManager::setEventHandler(FourCharCode eventClass, FourCharCode eventID, Handler handler)
{
    requireMainThread("NSAppleEventManager setEventHandler");
    m_handlers[{eventClass, eventID}] = std::move(handler);
}

void AppleEventManager::removeEventHandler(FourCharCode eventClass, FourCharCode eventID)
{
    requireMainThread("NSAppleEventManager removeEventHandler");
    m_handlers.erase({eventClass, eventID});
}

bool AppleEventManager::hasEventHandler(FourCharCode eventClass, FourCharCode eventID) const
{
    return m_handlers.contains({eventClass, eventID});
}

std::optional<AppleEventDescriptor> AppleEventManager::postEvent(const AppleEventDescriptor& event)
{
    requireMainThread("NSAppleEventManager dispatch");
    std::optional<AppleEventDescriptor> reply;
    // A copy: the handler may replace itself.
    auto found = m_handlers.find({event.eventClass(), event.eventID()});
    if (found != m_handlers.end()) {
        Handler handler = found->second;
        reply.emplace(event.eventClass(), event.eventID());
        try {
            handler(event, *reply);
        } catch (const std::exception& exception) {
            Application::shared().reportException(exception);
        } catch (...) {
            Application::shared().reportException(std::runtime_error("an exception of no standard type"));
        }
    }
    if (event.eventClass() == kCoreEventClass && event.eventID() == kAEReopenApplication)
        Application::shared().askDelegateToHandleReopen();
    return reply;
}

} // namespace platform::appkit
