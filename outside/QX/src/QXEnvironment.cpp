// QXEnvironment: the per-thread stack.
#include "QXEnvironment.h"

#include "platform/AppKit/View.h"

namespace {

// Every function here works on the calling thread's one vector through this accessor, so views
// pushed on one thread are never seen on another.
std::vector<std::shared_ptr<platform::appkit::View>>& threadStack()
{
    thread_local std::vector<std::shared_ptr<platform::appkit::View>> views;
    return views;
}

} // namespace

std::shared_ptr<platform::appkit::View> QXEnvironment::view()
{
    auto& views = threadStack();
    // back() on an empty vector is undefined, hence the test.
    return views.empty() ? nullptr : views.back();
}

size_t QXEnvironment::depth()
{
    return threadStack().size();
}

QXEnvironment::ViewScope::ViewScope(std::shared_ptr<platform::appkit::View> view)
{
    threadStack().push_back(std::move(view));
}

QXEnvironment::ViewScope::~ViewScope()
{
    // Removes whatever is on top, so pushes and pops made within the scope must balance.
    pop();
}

QXEnvironment::Stack QXEnvironment::stack()
{
    // Returned by value: later pushes leave the caller's copy unchanged.
    return threadStack();
}

void QXEnvironment::setStack(Stack views)
{
    threadStack() = std::move(views);
}

void QXEnvironment::push(std::shared_ptr<platform::appkit::View> view)
{
    threadStack().push_back(std::move(view));
}

void QXEnvironment::pop()
{
    auto& views = threadStack();
    if (!views.empty())
        views.pop_back();
}
