// platform::appkit::WindowAccessibility: the window list of this process's accessibility tree, filtered by the asking thread.
#include "platform/AppKit/WindowAccessibility.h"

#include "platform/AppKit/MainThreadChecker.h"
#include "platform/AppKit/Window.h"

#include <algorithm>
#include <unistd.h>

namespace platform::appkit {

using foundation::Value;
using system::AccessibilityTree;

WindowAccessibility& WindowAccessibility::shared()
{
    // Initialisation of a local static is synchronised, so first calls racing on several threads
    // still build one registry and install one tree.
    static auto* accessibility = new WindowAccessibility();   // Never destroyed: readers may run at exit.
    return *accessibility;
}

WindowAccessibility::WindowAccessibility() : m_tree(std::make_shared<AccessibilityTree>())
{
    // Runs on the reading thread and calls the window with m_mutex held. The mutex isn't
    // recursive, so accessibilityIsIgnored() must not call back into this registry.
    m_tree->setChildrenFilter(AccessibilityTree::kApplication, [this](Node child) {
        std::lock_guard lock(m_mutex);
        auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.element == child; });
        // A node put there by someone else is theirs to show.
        return entry == m_entries.end() || !entry->window->accessibilityIsIgnored();
    });
    // Installed only once the filter is set, so no reader finds the tree unfiltered.
    AccessibilityTree::install(::getpid(), m_tree);
}

// The caller holds m_mutex. The pointer is into m_entries, so adding or erasing an entry may leave
// it dangling.
WindowAccessibility::Entry* WindowAccessibility::find(const Window& window)
{
    auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.window == &window; });
    return entry == m_entries.end() ? nullptr : &*entry;
}

const WindowAccessibility::Entry* WindowAccessibility::find(const Window& window) const
{
    auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.window == &window; });
    return entry == m_entries.end() ? nullptr : &*entry;
}

WindowAccessibility::Node WindowAccessibility::expose(const Window& window)
{
    requireMainThread("NSWindow accessibility");
    // A test may have put a tree of its own in place meanwhile.
    if (AccessibilityTree::installed(::getpid()) != m_tree)
        AccessibilityTree::install(::getpid(), m_tree);
    std::lock_guard lock(m_mutex);
    // A repeated call returns the same element and leaves its title as it was; titleChanged()
    // updates that.
    if (auto* entry = find(window))
        return entry->element;
    // Window number 7 gives nodes named "window 7" and "window 7 title".
    const std::string name = "window " + std::to_string(window.windowNumber());
    Node element = m_tree->add(name, {{"AXRole", Value("AXWindow")}, {"AXTitle", Value(window.title())}});
    Node title = m_tree->addChild(element, name + " title", {{"AXRole", Value("AXStaticText")}, {"AXValue", Value(window.title())}});
    // The lock covers both this and the append below. Were the element listed without an entry,
    // the filter would take it for someone else's node and show it even for an ignored window.
    m_entries.push_back({&window, element, title, std::nullopt});
    m_tree->appendChild(AccessibilityTree::kApplication, element);
    return element;
}

void WindowAccessibility::conceal(const Window& window)
{
    std::lock_guard lock(m_mutex);
    auto* entry = find(window);
    if (!entry)
        return;
    // Comes before the erase, which invalidates `entry`. Exposing the window again makes new nodes
    // with no content, so setContent() has to be called again.
    m_tree->removeChild(AccessibilityTree::kApplication, entry->element);
    std::erase_if(m_entries, [&](const Entry& e) { return e.window == &window; });
}

bool WindowAccessibility::isExposed(const Window& window) const
{
    std::lock_guard lock(m_mutex);
    return find(window) != nullptr;
}

void WindowAccessibility::titleChanged(const Window& window)
{
    std::lock_guard lock(m_mutex);
    if (auto* entry = find(window)) {
        m_tree->setAttribute(entry->element, "AXTitle", Value(window.title()));
        m_tree->setAttribute(entry->title, "AXValue", Value(window.title()));
    }
}

void WindowAccessibility::setContent(const Window& window, std::optional<Node> content)
{
    std::lock_guard lock(m_mutex);
    auto* entry = find(window);
    // Also returns when no content replaces no content.
    if (!entry || entry->content == content)
        return;
    // The list replaces the element's children whole, so the title node has to be in it again, and
    // first.
    std::vector<Node> children {entry->title};
    if (content)
        children.push_back(*content);
    m_tree->setElements(entry->element, "AXChildren", children);
    if (content)
        m_tree->setParent(*content, entry->element);
    // Kept for the comparison above, which skips the tree update when the same node is set again.
    entry->content = content;
}

} // namespace platform::appkit
