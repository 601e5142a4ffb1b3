// platform::appkit::ViewLayerDelegate: a view's layers recognised by their delegate.
#include "platform/AppKit/ViewLayerDelegate.h"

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

} // namespace platform::appkit
