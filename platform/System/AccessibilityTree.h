// platform::system::AccessibilityTree: an accessibility tree built at run time, for this process's own windows or a scripted process.
#pragma once

// A scene's trees are fixed when the scene is read; the elements of windows a
// process makes for itself, and of processes whose elements change when
// pressed, live here instead. A tree installed for a pid answers that pid's
// application element (AXUIElementCreateApplication) ahead of the scene.
//
// Node 0 is the application element ("AXRole" "AXApplication"). A node's
// "AXChildren" are the nodes appended to it, in order (other attributes that
// hold elements, "AXRows" say, are set whole); the graph is whatever
// the builder makes of it, so a node may be its own descendant, as another
// process's elements may claim. A node's "AXParent" is the node it was first
// appended to unless set otherwise (or cleared). Any other attribute is a
// plain value, which may be of any kind ("AXChildren" set as a plain value
// reads as that value, not as elements). Reads take no time on the clock.
//
// Every action performed on a node is recorded; "AXPress" runs the node's
// press reaction, outside the tree's lock, so the reaction may change the
// tree (a checkbox's "AXValue" that flips). Any thread.
//
//     auto tree = std::make_shared<AccessibilityTree>();
//     auto window = tree->addChild(AccessibilityTree::kApplication, "window", {{"AXRole", Value("AXWindow")}});
//     auto box = tree->addChild(window, "box", {{"AXRole", Value("AXCheckBox")}, {"AXValue", Value(0)}});
//     tree->setPressReaction(box, [box](AccessibilityTree& t) { t.setAttribute(box, "AXValue", Value(1)); });
//     AccessibilityTree::install(getpid(), tree);

#include "platform/Foundation/Value.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform::system {

class AccessibilityTree {
public:
    using Node = size_t;
    using Attributes = std::map<std::string, foundation::Value>;
    using Reaction = std::function<void(AccessibilityTree&)>;
    static constexpr Node kApplication = 0;
    static constexpr std::string_view kPressAction = "AXPress";

    AccessibilityTree();

    // The tree `pid` answers with from now on; none goes back to the scene's.
    static void install(pid_t pid, std::shared_ptr<AccessibilityTree> tree);
    static void uninstall(pid_t pid);
    static std::shared_ptr<AccessibilityTree> installed(pid_t pid);

    // A node on its own, named for the call record; and one appended to `parent`.
    Node add(std::string name, Attributes attributes = {});
    Node addChild(Node parent, std::string name, Attributes attributes = {});
    // `child` becomes the last of `parent`'s children, also when it is there already.
    void appendChild(Node parent, Node child);
    // Every place of `child` among `parent`'s children goes.
    void removeChild(Node parent, Node child);
    // The attribute holds these elements ("AXChildren" included: parents stay as they are).
    void setElements(Node node, const std::string& attribute, std::vector<Node> elements);
    void setAttribute(Node node, const std::string& attribute, foundation::Value value);
    // The plain value or the elements.
    void removeAttribute(Node node, const std::string& attribute);
    // None: the node's "AXParent" reads as absent.
    void setParent(Node node, std::optional<Node> parent);
    // Reads of `attribute` on the node fail (kAXErrorCannotComplete) while set.
    void setFailing(Node node, const std::string& attribute, bool failing = true);
    void setPressReaction(Node node, Reaction reaction);
    // The node's "AXChildren" read as those of its children `keep` answers
    // true for, asked on the reading thread without the tree's lock held (so
    // an answer may depend on the thread asking); none: all of them.
    void setChildrenFilter(Node node, std::function<bool(Node child)> keep);

    std::string name(Node node) const;
    std::optional<foundation::Value> attribute(Node node, const std::string& attribute) const;

    struct Action {
        std::string node;     // the node's name
        std::string action;
        bool operator==(const Action&) const = default;
    };
    // Every action performed, oldest first.
    std::vector<Action> actions() const;
    // How often "AXPress" was performed on the node.
    size_t pressCount(Node node) const;

    // For the element layer: what reading `attribute` of `node` gives.
    struct Read {
        enum class Kind { Absent, Failed, Value, Nodes } kind = Kind::Absent;
        foundation::Value value;
        std::vector<Node> nodes;   // Nodes: the children, or the one parent
    };
    Read read(Node node, std::string_view attribute) const;
    // Records the action and runs the press reaction; false for an unknown
    // node or an action the node does not offer (only "AXPress" is offered).
    bool perform(Node node, std::string_view action);
    bool contains(Node node) const;

private:
    struct Entry {
        std::string name;
        Attributes attributes;
        std::map<std::string, std::vector<Node>, std::less<>> elements;   // "AXChildren" among them
        std::optional<Node> parent;
        bool parentCleared = false;
        std::set<std::string, std::less<>> failing;
        Reaction onPress;
        std::function<bool(Node)> keepChild;
        size_t presses = 0;
    };
    Read readLocked(Node node, std::string_view attribute, std::function<bool(Node)>& keep) const;
    Entry& entry(Node node);                 // checked
    const Entry& entry(Node node) const;     // checked

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;            // Guarded by m_mutex.
    std::vector<Action> m_actions;           // Guarded by m_mutex.
};

} // namespace platform::system
