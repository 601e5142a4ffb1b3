// AccessibilityElements: elements over the scene's trees; each read costs its latency on the clock.
#include "platform/System/AccessibilityElements.h"

#include "platform/Dispatch/Clock.h"
#include "platform/System/WindowServerScene.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform::system {

// One element object: the scene node it stands for and its own messaging timeout.
class AccessibilityElement {
public:
    AccessibilityElement(std::shared_ptr<const WindowServerScene> scene, pid_t pid, const AccessibilityNode* node)
        : m_scene(std::move(scene)), m_pid(pid), m_node(node)
    {
    }
    std::shared_ptr<const WindowServerScene> m_scene;   // keeps m_node alive
    const pid_t m_pid;
    const AccessibilityNode* const m_node;               // null: the process has no tree
    std::atomic<float> m_timeout {0};
};

namespace {

constexpr size_t kMaxRecordedCalls = 4096;

std::mutex s_callsLock;
std::deque<AccessibilityCall>& calls()
{
    static auto* recorded = new std::deque<AccessibilityCall>();   // Never destroyed.
    return *recorded;
}

void record(const AccessibilityElement& element, std::string_view attribute)
{
    std::lock_guard lock(s_callsLock);
    calls().push_back({element.m_pid, element.m_node->name, std::string(attribute)});
    if (calls().size() > kMaxRecordedCalls)
        calls().pop_front();
}

// Lets `seconds` pass, as the blocked call would have. Reads on two threads
// move the clock one after the other, so that neither moves it back.
std::mutex s_spendLock;
void spend(double seconds)
{
    if (seconds <= 0 || !dispatch::clock_control::isVirtual())
        return;
    auto elapsed = std::chrono::duration_cast<dispatch::Duration>(std::chrono::duration<double>(seconds));
    std::lock_guard lock(s_spendLock);
    dispatch::clock_control::setVirtualNow(dispatch::MonotonicClock::now() + elapsed);
}

AXAttributeValue readAttribute(const std::shared_ptr<AccessibilityElement>& element, std::string_view attribute)
{
    const AccessibilityNode& node = *element->m_node;
    if (attribute == kAXChildrenAttribute && node.hasChildren) {
        std::vector<AXUIElementRef> children;
        for (const auto& child : node.children)
            children.push_back(std::make_shared<AccessibilityElement>(element->m_scene, element->m_pid, child.get()));
        return children;
    }
    if (attribute == kAXPositionAttribute && node.position)
        return std::make_shared<const AXValue>(AXValue {kAXValueCGPointType, *node.position, {}});
    if (attribute == kAXSizeAttribute && node.size)
        return std::make_shared<const AXValue>(AXValue {kAXValueCGSizeType, {}, *node.size});
    auto found = node.values.find(std::string(attribute));
    if (found != node.values.end())
        return found->second;
    return std::monostate();
}

} // namespace

std::vector<AccessibilityCall> accessibilityCalls()
{
    std::lock_guard lock(s_callsLock);
    return {calls().begin(), calls().end()};
}

void clearAccessibilityCalls()
{
    std::lock_guard lock(s_callsLock);
    calls().clear();
}

} // namespace platform::system

using platform::system::AccessibilityElement;

AXUIElementRef AXUIElementCreateApplication(pid_t pid)
{
    auto scene = platform::system::WindowServerScene::current();
    auto tree = scene->accessibility.find(pid);
    const platform::system::AccessibilityNode* node = tree == scene->accessibility.end() ? nullptr : tree->second.get();
    return std::make_shared<AccessibilityElement>(std::move(scene), pid, node);
}

AXError AXUIElementSetMessagingTimeout(const AXUIElementRef& element, float timeoutInSeconds)
{
    if (!element || !(timeoutInSeconds >= 0))
        return kAXErrorIllegalArgument;
    element->m_timeout.store(timeoutInSeconds);
    return kAXErrorSuccess;
}

AXError AXUIElementCopyAttributeValue(const AXUIElementRef& element, std::string_view attribute, AXAttributeValue& value)
{
    value = std::monostate();
    if (!element)
        return kAXErrorIllegalArgument;
    if (!element->m_node)
        return kAXErrorCannotComplete;
    platform::system::record(*element, attribute);
    float timeout = element->m_timeout.load();
    if (timeout == 0)
        timeout = kAXDefaultMessagingTimeout;
    const platform::system::AccessibilityNode& node = *element->m_node;
    if (node.latency > timeout) {
        platform::system::spend(timeout);
        return kAXErrorCannotComplete;
    }
    platform::system::spend(node.latency);
    if (node.failing.contains(std::string(attribute)))
        return kAXErrorCannotComplete;
    value = platform::system::readAttribute(element, attribute);
    return std::holds_alternative<std::monostate>(value) ? kAXErrorNoValue : kAXErrorSuccess;
}

bool AXValueGetValue(const AXValueRef& value, AXValueType type, void* out)
{
    if (!value || value->type != type || !out)
        return false;
    if (type == kAXValueCGPointType)
        std::memcpy(out, &value->point, sizeof(CGPoint));
    else
        std::memcpy(out, &value->size, sizeof(CGSize));
    return true;
}

bool CFEqual(const AXUIElementRef& a, const AXUIElementRef& b)
{
    if (!a || !b)
        return a == b;
    return a->m_pid == b->m_pid && a->m_node == b->m_node && a->m_scene == b->m_scene;
}
