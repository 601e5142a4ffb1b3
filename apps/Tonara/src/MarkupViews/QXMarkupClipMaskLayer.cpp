// QXMarkupClipMaskLayer: the mask's delegate, its held contents and its drawing by the owner's clip painter.
#include "QXMarkupClipMaskLayer.h"

#include "platform/CoreGraphics/GraphicsContext.h"

#include "QXElement.h"
#include "QXMarkupClipShapeView.h"
#include "QXPainter.h"

using platform::quartz::Layer;

// The layer asks it before any change animates, and when it displays.
class QXMarkupClipMaskLayer::Delegate final : public platform::quartz::LayerDelegate {
public:
    bool runsActionForKey(const Layer&, const std::string&) const override { return false; }
    bool displayLayer(Layer& layer) override { return static_cast<QXMarkupClipMaskLayer&>(layer).displayHeldContents(); }
    void drawLayer(Layer& layer, platform::graphics::DrawingContext& context) override
    {
        static_cast<QXMarkupClipMaskLayer&>(layer).drawMask(context);
    }
};

std::shared_ptr<QXMarkupClipMaskLayer> QXMarkupClipMaskLayer::create()
{
    return std::make_shared<QXMarkupClipMaskLayer>(PassKey{});
}

QXMarkupClipMaskLayer::QXMarkupClipMaskLayer(PassKey key)
    : Layer(key), m_delegate(std::make_shared<Delegate>())
{
    setDelegate(m_delegate);
}

QXMarkupClipMaskLayer::QXMarkupClipMaskLayer(const QXMarkupClipMaskLayer& other)
    : Layer(other), m_delegate(std::make_shared<Delegate>())
{
    // A copy draws for no view and holds nothing of the original's.
    setDelegate(m_delegate);
}

std::shared_ptr<Layer> QXMarkupClipMaskLayer::makeEmptyCopy() const
{
    return std::shared_ptr<QXMarkupClipMaskLayer>(new QXMarkupClipMaskLayer(*this));
}

bool QXMarkupClipMaskLayer::displayHeldContents()
{
    if (!m_heldContents)
        return false;
    setContents(m_heldContents);
    return true;
}

void QXMarkupClipMaskLayer::drawMask(platform::graphics::DrawingContext& context)
{
    auto owner = m_owner.lock();
    if (!owner)
        return;
    auto* helper = vlHelperMaybe(*owner);
    if (!helper)
        return;
    const auto& painters = helper->cachedPainters();
    auto clip = painters.find("qxClipPainter");
    if (clip == painters.end() || !clip->second)
        return;
    const CGSize size = owner->bounds().size;
    if (!(size.width > 0) || !(size.height > 0))
        return;
    const CGRect area = CGRectMake(0, 0, size.width, size.height);
    context.save();
    context.setBlendMode(platform::graphics::CompositeOperation::Clear);
    context.beginPath();
    context.addRect(area);
    context.fillPath();
    context.restore();
    context.save();
    // The layer's context runs from the top left, y downwards, as the owner draws.
    {
        platform::graphics::GraphicsContext::Scope current(platform::graphics::GraphicsContext::borrowing(&context));
        clip->second->drawInRect(area, std::nullopt);
    }
    context.restore();
}
