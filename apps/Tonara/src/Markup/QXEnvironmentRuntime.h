// QXEnvironmentRuntime: the views code runs on behalf of, per thread, and the environments of the markup being built.
#pragma once

// The view stack is the runtime's own per-thread one (QXEnvironment), so
// markup code that finds its view through either sees the same views. Every
// push is paired with a pop on every path (ViewScope, or an action's own
// pairing). The build-time stack holds the environment of each markup view
// whose content is being built, newest last; it is one for the process and
// lives on the main thread.
//
//     QXEnvironmentRuntime::pushView(button);
//     QXEnvironmentRuntime::currentView();   // button
//     QXEnvironmentRuntime::popView();
//
//     QXEnvironmentRuntime::BuildScope building(QXMarkupEnvironmentValues(model).values());

#include <memory>
#include <vector>

#include "QXEnvironment.h"
#include "QXMarkupEnvironmentValues.h"

class QXEnvironmentRuntime {
public:
    using ViewStack = QXEnvironment::Stack;

    // Any thread, each its own stack.
    static void pushView(std::shared_ptr<platform::appkit::View> view);
    // Nothing on an empty stack.
    static void popView();
    static std::shared_ptr<platform::appkit::View> currentView();
    // Bottom first.
    static ViewStack currentViewStack();
    static void setCurrentViewStack(ViewStack views);

    // Main thread. Newest last.
    static const std::vector<QXMarkupEnvironment>& environmentStack();
    static void pushEnvironment(QXMarkupEnvironment environment);
    // Nothing on an empty stack.
    static void popEnvironment();

    // Pushes an environment for its lifetime.
    class BuildScope {
    public:
        explicit BuildScope(QXMarkupEnvironment environment);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;
    };
};
