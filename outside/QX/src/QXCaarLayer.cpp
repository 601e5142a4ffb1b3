// QXCaarLayer: the asset's tree installed on display, the driver's frames while the helper animates.
#include "QXCaarLayer.h"

#include "QXAnimationDriver.h"
#include "QXCaarPainter.h"
#include "QXElement.h"
#include "QXView.h"

using platform::quartz::Layer;

// Sends the layer its frames for as long as the helper animates.
class QXCaarLayer::Frames final : public QXAnimationTarget {
public:
    // The layer owns this target through m_frames, so the reference back is weak; a shared one
    // would form a cycle and neither would be freed.
    explicit Frames(std::weak_ptr<QXCaarLayer> layer) : m_layer(std::move(layer)) { }

    bool animateFrame(double frameTime, bool) override
    {
        // Locked for the whole frame, so the layer cannot be destroyed while vlAnimate() runs. A
        // layer that is gone ends the frames.
        auto layer = m_layer.lock();
        if (!layer)
            return true;
        layer->vlAnimate(frameTime);
        // Looked up after vlAnimate(), so a host or flag changed during the frame counts at once.
        // True ends the frames, and it comes from the helper alone: the result of vlAnimate() does
        // not stop them.
        QXElement* helper = layer->helper();
        return !helper || !helper->animating();
    }

private:
    std::weak_ptr<QXCaarLayer> m_layer;
};

QXCaarLayer::QXCaarLayer(PassKey key) : Layer(key) { }

std::shared_ptr<QXCaarLayer> QXCaarLayer::create()
{
    auto layer = std::make_shared<QXCaarLayer>(PassKey{});
    adopt(layer, "QXCaarLayer");
    return layer;
}

void QXCaarLayer::adopt(const std::shared_ptr<QXCaarLayer>& layer, const std::string& className)
{
    auto runtimeClass = std::make_shared<platform::quartz::LayerRuntimeClass>();
    runtimeClass->name = className;
    runtimeClass->display = [](Layer& self, const std::function<void()>& super) {
        // Goes through the hook slot instead of calling display() directly, so a replacement
        // placed in the slot is reached too. The slot's default makes a virtual call and so lands
        // in a subclass's override.
        if (auto* caar = dynamic_cast<QXCaarLayer*>(&self))
            displaySlot()(*caar, super);
        else
            super();
    };
    layer->setRuntimeClass(std::move(runtimeClass));
}

platform::runtime::HookSlot<void(QXCaarLayer&, const std::function<void()>&)>& QXCaarLayer::displaySlot()
{
    // Allocated once and not freed, so the reference stays valid even for a layer displayed during
    // static destruction.
    static auto* slot = new platform::runtime::HookSlot<void(QXCaarLayer&, const std::function<void()>&)>(
        "display", [](QXCaarLayer& layer, const std::function<void()>& super) { layer.display(super); });
    return *slot;
}

void QXCaarLayer::setHostView(const std::shared_ptr<QXView>& view)
{
    m_hostView = view;
    if (view)
        view->vlHelper().setPainterList({"qxBackPainter", "qxForePainter", "qxExtraPainter", "qxCaarPainter"});
}

QXElement* QXCaarLayer::helper() const
{
    // The lock ends on return, so the raw pointer keeps nothing alive; use it at once and do not
    // store it.
    auto view = m_hostView.lock();
    return view ? vlHelperMaybe(*view) : nullptr;
}

std::shared_ptr<QXCaarPainter> QXCaarLayer::caarPainter() const
{
    QXElement* element = helper();
    if (!element)
        return nullptr;
    const auto& painters = element->cachedPainters();
    auto found = painters.find("qxCaarPainter");
    // A painter of another class under this name gives null through the cast, just as a missing
    // one does.
    return found == painters.end() ? nullptr : std::dynamic_pointer_cast<QXCaarPainter>(found->second);
}

void QXCaarLayer::setHelperAnimating(bool animating)
{
    QXElement* element = helper();
    if (!element)
        return;
    // Set before the driver is started, because a frame that finds the flag off ends the frames.
    // Turning it off removes nothing from the driver here; the next frame reads the flag and
    // finishes.
    element->setAnimating(animating);
    if (!animating)
        return;
    // Made once and reused, so repeated calls hand the driver the same object. shared_from_this()
    // needs a layer owned by a shared pointer, as create() makes it.
    if (!m_frames)
        m_frames = std::make_shared<Frames>(std::static_pointer_cast<QXCaarLayer>(shared_from_this()));
    QXAnimationDriver::driver()->startAnimatingObject(m_frames);
}

void QXCaarLayer::display(const std::function<void()>& super)
{
    auto painter = caarPainter();
    std::shared_ptr<const QXCaarAsset> asset = painter ? painter->caarAsset : nullptr;
    // The second test rebuilds the tree when the asset is unchanged but its sublayers were taken
    // away.
    if (asset != m_installedAsset || (asset && sublayers().empty())) {
        // Clears every sublayer, whoever added it. The front is read afresh on each pass because
        // removal changes the list.
        while (!sublayers().empty()) {
            // Held here: leaving the list may drop its last reference.
            const std::shared_ptr<Layer> old = sublayers().front();
            old->removeFromSuperlayer();
        }
        m_installedAsset = asset;
        if (asset) {
            auto tree = asset->makeLayerTree();
            // Set before layoutSublayers(), which reads the mask to choose between filling and
            // centring; 2 | 16 stores 18.
            setAutoresizingMask(*tree, kLayerWidthSizable | kLayerHeightSizable);
            addSublayer(tree);
            layoutSublayers();
        }
    }
    super();
}

void QXCaarLayer::applyPainter()
{
    // Forgetting the asset makes the comparison in display() fail for the same asset, which forces
    // the rebuild.
    m_installedAsset = nullptr;
    setNeedsDisplay();
}

bool QXCaarLayer::vlAnimate(double)
{
    return true;
}

void QXCaarLayer::layoutSublayers()
{
    const CGRect bounds = this->bounds();
    for (const auto& sublayer : sublayers()) {
        if (autoresizingMask(*sublayer) != 0) {
            sublayer->setFrame(bounds);
            continue;
        }
        const CGSize size = sublayer->bounds().size;
        // In bounds of 100 by 60, a sublayer of 40 by 20 gets its origin at (30, 20). A sublayer
        // larger than the bounds gets a negative origin and overhangs equally on both sides.
        sublayer->setFrame(CGRectMake((bounds.size.width - size.width) / 2, (bounds.size.height - size.height) / 2, size.width, size.height));
    }
}

int64_t QXCaarLayer::autoresizingMask(const Layer& layer)
{
    auto mask = layer.valueForKey("autoresizingMask");
    return mask ? mask->integerValue().value_or(0) : 0;
}

void QXCaarLayer::setAutoresizingMask(Layer& layer, int64_t mask)
{
    layer.setValueForKey("autoresizingMask", platform::foundation::Value(mask));
}
