// QXMarkupClipShapeView: a view that clips its content to the shape its clip painter draws, through a mask layer.
#pragma once

// Main queue only. The painter under "qxClipPainter" draws into a
// QXMarkupClipMaskLayer that masks the view's layer: made once the view has
// a layer, a positive size and a clip painter, and sized and redrawn after
// every frame change, drawRect() and layer update, without animation. A
// view that paints its own back or fore draws through drawRect(); one that
// does not updates its layer (no contents) instead.
//
//     auto clip = vlObjectFromInfo<QXMarkupClipShapeView>(info, "QXMarkupClipShapeView").value();
//     clip->adoptBackingLayer();
//     clip->setFrame(CGRectMake(0, 0, 64, 64));   // the mask follows

#include <memory>

#include "QXDrawView.h"

class QXMarkupClipMaskLayer;

class QXMarkupClipShapeView : public QXDrawView {
public:
    explicit QXMarkupClipShapeView(CGRect frame = CGRectZero);
    std::string className() const override { return "QXMarkupClipShapeView"; }

    // Paints back, fore and clip painters, always updated in full.
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    void viewFrameDidChange(CGRect oldFrame) override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;
    // YES while the view has none of the back, fore and extra painters.
    bool wantsUpdateLayer() const override;
    void updateLayer() override;

    const std::shared_ptr<QXMarkupClipMaskLayer>& clipMaskLayer() const { return m_clipMaskLayer; }
    // Makes the mask when it is first needed, then sizes it to the bounds and
    // redraws it; nothing without a layer, a positive size or a clip painter.
    // A mask made once is never taken away here.
    void updateClipMask();

private:
    std::shared_ptr<QXMarkupClipMaskLayer> m_clipMaskLayer;
};

// Binds the clip shape view, the flipped view and the spacer to their declared descriptors, once.
void TNQXRegisterClipShapeViews();
