// enclosingModelOfType: the nearest model of a class for the code running now, from the build-time environments,
// the view it runs for, that view's inherited environment, the models of its views, and its window.
#pragma once

// Main thread. Markup closures and actions find the model they belong to
// without holding it. In order: each environment of the markup being built,
// newest first; then, for the view on top of the thread's view stack, its
// inherited environment, the models bound to it and to each view above it
// (each followed by the models above it), its window, and the window its
// markup is shown in. An environment yields the entry filed under the class
// itself, else any object of the class, else the model of a face that
// presents one. Any subclass counts. None when nothing matches; what a
// caller does then is its own business.
//
//     if (auto source = enclosingModelOfType<TNModelSource>())
//         source->setMuted(true);

#include <memory>
#include <typeindex>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"

#include "QXElement.h"
#include "QXEnvironmentRuntime.h"
#include "QXModelBase.h"
#include "QXModelFace.h"
#include "QXMarkupEnvironmentValues.h"
#include "QXView.h"

// The dictionary search: none when the environment holds nothing of the class.
template<typename Model>
std::shared_ptr<Model> QXEnvironmentModelOfType(const QXMarkupEnvironment& environment)
{
    if (auto own = environment.find(std::type_index(typeid(Model))); own != environment.end())
        if (auto model = std::dynamic_pointer_cast<Model>(own->second))
            return model;
    for (const auto& [identifier, object] : environment)
        if (auto model = std::dynamic_pointer_cast<Model>(object))
            return model;
    for (const auto& [identifier, object] : environment)
        if (auto face = std::dynamic_pointer_cast<QXModelFace>(object))
            if (auto model = std::dynamic_pointer_cast<Model>(face->model()))
                return model;
    return nullptr;
}

template<typename Model>
std::shared_ptr<Model> enclosingModelOfType()
{
    const auto& building = QXEnvironmentRuntime::environmentStack();
    for (auto it = building.rbegin(); it != building.rend(); ++it)
        if (auto model = QXEnvironmentModelOfType<Model>(*it))
            return model;
    auto view = QXEnvironmentRuntime::currentView();
    if (!view)
        return nullptr;
    if (auto model = QXEnvironmentModelOfType<Model>(QXInheritedEnvironmentValues(*view)))
        return model;
    for (auto current = view; current; current = current->superview()) {
        auto* helper = vlHelperMaybe(*current);
        if (!helper)
            continue;
        for (auto model = helper->model(); model; model = model->superModel())
            if (auto found = std::dynamic_pointer_cast<Model>(model))
                return found;
    }
    if (auto window = std::dynamic_pointer_cast<Model>(view->window()))
        return window;
    if (auto* markup = dynamic_cast<QXView*>(view.get()))
        if (auto window = std::dynamic_pointer_cast<Model>(markup->vlWindow()))
            return window;
    return nullptr;
}
