// QXMarkupClipMaskLayer: the mask of a clip shape view, drawn by the view's clip painter, or showing contents a
// width transition holds.
#pragma once

// Main queue only. Its changes never animate. Its drawing clears the owner's
// bounds and draws the owner's "qxClipPainter" over them: the painter's
// opaque pixels are what stays visible of the view. While it holds contents
// it shows them and draws nothing. Copies (initWithLayer:) carry neither
// owner nor held contents.

#include <memory>

#include "platform/QuartzCore/Layer.h"

class QXMarkupClipShapeView;

class QXMarkupClipMaskLayer : public platform::quartz::Layer {
public:
    static std::shared_ptr<QXMarkupClipMaskLayer> create();
    explicit QXMarkupClipMaskLayer(PassKey key);

    std::shared_ptr<QXMarkupClipShapeView> owner() const { return m_owner.lock(); }
    void setOwner(const std::shared_ptr<QXMarkupClipShapeView>& owner) { m_owner = owner; }
    const std::shared_ptr<const platform::graphics::Bitmap>& heldContents() const { return m_heldContents; }
    void setHeldContents(std::shared_ptr<const platform::graphics::Bitmap> contents) { m_heldContents = std::move(contents); }

protected:
    QXMarkupClipMaskLayer(const QXMarkupClipMaskLayer& other);
    std::string ownClassName() const override { return "QXMarkupClipMaskLayer"; }
    std::shared_ptr<platform::quartz::Layer> makeEmptyCopy() const override;

private:
    class Delegate;
    friend class Delegate;
    // Shows the held contents, if any: true when it did.
    bool displayHeldContents();
    void drawMask(platform::graphics::DrawingContext& context);

    std::weak_ptr<QXMarkupClipShapeView> m_owner;
    std::shared_ptr<const platform::graphics::Bitmap> m_heldContents;
    // Its own delegate: no action for any key, and the two display steps.
    std::shared_ptr<Delegate> m_delegate;
};
