// QXLayerBridgeView: a markup view whose children are layers, not views: each drawn by its painters where the
// flex layout puts it.
#pragma once

// Main queue only. Compiled markup lists a bridge's children under
// "qxChildLayers": each entry is an info with its own "qxFlex" and painters.
// The bridge makes one layer per entry, lays the layers out as its own
// layout node's children (so they take room like views would), keeps each
// layer's frame where the layout put it, and draws each entry's back, fore
// and extra painters in that frame, after its own back painter and before
// its fore painter. A bad entry refuses the whole info, naming its key.
//
//     auto bridge = vlObjectFromInfo<QXLayerBridgeView>(info, "QXLayerBridgeView").value();
//     bridge->childLayers()[0]->frame();   // where the layout placed the first entry

#include <memory>
#include <vector>

#include "QXDrawView.h"

namespace platform::quartz {
class Layer;
}

class QXLayerBridgeView : public QXDrawView {
public:
    explicit QXLayerBridgeView(CGRect frame = CGRectZero);
    ~QXLayerBridgeView() override;
    std::string className() const override { return "QXLayerBridgeView"; }

    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlIsLeaf() const override { return true; }
    std::vector<std::shared_ptr<platform::quartz::Layer>> childLayers() const;

protected:
    void drawContent() const override;

private:
    struct Bridged;
    std::vector<std::unique_ptr<Bridged>> m_bridged;
};
