// AccessibilityElements: the accessibility elements of other processes, read from the current scene's trees.
#pragma once

// Each process of the scene's "accessibility" list has an application element
// whose "AXChildren" are the scene's elements. Every attribute read takes the
// element's latency: on the virtual clock of a test World the read moves the
// clock on by it, so deadlines are tested without waiting; on the real clock it
// costs nothing. A read slower than the element's messaging timeout gives up
// after the timeout with kAXErrorCannotComplete, as a stalled process would.
// Elements compare equal (CFEqual) when they stand for the same element of the
// same scene, and hash alike (CFHash). Reads are recorded, newest last, for
// tests. An element read from another's "AXChildren" has that one as its
// "AXParent". A pid with a tree built at run time (AccessibilityTree.h, this
// process's own windows among them) answers from it instead of the scene.
// Any thread.
//
//     AXUIElementRef app = AXUIElementCreateApplication(pid);
//     AXUIElementSetMessagingTimeout(app, 0.25f);
//     AXAttributeValue children;
//     if (AXUIElementCopyAttributeValue(app, kAXChildrenAttribute, children) == kAXErrorSuccess) { ... }

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>
#include <vector>

using AXError = int32_t;
inline constexpr AXError kAXErrorSuccess = 0;
inline constexpr AXError kAXErrorFailure = -25200;
inline constexpr AXError kAXErrorIllegalArgument = -25201;
inline constexpr AXError kAXErrorCannotComplete = -25204;
inline constexpr AXError kAXErrorActionUnsupported = -25206;
inline constexpr AXError kAXErrorNoValue = -25212;

inline constexpr const char* kAXChildrenAttribute = "AXChildren";
inline constexpr const char* kAXIdentifierAttribute = "AXIdentifier";
inline constexpr const char* kAXRoleAttribute = "AXRole";
inline constexpr const char* kAXParentAttribute = "AXParent";
inline constexpr const char* kAXPressAction = "AXPress";
inline constexpr const char* kAXPositionAttribute = "AXPosition";
inline constexpr const char* kAXSizeAttribute = "AXSize";
inline constexpr const char* kAXMenuBarItemRole = "AXMenuBarItem";
inline constexpr const char* kAXApplicationRole = "AXApplication";

// The timeout of an element whose own was never set, in seconds.
inline constexpr float kAXDefaultMessagingTimeout = 6.0f;

enum AXValueType : uint32_t {
    kAXValueCGPointType = 1,
    kAXValueCGSizeType = 2,
};

struct AXValue {
    AXValueType type;
    CGPoint point;   // kAXValueCGPointType
    CGSize size;     // kAXValueCGSizeType
};
using AXValueRef = std::shared_ptr<const AXValue>;

namespace platform::system {
class AccessibilityElement;
struct AccessibilityCall {
    pid_t pid = 0;
    std::string element;     // the scene element's name ("id", or its index path)
    std::string attribute;
    bool operator==(const AccessibilityCall&) const = default;
};
// The latest reads (at most a few thousand), oldest first; and forgetting them.
std::vector<AccessibilityCall> accessibilityCalls();
void clearAccessibilityCalls();
} // namespace platform::system

using AXUIElementRef = std::shared_ptr<platform::system::AccessibilityElement>;
// Nothing (a failed read), a plain value, a point or size value, elements, or
// one element ("AXParent").
using AXAttributeValue = std::variant<std::monostate, platform::foundation::Value, AXValueRef, std::vector<AXUIElementRef>, AXUIElementRef>;

// An element for any pid; reads from a process without a tree fail.
AXUIElementRef AXUIElementCreateApplication(pid_t pid);
// Seconds; 0 goes back to the default. Only this element object is affected.
AXError AXUIElementSetMessagingTimeout(const AXUIElementRef& element, float timeoutInSeconds);
// kAXErrorSuccess with the value; kAXErrorNoValue for an attribute the element
// lacks; kAXErrorCannotComplete for a failing or timed-out read or a process
// without a tree; kAXErrorIllegalArgument for no element.
AXError AXUIElementCopyAttributeValue(const AXUIElementRef& element, std::string_view attribute, AXAttributeValue& value);
// Copies the point or size into `out` when the value is of that type.
bool AXValueGetValue(const AXValueRef& value, AXValueType type, void* out);
// kAXErrorSuccess when the element offers the action and it ran; the action
// is recorded either way (AccessibilityTree::actions, accessibilityCalls()).
// A scene's elements offer "AXPress" and nothing changes when it is pressed.
AXError AXUIElementPerformAction(const AXUIElementRef& element, std::string_view action);
bool CFEqual(const AXUIElementRef& a, const AXUIElementRef& b);
// Equal elements hash alike.
size_t CFHash(const AXUIElementRef& element);
