// QXLayerHostingView: a markup view whose layer is made from its info: the popover chrome's outline hosts.
#pragma once

// Main thread. "qxRootLayer" describes the layer: of the class "QXShapeLayer"
// a shape layer (its fill from the painter's "qxFillColor", its stroke from
// "qxFrameColor" at "qxStrokeWidth", none where the painter has none), of any
// other class a plain layer; "qxLayerZPosition" its z position. The layer
// always covers the view's bounds. "qxLayout" holds the visual-format
// placement the markup gives, which the parent markup view applies as it
// does "qxConstraints": the chrome's "H:|-0-[self]-0-|" and
// "V:|-0-[self]-0-|" keep each host over the whole content, out of the
// flex flow. "qxIsFlipped" sets the view's flipping.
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
    // The outline is drawn over the whole content and takes no clicks: they reach the content under it.
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;

    const std::vector<std::string>& visualFormatLayout() const { return m_layout; }

private:
    std::vector<std::string> m_layout;
};
