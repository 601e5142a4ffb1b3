// platform::appkit::WindowAccessibility: this process's own windows as accessibility elements, for readers on any thread.
#pragma once

// The application element of this process (AXUIElementCreateApplication of
// its own pid) lists the windows exposed here as "AXWindow" elements, in the
// order they were exposed. A window's element carries its title as "AXTitle"
// and has a first child whose "AXValue" is the title; the window's content
// hangs below that, as the content puts it. Whether a window is listed is
// asked of the window itself (accessibilityIsIgnored()) on the reading
// thread, each time the application's children are read, so a window may
// hide from one thread and show to another. A window must be concealed
// before it goes: the registry holds it by address, and asks it only while
// exposed (under the registry's lock, so conceal() waits for a read in
// progress). Expose, retitle and conceal on the main thread; reads from any.
//
//     auto& accessibility = WindowAccessibility::shared();
//     auto node = accessibility.expose(*window);
//     accessibility.setContent(*window, tableNode);

#include "platform/System/AccessibilityTree.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::appkit {

class Window;

class WindowAccessibility {
public:
    using Node = system::AccessibilityTree::Node;

    // Installs the process's tree on first use and keeps it for the process.
    static WindowAccessibility& shared();
    // The tree the windows' elements live in; content builds its nodes here.
    const std::shared_ptr<system::AccessibilityTree>& tree() const { return m_tree; }

    // The window's element, made on the first call and listed from then on.
    Node expose(const Window& window);
    // Takes the window out of the list; nothing for one never exposed.
    void conceal(const Window& window);
    bool isExposed(const Window& window) const;
    // The window's title as it is now, on its element and its title child.
    void titleChanged(const Window& window);
    // `content` becomes the window element's only child after the title's; none: no content.
    void setContent(const Window& window, std::optional<Node> content);

private:
    WindowAccessibility();
    struct Entry {
        const Window* window;
        Node element;
        Node title;
        std::optional<Node> content;
    };
    Entry* find(const Window& window);
    const Entry* find(const Window& window) const;

    const std::shared_ptr<system::AccessibilityTree> m_tree;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;   // Guarded by m_mutex.
};

} // namespace platform::appkit
