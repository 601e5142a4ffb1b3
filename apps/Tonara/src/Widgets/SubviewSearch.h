// firstSubviewOfKind: the first view of a kind below a view, depth first: how a composed widget, its tests and its
// tools find its parts again instead of holding them.
#pragma once

#include <memory>

#include "platform/AppKit/View.h"

template<typename Wanted>
std::shared_ptr<Wanted> firstSubviewOfKind(const platform::appkit::View& view)
{
    for (const auto& subview : view.subviews()) {
        if (auto wanted = std::dynamic_pointer_cast<Wanted>(subview))
            return wanted;
        if (auto below = firstSubviewOfKind<Wanted>(*subview))
            return below;
    }
    return nullptr;
}
