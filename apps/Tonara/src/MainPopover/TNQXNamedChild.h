// TNQXNamedChild: the child a view with named children (a meter's fill, clip and disabled parts) uses, found
// by a list of candidate names and a view class, or made fresh when the markup gave none.
#pragma once

// For each name in order: the view's markup subview of that name when it is
// of the class, else the view whose layer is the view's sublayer of that
// name, when that view is of the class; the first match wins. With none, a
// plain new instance, outside the view hierarchy, so callers never hold
// nothing. Main thread.
//
//     auto fill = TNQXNamedChild::find<QXDrawView>(*meter, {"fill", "meterFill"});

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/AppKit/ViewLayerDelegate.h"
#include "platform/QuartzCore/Layer.h"

#include "QXView.h"

namespace TNQXNamedChild {

template<typename Child> std::shared_ptr<Child> find(QXView& view, const std::vector<std::string>& names)
{
    static_assert(std::is_base_of_v<QXView, Child>, "named children are markup views");
    for (const std::string& name : names) {
        if (auto child = std::dynamic_pointer_cast<Child>(vlSubviewWithName(view, name)))
            return child;
        if (const auto& layer = view.layer())
            for (const auto& sublayer : layer->sublayers())
                if (sublayer->name() == name)
                    if (auto child = std::dynamic_pointer_cast<Child>(
                            platform::appkit::ViewLayerDelegate::viewOf(*sublayer)))
                        return child;
    }
    return std::make_shared<Child>();
}

} // namespace TNQXNamedChild
