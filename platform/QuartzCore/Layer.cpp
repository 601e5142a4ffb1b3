// platform::quartz::Layer: the tree, animated changes and rendering.
#include "platform/QuartzCore/Layer.h"

#include <algorithm>
#include <cmath>

#include "platform/Foundation/Check.h"

namespace platform::quartz {

std::shared_ptr<Layer> Layer::create()
{
    return std::make_shared<Layer>(PassKey{});
}

void Layer::change(AnimatedValue& property, const std::string& key, double value)
{
    auto animation = Transaction::currentAnimation();
    if (auto delegate = m_delegate.lock(); animation && delegate && !delegate->runsActionForKey(*this, key))
        animation.reset();
    if (animation) {
        property.animate(value, *animation);
        Transaction::noteAnimation(*animation);
    } else {
        property.set(value);
    }
}

void Layer::setOpacity(double opacity)
{
    change(m_opacity, "opacity", std::clamp(opacity, 0.0, 1.0));
}

void Layer::setScale(double scale)
{
    change(m_scale, "transform.scale", scale);
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer)
{
    platform::check(layer.get() != this, "a layer cannot be its own sublayer");
    layer->removeFromSuperlayer();
    layer->m_superlayer = weak_from_this();
    m_sublayers.push_back(layer);
}

void Layer::removeFromSuperlayer()
{
    auto superlayer = m_superlayer.lock();
    if (!superlayer)
        return;
    auto& siblings = superlayer->m_sublayers;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& layer) { return layer.get() == this; }),
        siblings.end());
    m_superlayer.reset();
}

void Layer::setContentsScale(CGFloat scale)
{
    if (std::isfinite(scale) && scale > 0)
        m_contentsScale = scale;
}

std::optional<foundation::Value> Layer::valueForKey(const std::string& key) const
{
    auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

void Layer::setValueForKey(const std::string& key, std::optional<foundation::Value> value)
{
    if (value)
        m_values.insert_or_assign(key, std::move(*value));
    else
        m_values.erase(key);
}

namespace {

// Where contents of `size` points go in `bounds` under `gravity`.
CGRect placeContents(CGSize size, CGRect bounds, ContentsGravity gravity)
{
    if (gravity == ContentsGravity::Resize || size.width <= 0 || size.height <= 0)
        return bounds;
    double scale = 1;
    if (gravity != ContentsGravity::Center) {
        const double across = bounds.size.width / size.width, down = bounds.size.height / size.height;
        scale = gravity == ContentsGravity::ResizeAspect ? std::min(across, down) : std::max(across, down);
    }
    const CGFloat width = size.width * scale, height = size.height * scale;
    return CGRectMake(bounds.origin.x + (bounds.size.width - width) / 2, bounds.origin.y + (bounds.size.height - height) / 2,
        width, height);
}

} // namespace

void Layer::drawOwnContents(graphics::DrawingContext& context) const
{
    if (m_contents) {
        const CGSize size{m_contents->width() / m_contentsScale, m_contents->height() / m_contentsScale};
        context.drawImage(*m_contents, placeContents(size, bounds(), m_contentsGravity));
    }
    if (m_contentDrawer) {
        context.save();
        m_contentDrawer(context, bounds());
        context.restore();
    }
}

void Layer::render(graphics::DrawingContext& context) const
{
    if (m_hidden)
        return;
    context.save();
    context.translate(m_frame.origin.x, m_frame.origin.y);
    const double scale = presentationScale();
    if (scale != 1) {
        const CGFloat anchorX = m_anchorPoint.x * m_frame.size.width, anchorY = m_anchorPoint.y * m_frame.size.height;
        context.translate(anchorX, anchorY);
        context.scale(scale, scale);
        context.translate(-anchorX, -anchorY);
    }
    context.setAlpha(presentationOpacity());
    if (m_backgroundColor) {
        context.setFillColor(*m_backgroundColor);
        context.beginPath();
        context.addRoundedRect(bounds(), m_cornerRadius);
        context.fillPath();
    }
    if (m_masksToBounds) {
        context.beginPath();
        context.addRoundedRect(bounds(), m_cornerRadius);
        context.clipToPath();
    }
    drawOwnContents(context);
    std::vector<const Layer*> ordered;
    for (const auto& sublayer : m_sublayers)
        ordered.push_back(sublayer.get());
    std::stable_sort(ordered.begin(), ordered.end(), [](const Layer* a, const Layer* b) { return a->m_zPosition < b->m_zPosition; });
    for (const Layer* sublayer : ordered)
        sublayer->render(context);
    context.restore();
}

} // namespace platform::quartz
