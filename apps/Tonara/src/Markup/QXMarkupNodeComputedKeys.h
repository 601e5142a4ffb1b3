// QXMarkupNode::showOnKey over a computed truth value of the view's model.
#pragma once

// The binding is made at once (main thread, as markup is built); the
// show-on-key behaviour of the view runtime, installed here once, shows the
// view while the closure answers true and hides it otherwise.
//
//     node = node.showOnKey<TNQXPresetManagerModel>([](TNQXPresetManagerModel& m) { return m.group()->presets().empty(); });

#include <functional>
#include <memory>

#include "QXComputedBinding.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupNode.h"

template<typename Model>
QXMarkupNode QXMarkupNode::showOnKey(std::function<bool(Model&)> shown) const
{
    auto binding = std::make_shared<QXComputedBinding<Model, bool>>("QXComputedBinding", std::move(shown));
    installMarkupModifierRuntime();
    return attribute("qxShowOnKey", platform::foundation::Value(std::shared_ptr<QXMarkupBindingBox>(binding)));
}
