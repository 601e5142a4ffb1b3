// QXEnvironment: the views being built or updated on this thread, innermost last.
#pragma once

// Markup code that runs while a view is made or updated finds that view
// here without being handed it. Each thread has its own stack; a ViewScope
// pushes for its lifetime, so the stack unwinds with the code that built it.
// The stack can also be read, written, pushed and popped whole, for code
// that pairs its own pushes and pops; it is one stack either way. It holds
// views only, so nothing of another kind can sit in it.
//
//     QXEnvironment::ViewScope scope(view);
//     QXEnvironment::view();   // view, until scope ends

#include <memory>
#include <vector>

namespace platform::appkit {
class View;
}

class QXEnvironment {
public:
    // The innermost view, or none.
    static std::shared_ptr<platform::appkit::View> view();
    static size_t depth();

    using Stack = std::vector<std::shared_ptr<platform::appkit::View>>;
    // Bottom first.
    static Stack stack();
    static void setStack(Stack views);
    static void push(std::shared_ptr<platform::appkit::View> view);
    // Nothing on an empty stack.
    static void pop();

    class ViewScope {
    public:
        explicit ViewScope(std::shared_ptr<platform::appkit::View> view);
        ~ViewScope();
        ViewScope(const ViewScope&) = delete;
        ViewScope& operator=(const ViewScope&) = delete;
    };
};
