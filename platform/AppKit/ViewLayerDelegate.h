// platform::appkit::ViewLayerDelegate: the delegate a view gives the layers it draws into, by which a layer is known to be a view's.
#pragma once

// It holds its view weakly, as a layer holds its delegate weakly and a view
// holds its layer. Code that walks layers tells a view's own layer (or a
// layer the view draws into) from a subview's or a plain sublayer by asking
// viewOf(layer). Main queue only.

#include <memory>

#include "platform/QuartzCore/Layer.h"

namespace platform::appkit {

class View;

class ViewLayerDelegate : public quartz::LayerDelegate {
public:
    explicit ViewLayerDelegate(std::weak_ptr<View> view) : m_view(std::move(view)) { }

    std::shared_ptr<View> view() const { return m_view.lock(); }
    // The view whose delegate `layer` has; none for a layer no view draws.
    static std::shared_ptr<View> viewOf(const quartz::Layer& layer);

    bool runsActionForKey(const quartz::Layer& layer, const std::string& key) const override;
    // The view displays its backing layer (View::displayLayer).
    bool displayLayer(quartz::Layer& layer) override;

private:
    std::weak_ptr<View> m_view;
};

} // namespace platform::appkit
