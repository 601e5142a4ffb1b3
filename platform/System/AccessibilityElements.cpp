// AccessibilityElements: elements over the scene's trees; each read costs its latency on the clock.
#include "platform/Dispatch/Seconds.h"
#include "platform/System/AccessibilityElements.h"

#include "platform/Dispatch/Clock.h"
#include "platform/System/AccessibilityTree.h"
#include "platform/System/WindowServerScene.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::system {

// One element object: the scene node, or the node of a tree built at run
// time, it stands for, the element it was read from, and its own messaging timeout.
class AccessibilityElement {
public:
    // Leaves m_tree empty, which is how the functions below tell a scene element from a tree
    // element. node may be null; such an element can be created and given a timeout, but its reads
    // and actions return kAXErrorCannotComplete.
    AccessibilityElement(std::shared_ptr<const WindowServerScene> scene, pid_t pid, const AccessibilityNode* node,
        std::shared_ptr<AccessibilityElement> parent = nullptr)
        : m_scene(std::move(scene)), m_pid(pid), m_node(node), m_parent(std::move(parent))
    {
    }
    // Leaves m_scene and m_node empty, so m_tree has to be tested before m_node is followed or
    // taken as missing.
    AccessibilityElement(std::shared_ptr<AccessibilityTree> tree, pid_t pid, AccessibilityTree::Node node)
        : m_pid(pid), m_node(nullptr), m_tree(std::move(tree)), m_treeNode(node)
    {
    }
    std::shared_ptr<const WindowServerScene> m_scene;   // keeps m_node alive
    const pid_t m_pid;
    const AccessibilityNode* const m_node;               // null: the process has no scene tree
    // A child holds its parent and not the other way round, so these references form no cycle.
    const std::shared_ptr<AccessibilityElement> m_parent;   // scene elements: the element read from
    const std::shared_ptr<AccessibilityTree> m_tree;     // set: the element is this tree's m_treeNode
    const AccessibilityTree::Node m_treeNode = 0;
    // Atomic because one thread may set it while another reads through the same element. It
    // belongs to this object, so children read from the element start again at 0, the default.
    std::atomic<float> m_timeout {0};
};

namespace {

constexpr size_t kMaxRecordedCalls = 4096;

std::mutex s_callsLock;
// Hold s_callsLock for as long as the returned reference is in use.
std::deque<AccessibilityCall>& calls()
{
    static auto* recorded = new std::deque<AccessibilityCall>();   // Never destroyed.
    return *recorded;
}

// The element must have a tree or a scene node, since its name comes from one of them; callers
// turn away the rest first.
void record(const AccessibilityElement& element, std::string_view attribute)
{
    // Fetched before s_callsLock is taken, because a tree's name() locks that tree's own mutex.
    // The two locks are thus not held together.
    std::string name = element.m_tree ? element.m_tree->name(element.m_treeNode) : element.m_node->name;
    std::lock_guard lock(s_callsLock);
    calls().push_back({element.m_pid, std::move(name), std::string(attribute)});
    // One entry is added per call, so dropping one is enough: 4097 entries become 4096 and the
    // oldest goes.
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
    auto elapsed = dispatch::durationFromSeconds(seconds);
    // Reading the clock and setting it are two steps. Without the lock, two reads of 0.5 s
    // starting at 10.0 could both set 10.5 instead of reaching 11.0.
    std::lock_guard lock(s_spendLock);
    dispatch::clock_control::setVirtualNow(dispatch::MonotonicClock::now() + elapsed);
}

// Children, parent, position and size come from the node's own fields when present; anything else,
// or one of these that is missing, falls through to node.values. Needs a non-null m_node.
AXAttributeValue readAttribute(const std::shared_ptr<AccessibilityElement>& element, std::string_view attribute)
{
    const AccessibilityNode& node = *element->m_node;
    if (attribute == kAXChildrenAttribute && node.hasChildren) {
        std::vector<AXUIElementRef> children;
        // The child is passed as a raw pointer, so the scene goes along to keep it alive. Each
        // read makes new element objects; compare them with CFEqual, not by pointer. A node with
        // hasChildren set but no children yields an empty list, which still counts as a value.
        for (const auto& child : node.children)
            children.push_back(std::make_shared<AccessibilityElement>(element->m_scene, element->m_pid, child.get(), element));
        return children;
    }
    // An application element has no m_parent, so its parent can only come from node.values.
    if (attribute == kAXParentAttribute && element->m_parent)
        return AXUIElementRef(element->m_parent);
    if (attribute == kAXPositionAttribute && node.position)
        return std::make_shared<const AXValue>(AXValue {kAXValueCGPointType, *node.position, {}});
    if (attribute == kAXSizeAttribute && node.size)
        return std::make_shared<const AXValue>(AXValue {kAXValueCGSizeType, {}, *node.size});
    auto found = node.values.find(std::string(attribute));
    if (found != node.values.end())
        return found->second;
    // The caller turns this into kAXErrorNoValue.
    return std::monostate();
}

// Translates the tree's answer into an AXError. value is written only on success, so the caller
// clears it beforehand.
AXError readTreeAttribute(const AccessibilityElement& element, std::string_view attribute, AXAttributeValue& value)
{
    auto read = element.m_tree->read(element.m_treeNode, attribute);
    switch (read.kind) {
    case AccessibilityTree::Read::Kind::Absent:
        return kAXErrorNoValue;
    case AccessibilityTree::Read::Kind::Failed:
        return kAXErrorCannotComplete;
    case AccessibilityTree::Read::Kind::Value:
        value = std::move(read.value);
        return kAXErrorSuccess;
    case AccessibilityTree::Read::Kind::Nodes:
        break;
    }
    std::vector<AXUIElementRef> elements;
    // The new elements share the tree and pid but get no m_parent, as the tree itself answers for
    // the parent.
    for (auto node : read.nodes)
        elements.push_back(std::make_shared<AccessibilityElement>(element.m_tree, element.m_pid, node));
    if (attribute == kAXParentAttribute)
        value = elements.front();
    else
        value = std::move(elements);
    return kAXErrorSuccess;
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
    // An installed tree wins even when the scene also lists the pid.
    if (auto tree = platform::system::AccessibilityTree::installed(pid))
        return std::make_shared<AccessibilityElement>(std::move(tree), pid, platform::system::AccessibilityTree::kApplication);
    // The element stays with the scene that is current now; a later scene does not change what it
    // reads.
    auto scene = platform::system::WindowServerScene::current();
    auto tree = scene->accessibility.find(pid);
    const platform::system::AccessibilityNode* node = tree == scene->accessibility.end() ? nullptr : tree->second.get();
    // node points into the scene, and moving the shared pointer hands on ownership without moving
    // the scene, so node stays valid.
    return std::make_shared<AccessibilityElement>(std::move(scene), pid, node);
}

AXError AXUIElementSetMessagingTimeout(const AXUIElementRef& element, float timeoutInSeconds)
{
    // Written as a negated comparison so that NaN is rejected along with negative numbers: NaN >=
    // 0 is false.
    if (!element || !(timeoutInSeconds >= 0))
        return kAXErrorIllegalArgument;
    element->m_timeout.store(timeoutInSeconds);
    return kAXErrorSuccess;
}

AXError AXUIElementCopyAttributeValue(const AXUIElementRef& element, std::string_view attribute, AXAttributeValue& value)
{
    // Cleared first, so a failed read does not leave the result of an earlier one behind.
    value = std::monostate();
    if (!element)
        return kAXErrorIllegalArgument;
    // Tree reads skip the latency and timeout steps below.
    if (element->m_tree) {
        platform::system::record(*element, attribute);
        return platform::system::readTreeAttribute(*element, attribute, value);
    }
    // Not recorded, as there is no node to take a name from.
    if (!element->m_node)
        return kAXErrorCannotComplete;
    // Recorded before the outcome is known, so reads that time out or fail are listed too.
    platform::system::record(*element, attribute);
    float timeout = element->m_timeout.load();
    if (timeout == 0)
        timeout = kAXDefaultMessagingTimeout;
    const platform::system::AccessibilityNode& node = *element->m_node;
    // With a timeout of 0.25, a latency of 0.5 spends 0.25 and fails, while a latency of exactly
    // 0.25 spends the same and goes on.
    if (node.latency > timeout) {
        platform::system::spend(timeout);
        return kAXErrorCannotComplete;
    }
    platform::system::spend(node.latency);
    // Tested after the latency is spent, so a failing read costs as much time as a successful one.
    if (node.failing.contains(std::string(attribute)))
        return kAXErrorCannotComplete;
    value = platform::system::readAttribute(element, attribute);
    return std::holds_alternative<std::monostate>(value) ? kAXErrorNoValue : kAXErrorSuccess;
}

// out must have room for a CGPoint or a CGSize, whichever type names. It is left untouched when
// the result is false.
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

AXError AXUIElementPerformAction(const AXUIElementRef& element, std::string_view action)
{
    if (!element)
        return kAXErrorIllegalArgument;
    if (element->m_tree) {
        // Recorded before the action runs, so reads made by a press reaction come after it in the
        // list.
        platform::system::record(*element, action);
        return element->m_tree->perform(element->m_treeNode, action) ? kAXErrorSuccess : kAXErrorActionUnsupported;
    }
    if (!element->m_node)
        return kAXErrorCannotComplete;
    platform::system::record(*element, action);
    return action == kAXPressAction ? kAXErrorSuccess : kAXErrorActionUnsupported;
}

bool CFEqual(const AXUIElementRef& a, const AXUIElementRef& b)
{
    // Two null references are equal; a null one equals nothing else.
    if (!a || !b)
        return a == b;
    // If only one side has a tree, the m_tree comparison already fails.
    if (a->m_tree || b->m_tree)
        return a->m_tree == b->m_tree && a->m_treeNode == b->m_treeNode && a->m_pid == b->m_pid;
    return a->m_pid == b->m_pid && a->m_node == b->m_node && a->m_scene == b->m_scene;
}

size_t CFHash(const AXUIElementRef& element)
{
    if (!element)
        return 0;
    // The scene is left out of the hash. Equal elements still hash alike, and the same pid without
    // a node in two scenes merely collides.
    const void* where = element->m_tree ? static_cast<const void*>(element->m_tree.get()) : element->m_node;
    size_t hash = std::hash<const void*>()(where);
    hash ^= std::hash<size_t>()(element->m_treeNode) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash ^ std::hash<pid_t>()(element->m_pid);
}
