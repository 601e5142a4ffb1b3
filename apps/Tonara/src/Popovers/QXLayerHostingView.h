// QXLayerHostingView: a markup view whose layer is made from its info: the popover chrome's outline hosts.
#pragma once

// Main thread. "qxRootLayer" describes the layer: of the class "QXShapeLayer"
// a shape layer (its fill from the painter's "qxFillColor", its stroke from
// "qxFrameColor" at "qxStrokeWidth", none where the painter has none), of any
// other class a plain layer; "qxLayerZPosition" its z position. The layer
// always covers the view's bounds. "qxLayout" keeps the visual-format
// placement the markup gives; the popover places its hosts over its whole
// content, which is what the chrome's "H:|-0-[self]-0-|" and
// "V:|-0-[self]-0-|" say. "qxIsFlipped" sets the view's flipping.
//
//     QXLayerHostingView::registerInfoClass();
//     auto host = vlObjectFromInfo<QXLayerHostingView>(QXInfo::infoWithDictionary(Value(popoverShapeLayerInfo(...))), "QXView");

#include <string>
#include <vector>

#include "QXView.h"

class QXLayerHostingView : public QXView {
public:
    QXLayerHostingView();
    std::string className() const override { return "QXLayerHostingView"; }
    // Binds the markup's "QXLayerHostingView" to this class; once is enough, more is harmless.
    static void registerInfoClass();

    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void viewFrameDidChange(CGRect oldFrame) override;

    const std::vector<std::string>& visualFormatLayout() const { return m_layout; }

private:
    std::vector<std::string> m_layout;
};
