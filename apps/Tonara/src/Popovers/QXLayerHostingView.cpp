// QXLayerHostingView: the root layer made from "qxRootLayer", kept over the view's bounds.
#include "QXLayerHostingView.h"

#include <mutex>

#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/ShapeLayer.h"

#include "QXClasses.h"
#include "QXPopoverChrome.h"

using platform::foundation::Value;

namespace {

std::optional<platform::graphics::Color> graphicsColour(const std::optional<QXColor>& colour)
{
    // A missing colour stays missing and does not turn into a transparent or black one.
    if (!colour)
        return std::nullopt;
    return platform::graphics::Color {colour->red, colour->green, colour->blue, colour->alpha};
}

} // namespace

QXLayerHostingView::QXLayerHostingView()
    : QXView(CGRectZero)
{
    setWantsLayer(true);
}

void QXLayerHostingView::registerInfoClass()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        // Comes before the view's own registration, so the chrome classes are declared by the time
        // markup can create a host.
        QXDeclarePopoverChromeClasses();
        QXRegisterInfoClass("QXLayerHostingView", [] { return std::make_shared<QXLayerHostingView>(); });
    });
}

platform::Result<void> QXLayerHostingView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto taken = QXView::vlSetInfo(info); !taken)
        return taken;
    // A missing key or a value that is not a boolean leaves the flipping as it was.
    if (const Value* flipped = info->objectForKey("qxIsFlipped"); flipped && flipped->boolean())
        setFlipped(*flipped->boolean());
    // Emptied first, so that new info replaces the formats of the old and does not add to them.
    // Entries that are not strings are skipped.
    m_layout.clear();
    if (const Value* layout = info->objectForKey("qxLayout"); layout && layout->array())
        for (const Value& format : *layout->array())
            if (format.string())
                m_layout.push_back(*format.string());

    std::shared_ptr<platform::quartz::Layer> layer;
    if (auto root = info->childInfoForKey("qxRootLayer")) {
        const Value* cls = root->objectForKey("nsClass");
        auto descriptor = cls ? cls->objectAs<platform::runtime::RuntimeClass>() : nullptr;
        // A missing "nsClass", or a value that is not a runtime class, also ends in the plain
        // layer.
        if (descriptor && descriptor->isSubclassOfClassNamed("QXShapeLayer")) {
            auto shape = platform::quartz::ShapeLayer::create();
            auto painter = root->childInfoForKey("qxPainter");
            // Set even when there is no colour: a shape layer fills with opaque black by default,
            // which would cover the content.
            shape->setFillColor(painter ? graphicsColour(painter->colorForKey("qxFillColor")) : std::nullopt);
            shape->setStrokeColor(painter ? graphicsColour(painter->colorForKey("qxFrameColor")) : std::nullopt);
            shape->setLineWidth(painter ? painter->floatForKey("qxStrokeWidth", 0) : 0);
            layer = shape;
        } else {
            layer = platform::quartz::Layer::create();
        }
        layer->setZPosition(root->floatForKey("qxLayerZPosition", 0));
    } else {
        // Without a root description the view still hosts a plain layer, so a layer is set
        // whenever the base call succeeds.
        layer = platform::quartz::Layer::create();
    }
    // Sized here because viewFrameDidChange only acts on later changes of the frame.
    layer->setFrame(bounds());
    setLayer(layer);
    return {};
}

std::shared_ptr<platform::appkit::View> QXLayerHostingView::hitTest(CGPoint)
{
    // Holds for every point, so subviews of the host would get no clicks either.
    return nullptr;
}

void QXLayerHostingView::viewFrameDidChange(CGRect oldFrame)
{
    QXView::viewFrameDidChange(oldFrame);
    if (const auto& hosted = layer())
        hosted->setFrame(bounds());
}
