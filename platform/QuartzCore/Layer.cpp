// platform::quartz::Layer and Transaction: the tree, animated changes, rendering, and the transaction stack.
#include "platform/QuartzCore/Layer.h"

#include <algorithm>

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"

namespace platform::quartz {
namespace {

struct OpenTransaction {
    std::optional<Animation> animation;
    std::function<void()> completion;
    dispatch::Duration longest{0};
};

// Main queue only, like the layers themselves.
std::vector<OpenTransaction>& transactions()
{
    static auto* stack = new std::vector<OpenTransaction>;   // Never destroyed: a late commit may run at exit.
    return *stack;
}

} // namespace

std::shared_ptr<Layer> Layer::create()
{
    return std::make_shared<Layer>(PassKey{});
}

void Layer::change(AnimatedValue& property, double value)
{
    if (auto animation = Transaction::currentAnimation()) {
        property.animate(value, *animation);
        Transaction::noteAnimation(*animation);
    } else {
        property.set(value);
    }
}

void Layer::setOpacity(double opacity)
{
    change(m_opacity, std::clamp(opacity, 0.0, 1.0));
}

void Layer::setScale(double scale)
{
    change(m_scale, scale);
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
    if (m_contentDrawer) {
        context.save();
        m_contentDrawer(context, bounds());
        context.restore();
    }
    for (const auto& sublayer : m_sublayers)
        sublayer->render(context);
    context.restore();
}

void Transaction::begin(std::optional<Animation> animation, std::function<void()> completion)
{
    if (!animation && !transactions().empty())
        animation = transactions().back().animation;
    transactions().push_back({animation, std::move(completion), dispatch::Duration(0)});
}

void Transaction::commit()
{
    platform::check(!transactions().empty(), "Transaction::commit() without begin()");
    OpenTransaction finished = std::move(transactions().back());
    transactions().pop_back();
    // An outer transaction's completion waits for what the inner one started too.
    if (!transactions().empty())
        transactions().back().longest = std::max(transactions().back().longest, finished.longest);
    if (!finished.completion)
        return;
    if (finished.longest > dispatch::Duration(0))
        dispatch::Queue::main()->after(finished.longest, std::move(finished.completion));
    else
        dispatch::Queue::main()->async(std::move(finished.completion));
}

std::optional<Animation> Transaction::currentAnimation()
{
    return transactions().empty() ? std::nullopt : transactions().back().animation;
}

void Transaction::noteAnimation(const Animation& animation)
{
    if (!transactions().empty())
        transactions().back().longest = std::max(transactions().back().longest, animation.logicallyCompleteAfter());
}

} // namespace platform::quartz
