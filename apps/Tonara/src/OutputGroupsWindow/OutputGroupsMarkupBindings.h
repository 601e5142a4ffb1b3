// OutputGroupsMarkupBindings: the Output Groups window's computed texts as markup bindings, and the models a pressed
// view of the window belongs to.
#pragma once

// A binding reads its text from the model the bound view shows; a model of
// another class reads as the empty text. Main thread.
//
//     label = label.toolTip(boundText<TNQXOutputGroupDeviceModel>(memberMuteToolTip));

#include <memory>
#include <string>

#include "QXComputedBinding.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupText.h"
#include "QXModelBase.h"
#include "platform/AppKit/View.h"

template<typename Model>
QXMarkupText boundText(std::string (*text)(const Model&))
{
    return QXMarkupText::bound(std::make_shared<QXComputedBinding<QXModelBase, std::string>>("QXComputedBinding",
        [text](QXModelBase& source) {
            auto* model = dynamic_cast<Model*>(&source);
            return model ? text(*model) : std::string();
        }));
}

// The nearest model of the class for `view`, as an action run for it finds it.
template<typename Model>
std::shared_ptr<Model> enclosingModelOf(const std::shared_ptr<platform::appkit::View>& view)
{
    QXEnvironmentRuntime::pushView(view);
    std::shared_ptr<Model> model = enclosingModelOfType<Model>();
    QXEnvironmentRuntime::popView();
    return model;
}
