// platform::appkit::AccessibilityNotifications: the recorder, the latest notices in order behind a lock.
#include "platform/AppKit/AccessibilityNotifications.h"

#include <deque>
#include <mutex>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

namespace platform::appkit {
namespace {

// Keeps accessibility notices in one process-wide queue that posting, reading and clearing each
// lock in turn. A poster names its subject through one of the AccessibilityElement factories,
// which store a kind and at most one weak pointer, so a notice can outlive its subject and then
// answers null for it. Reading returns a copy, which later posts or a clear leave as it was.
struct Recorder {
    std::mutex mutex;
    std::deque<PostedAccessibilityNotification> kept;   // Guarded by mutex.
};

Recorder& recorder()
{
    // Never destroyed: views post as they go away, also while the process exits.
    static auto* shared = new Recorder();
    return *shared;
}

} // namespace

AccessibilityElement AccessibilityElement::view(const std::shared_ptr<View>& view)
{
    AccessibilityElement element(Kind::View);
    element.m_view = view;
    return element;
}

AccessibilityElement AccessibilityElement::window(const std::shared_ptr<Window>& window)
{
    AccessibilityElement element(Kind::Window);
    element.m_window = window;
    return element;
}

AccessibilityElement AccessibilityElement::object(const std::shared_ptr<AccessibilityObject>& object)
{
    // The view test comes first so that a view passed as a plain object still answers
    // viewElement(). A null object fails the cast and becomes an object element that holds
    // nothing.
    if (auto view = std::dynamic_pointer_cast<View>(object))
        return AccessibilityElement::view(view);
    AccessibilityElement element(Kind::Object);
    element.m_object = object;
    return element;
}

std::shared_ptr<AccessibilityObject> AccessibilityElement::objectElement() const
{
    // A view element fills m_view alone, so it has to be read from there. Application and window
    // elements leave m_object empty and so give null.
    if (m_kind == Kind::View)
        return m_view.lock();
    return m_object.lock();
}

void postAccessibilityNotification(const AccessibilityElement& element, std::string name, AccessibilityUserInfo userInfo)
{
    Recorder& shared = recorder();
    std::lock_guard lock(shared.mutex);
    shared.kept.push_back({element, std::move(name), std::move(userInfo)});
    // Each post adds one notice, so dropping one is enough to hold the limit: the 1025th push
    // removes the oldest and leaves 1024.
    if (shared.kept.size() > AccessibilityNotifications::kMaxKept)
        shared.kept.pop_front();
}

std::vector<PostedAccessibilityNotification> AccessibilityNotifications::posted()
{
    Recorder& shared = recorder();
    std::lock_guard lock(shared.mutex);
    return {shared.kept.begin(), shared.kept.end()};
}

void AccessibilityNotifications::reset()
{
    Recorder& shared = recorder();
    std::lock_guard lock(shared.mutex);
    shared.kept.clear();
}

} // namespace platform::appkit
