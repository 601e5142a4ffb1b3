// QXEnvironment: the per-thread stack.
#include "QXEnvironment.h"

#include "platform/AppKit/View.h"

namespace {

std::vector<std::shared_ptr<platform::appkit::View>>& stack()
{
    thread_local std::vector<std::shared_ptr<platform::appkit::View>> views;
    return views;
}

} // namespace

std::shared_ptr<platform::appkit::View> QXEnvironment::view()
{
    auto& views = stack();
    return views.empty() ? nullptr : views.back();
}

size_t QXEnvironment::depth()
{
    return stack().size();
}

QXEnvironment::ViewScope::ViewScope(std::shared_ptr<platform::appkit::View> view)
{
    stack().push_back(std::move(view));
}

QXEnvironment::ViewScope::~ViewScope()
{
    stack().pop_back();
}
