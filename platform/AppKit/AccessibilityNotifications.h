// platform::appkit::AccessibilityNotifications: accessibility notifications posted for the application, a view or a window, with their user information, recorded in order.
#pragma once

// This system hands notifications to no assistive technology: they are
// recorded, and tests and tools read what was posted, in order. A recorded
// notice holds its view or window weakly, so recording keeps nothing alive.
// The recorder keeps the latest kMaxKept. Any thread.
//
//     postAccessibilityNotification(AccessibilityElement::application(), kAccessibilityAnnouncementRequestedNotification,
//         {{kAccessibilityAnnouncementKey, std::string("Muted")}, {kAccessibilityPriorityKey, int64_t(kAccessibilityPriorityHigh)}});
//     auto posted = AccessibilityNotifications::posted();

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace platform::appkit {

class AccessibilityObject;
class View;
class Window;

inline constexpr const char* kAccessibilityAnnouncementRequestedNotification = "AXAnnouncementRequested";
inline constexpr const char* kAccessibilityFocusedUIElementChangedNotification = "AXFocusedUIElementChanged";
inline constexpr const char* kAccessibilityLayoutChangedNotification = "AXLayoutChanged";
inline constexpr const char* kAccessibilityValueChangedNotification = "AXValueChanged";
inline constexpr const char* kAccessibilitySelectedChildrenChangedNotification = "AXSelectedChildrenChanged";
inline constexpr const char* kAccessibilitySelectedRowsChangedNotification = "AXSelectedRowsChanged";
inline constexpr const char* kAccessibilityMovedNotification = "AXMoved";
inline constexpr const char* kAccessibilityCreatedNotification = "AXCreated";
inline constexpr const char* kAccessibilityUIElementDestroyedNotification = "AXUIElementDestroyed";

inline constexpr const char* kAccessibilityAnnouncementKey = "AXAnnouncementKey";
inline constexpr const char* kAccessibilityPriorityKey = "AXPriorityKey";
inline constexpr const char* kAccessibilityUIElementsKey = "AXUIElementsKey";

inline constexpr int kAccessibilityPriorityLow = 10;
inline constexpr int kAccessibilityPriorityMedium = 50;
inline constexpr int kAccessibilityPriorityHigh = 90;

// What a notification is posted for.
class AccessibilityElement {
public:
    static AccessibilityElement application() { return AccessibilityElement(Kind::Application); }
    static AccessibilityElement view(const std::shared_ptr<View>& view);
    static AccessibilityElement window(const std::shared_ptr<Window>& window);
    // A view is told apart as one (viewElement()); a cell or an element that is no view is an object.
    static AccessibilityElement object(const std::shared_ptr<AccessibilityObject>& object);

    bool isApplication() const { return m_kind == Kind::Application; }
    // Null when it is another kind of element, or has gone.
    std::shared_ptr<View> viewElement() const { return m_view.lock(); }
    std::shared_ptr<Window> windowElement() const { return m_window.lock(); }
    // The element of a view or an object, while it lives.
    std::shared_ptr<AccessibilityObject> objectElement() const;

private:
    enum class Kind { Application, View, Window, Object };
    explicit AccessibilityElement(Kind kind) : m_kind(kind) { }
    Kind m_kind;
    std::weak_ptr<View> m_view;
    std::weak_ptr<Window> m_window;
    std::weak_ptr<AccessibilityObject> m_object;
};

// A text (an announcement), an integer (a priority) or elements (views, or
// elements of any kind, held weakly).
using AccessibilityUserInfoValue
    = std::variant<std::string, int64_t, std::vector<std::weak_ptr<View>>, std::vector<std::weak_ptr<AccessibilityObject>>>;
using AccessibilityUserInfo = std::map<std::string, AccessibilityUserInfoValue>;

struct PostedAccessibilityNotification {
    AccessibilityElement element;
    std::string name;
    AccessibilityUserInfo userInfo;
};

void postAccessibilityNotification(const AccessibilityElement& element, std::string name, AccessibilityUserInfo userInfo = {});

class AccessibilityNotifications {
public:
    static constexpr size_t kMaxKept = 1024;
    static std::vector<PostedAccessibilityNotification> posted();
    static void reset();
};

} // namespace platform::appkit
