// platform::appkit::ViewLayerDelegate: a view's layers recognised by their delegate.
#include "platform/AppKit/ViewLayerDelegate.h"

#include "platform/AppKit/View.h"

namespace platform::appkit {

std::shared_ptr<View> ViewLayerDelegate::viewOf(const quartz::Layer& layer)
{
    auto delegate = std::dynamic_pointer_cast<ViewLayerDelegate>(layer.delegate());
    return delegate ? delegate->view() : nullptr;
}

bool ViewLayerDelegate::runsActionForKey(const quartz::Layer&, const std::string&) const
{
    // A view's layer animates only what is changed inside an animated transaction, as any layer does.
    return true;
}

bool ViewLayerDelegate::displayLayer(quartz::Layer& layer)
{
    auto owner = view();
    if (!owner || owner->layer().get() != &layer)
        return false;
    owner->displayLayer();
    return true;
}

} // namespace platform::appkit
