// QXEnvironment: the views being built or updated on this thread, innermost last.
#pragma once

// Markup code that runs while a view is made or updated finds that view
// here without being handed it. Each thread has its own stack; a ViewScope
// pushes for its lifetime, so the stack unwinds with the code that built it.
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

    class ViewScope {
    public:
        explicit ViewScope(std::shared_ptr<platform::appkit::View> view);
        ~ViewScope();
        ViewScope(const ViewScope&) = delete;
        ViewScope& operator=(const ViewScope&) = delete;
    };
};
