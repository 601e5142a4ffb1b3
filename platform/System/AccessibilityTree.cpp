// platform::system::AccessibilityTree: nodes, their attributes and actions, and the trees installed per pid.
#include "platform/System/AccessibilityTree.h"

#include "platform/Foundation/Check.h"

namespace platform::system {

using foundation::Value;

namespace {

// Guards the map alone; each tree guards its contents with its own m_mutex.
std::mutex s_installedLock;
std::map<pid_t, std::shared_ptr<AccessibilityTree>>& installedTrees()
{
    static auto* trees = new std::map<pid_t, std::shared_ptr<AccessibilityTree>>();   // Never destroyed.
    return *trees;
}

} // namespace

// The application entry is pushed first so that its index is 0, matching kApplication. No lock is
// needed while the object is still being constructed.
AccessibilityTree::AccessibilityTree()
{
    Entry application;
    application.name = "application";
    application.attributes["AXRole"] = Value("AXApplication");
    m_entries.push_back(std::move(application));
}

// Elements made earlier hold their own reference to the old tree and go on reading from it after a
// replacement or removal.
void AccessibilityTree::install(pid_t pid, std::shared_ptr<AccessibilityTree> tree)
{
    std::lock_guard lock(s_installedLock);
    if (tree)
        installedTrees()[pid] = std::move(tree);
    else
        installedTrees().erase(pid);
}

void AccessibilityTree::uninstall(pid_t pid)
{
    install(pid, nullptr);
}

std::shared_ptr<AccessibilityTree> AccessibilityTree::installed(pid_t pid)
{
    std::lock_guard lock(s_installedLock);
    auto found = installedTrees().find(pid);
    return found == installedTrees().end() ? nullptr : found->second;
}

// Call with m_mutex held, and drop the reference before unlocking: add() may reallocate m_entries.
// Entries are not erased, so a Node stays valid for the tree's lifetime.
AccessibilityTree::Entry& AccessibilityTree::entry(Node node)
{
    check(node < m_entries.size(), "an accessibility node of another tree");
    return m_entries[node];
}

const AccessibilityTree::Entry& AccessibilityTree::entry(Node node) const
{
    check(node < m_entries.size(), "an accessibility node of another tree");
    return m_entries[node];
}

// The new node has no parent and is in no list until it is linked. Its index is the size after the
// push minus one: the first node added gets 1.
AccessibilityTree::Node AccessibilityTree::add(std::string name, Attributes attributes)
{
    std::lock_guard lock(m_mutex);
    Entry made;
    made.name = std::move(name);
    made.attributes = std::move(attributes);
    m_entries.push_back(std::move(made));
    return m_entries.size() - 1;
}

// Takes the lock twice, once in each call, because the mutex is not recursive. Do not lock it
// here.
AccessibilityTree::Node AccessibilityTree::addChild(Node parent, std::string name, Attributes attributes)
{
    Node child = add(std::move(name), std::move(attributes));
    appendChild(parent, child);
    return child;
}

void AccessibilityTree::appendChild(Node parent, Node child)
{
    std::lock_guard lock(m_mutex);
    // Stays valid below, since appending to a list inside an entry does not move m_entries.
    Entry& childEntry = entry(child);
    entry(parent).elements["AXChildren"].push_back(child);
    // The first parent wins: a node appended to A and then to B is listed under both but keeps A
    // as its parent. One cleared through setParent is not given a parent by appending.
    if (!childEntry.parent && !childEntry.parentCleared)
        childEntry.parent = parent;
}

void AccessibilityTree::setElements(Node node, const std::string& attribute, std::vector<Node> elements)
{
    std::lock_guard lock(m_mutex);
    // Runs each index through the bounds check before the list is stored.
    for (Node element : elements)
        (void)entry(element);
    entry(node).elements[attribute] = std::move(elements);
}

void AccessibilityTree::setAttribute(Node node, const std::string& attribute, Value value)
{
    std::lock_guard lock(m_mutex);
    entry(node).attributes[attribute] = std::move(value);
}

// The parent link is kept apart from both maps, so it is not removed here; setParent without a
// parent does that.
void AccessibilityTree::removeAttribute(Node node, const std::string& attribute)
{
    std::lock_guard lock(m_mutex);
    Entry& changed = entry(node);
    changed.attributes.erase(attribute);
    changed.elements.erase(attribute);
}

void AccessibilityTree::setParent(Node node, std::optional<Node> parent)
{
    std::lock_guard lock(m_mutex);
    if (parent)
        (void)entry(*parent);
    Entry& changed = entry(node);
    changed.parent = parent;
    // Tells a parent cleared on purpose from one not set yet, which appendChild may still fill in.
    // Setting a parent again lifts the mark.
    changed.parentCleared = !parent;
}

void AccessibilityTree::setFailing(Node node, const std::string& attribute, bool failing)
{
    std::lock_guard lock(m_mutex);
    if (failing)
        entry(node).failing.insert(attribute);
    else
        entry(node).failing.erase(attribute);
}

void AccessibilityTree::setPressReaction(Node node, Reaction reaction)
{
    std::lock_guard lock(m_mutex);
    entry(node).onPress = std::move(reaction);
}

std::string AccessibilityTree::name(Node node) const
{
    std::lock_guard lock(m_mutex);
    return entry(node).name;
}

// Looks at plain values only; element lists, the parent link and failing marks play no part,
// unlike in read().
std::optional<Value> AccessibilityTree::attribute(Node node, const std::string& attribute) const
{
    std::lock_guard lock(m_mutex);
    const Entry& found = entry(node);
    auto value = found.attributes.find(attribute);
    if (value == found.attributes.end())
        return std::nullopt;
    return value->second;
}

std::vector<AccessibilityTree::Action> AccessibilityTree::actions() const
{
    std::lock_guard lock(m_mutex);
    return m_actions;
}

size_t AccessibilityTree::pressCount(Node node) const
{
    std::lock_guard lock(m_mutex);
    return entry(node).presses;
}

bool AccessibilityTree::contains(Node node) const
{
    std::lock_guard lock(m_mutex);
    return node < m_entries.size();
}

// The filter runs after readLocked has released the mutex, so it may call back into the tree. With
// children 1, 2, 3 and a filter refusing 2, the result is 1, 3 and the stored list is unchanged.
AccessibilityTree::Read AccessibilityTree::read(Node node, std::string_view attribute) const
{
    std::function<bool(Node)> keep;
    Read result = readLocked(node, attribute, keep);
    if (keep && result.kind == Read::Kind::Nodes)
        std::erase_if(result.nodes, [&](Node child) { return !keep(child); });
    return result;
}

// The child keeps its parent link. A list emptied this way stays in place, so it reads as no nodes
// rather than as absent.
void AccessibilityTree::removeChild(Node parent, Node child)
{
    std::lock_guard lock(m_mutex);
    auto& entryOfParent = entry(parent);
    if (auto list = entryOfParent.elements.find("AXChildren"); list != entryOfParent.elements.end())
        std::erase(list->second, child);
}

void AccessibilityTree::setChildrenFilter(Node node, std::function<bool(Node child)> keep)
{
    std::lock_guard lock(m_mutex);
    entry(node).keepChild = std::move(keep);
}

// Copies what the read needs under the lock. The children filter is handed back through keep
// instead of being called here.
AccessibilityTree::Read AccessibilityTree::readLocked(Node node, std::string_view attribute, std::function<bool(Node)>& keep) const
{
    std::lock_guard lock(m_mutex);
    Read result;
    // An unknown node is reported as a failed read instead of going through the check in entry().
    if (node >= m_entries.size()) {
        result.kind = Read::Kind::Failed;
        return result;
    }
    const Entry& found = m_entries[node];
    // Comes first, so a failing mark hides a stored value and also applies to an attribute the
    // node lacks.
    if (found.failing.contains(attribute)) {
        result.kind = Read::Kind::Failed;
        return result;
    }
    // Element lists take precedence over the parent link and over plain values of the same name.
    if (auto list = found.elements.find(attribute); list != found.elements.end()) {
        result.kind = Read::Kind::Nodes;
        result.nodes = list->second;
        if (attribute == "AXChildren")
            keep = found.keepChild;
        return result;
    }
    if (attribute == "AXParent") {
        if (found.parent) {
            result.kind = Read::Kind::Nodes;
            result.nodes = {*found.parent};
        }
        return result;
    }
    // Attributes is ordered by plain std::string comparison, so the lookup needs a string; the
    // other two containers use std::less<> and accept the view.
    auto value = found.attributes.find(std::string(attribute));
    if (value != found.attributes.end()) {
        result.kind = Read::Kind::Value;
        result.value = value->second;
    }
    return result;
}

bool AccessibilityTree::perform(Node node, std::string_view action)
{
    Reaction reaction;
    {
        std::lock_guard lock(m_mutex);
        if (node >= m_entries.size())
            return false;
        Entry& target = m_entries[node];
        // Recorded before the action is examined, so unsupported ones show up in actions() as
        // well.
        m_actions.push_back({target.name, std::string(action)});
        if (action != kPressAction)
            return false;
        ++target.presses;
        // Copied so that it can run after unlocking, and so that it may replace itself through
        // setPressReaction while running. target must not be used past this block.
        reaction = target.onPress;
    }
    if (reaction)
        reaction(*this);
    return true;
}

} // namespace platform::system
