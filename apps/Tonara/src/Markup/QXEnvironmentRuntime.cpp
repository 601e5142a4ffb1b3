// QXEnvironmentRuntime: both stacks.
#include "QXEnvironmentRuntime.h"

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

namespace {

// Fronts two stacks of different reach: the view calls go straight to QXEnvironment, while markup
// environments sit in one process-wide vector reached through buildStack. That vector has no lock;
// the functions that expose or change it check for the main thread first.
std::vector<QXMarkupEnvironment>& buildStack()
{
    // Allocated once and never deleted, so it stays usable while other statics are destroyed at
    // exit.
    static auto& environments = *new std::vector<QXMarkupEnvironment>;
    return environments;
}

} // namespace

void QXEnvironmentRuntime::pushView(std::shared_ptr<platform::appkit::View> view)
{
    QXEnvironment::push(std::move(view));
}

void QXEnvironmentRuntime::popView()
{
    QXEnvironment::pop();
}

std::shared_ptr<platform::appkit::View> QXEnvironmentRuntime::currentView()
{
    return QXEnvironment::view();
}

QXEnvironmentRuntime::ViewStack QXEnvironmentRuntime::currentViewStack()
{
    return QXEnvironment::stack();
}

void QXEnvironmentRuntime::setCurrentViewStack(ViewStack views)
{
    QXEnvironment::setStack(std::move(views));
}

const std::vector<QXMarkupEnvironment>& QXEnvironmentRuntime::environmentStack()
{
    platform::check(platform::dispatch::isMainThread(), "the markup build stack read off the main thread");
    // This is the live vector, not a copy: a push or pop during iteration can invalidate the
    // caller's iterators.
    return buildStack();
}

void QXEnvironmentRuntime::pushEnvironment(QXMarkupEnvironment environment)
{
    platform::check(platform::dispatch::isMainThread(), "markup built off the main thread");
    buildStack().push_back(std::move(environment));
}

void QXEnvironmentRuntime::popEnvironment()
{
    platform::check(platform::dispatch::isMainThread(), "markup built off the main thread");
    if (!buildStack().empty())
        buildStack().pop_back();
}

QXEnvironmentRuntime::BuildScope::BuildScope(QXMarkupEnvironment environment)
{
    pushEnvironment(std::move(environment));
}

QXEnvironmentRuntime::BuildScope::~BuildScope()
{
    // Removes whatever is newest, not this scope's own entry by identity, so scopes must end in
    // reverse order.
    popEnvironment();
}
