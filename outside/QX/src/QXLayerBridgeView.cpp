// QXLayerBridgeView: one layer and one layout node per "qxChildLayers" entry, drawn by the entry's painters.
#include "QXLayerBridgeView.h"

#include "platform/QuartzCore/Layer.h"

#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXPainter.h"

// Turns each info under "qxChildLayers" into a layer, a layout node and a list of painters that
// live and go together. vlSetInfo() builds them and hangs the nodes below the view's own layout
// node. The layout then reports each position through flexLayoutPlace(), which keeps it as the
// layer's frame, and drawContent() reads that frame back to paint in. Drawing therefore shows an
// entry where the latest layout pass put it.
struct QXLayerBridgeView::Bridged final : QXFlexLayoutOwner {
    std::shared_ptr<QXInfo> info;
    std::shared_ptr<QXFlexLayout> node;
    std::shared_ptr<platform::quartz::Layer> layer = platform::quartz::Layer::create();
    std::vector<std::shared_ptr<QXPainter>> painters;

    void flexLayoutPlace(QXFlexLayout&, CGRect frame, const std::optional<QXSpring>&) override
    {
        layer->setFrame(frame);
    }
};

QXLayerBridgeView::QXLayerBridgeView(CGRect frame)
    : QXDrawView(frame)
{
}

QXLayerBridgeView::~QXLayerBridgeView() = default;

platform::Result<void> QXLayerBridgeView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXDrawView::vlSetInfo(info);
    if (!taken)
        return taken;
    std::vector<std::unique_ptr<Bridged>> bridged;
    if (auto entries = info->childInfoArrayForKey("qxChildLayers")) {
        for (const auto& entry : *entries) {
            auto made = std::make_unique<Bridged>();
            made->info = entry;
            // An entry without "qxFlex" still gets a node, made from an empty Value.
            made->node = QXFlexLayout::create(
                entry->objectForKey("qxFlex") ? *entry->objectForKey("qxFlex") : Value());
            // The node is handed a raw pointer; the entry sits on the heap, so its address holds
            // while `bridged` grows and is moved.
            made->node->setOwner(made.get());
            // The key order is the paint order: back first, extra on top.
            for (const char* key : {"qxBackPainter", "qxForePainter", "qxExtraPainter"}) {
                auto painter = QXPainter::painterForKey(*entry, key, vlHelper().painterStyles());
                // An error refuses the info; a success holding no painter just adds none.
                if (!painter)
                    return painter.error();
                if (*painter)
                    made->painters.push_back(*painter);
            }
            bridged.push_back(std::move(made));
        }
    }
    // Taken only once every entry is good, so a refused info leaves the layers as they were.
    m_bridged = std::move(bridged);
    const auto& node = vlFlexLayout();
    node->removeAllChildren();
    for (const auto& each : m_bridged)
        node->addChild(each->node);
    return {};
}

// In entry order, hidden entries included, so index 2 is the third entry.
std::vector<std::shared_ptr<platform::quartz::Layer>> QXLayerBridgeView::childLayers() const
{
    std::vector<std::shared_ptr<platform::quartz::Layer>> layers;
    for (const auto& each : m_bridged)
        layers.push_back(each->layer);
    return layers;
}

void QXLayerBridgeView::drawContent() const
{
    for (const auto& each : m_bridged) {
        if (each->node->isHidden())
            continue;
        // Each painter gets the bridge's own "qxForePainter" value, whichever key it came from.
        for (const auto& painter : each->painters)
            painter->drawInRect(each->layer->frame(), painterValue("qxForePainter"));
    }
}
