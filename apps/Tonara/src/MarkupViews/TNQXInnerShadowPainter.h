// TNQXInnerShadowPainter: the rounded shape of its base painter with a real inner shadow, inside the whole shape or inside the stroke.
#pragma once

// The base painter's own inner shadow is replaced: the base draws fill and
// frame without it, then the shadow is cast into the shape by a black frame
// around it that the clip hides. Inside the whole shape the frame is moved
// far to the side and its shadow moved back by as much, so that none of the
// frame's own edge shows; inside the stroke, it starts one device pixel
// outside the inner edge. Reads "qxInnerShadow" (a shadow) and
// "qxInnerShadowInsideStroke" (NO by default). Main thread.

#include "QXPainter.h"

class TNQXInnerShadowPainter : public QXPainter {
public:
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawRoundRectInRect(CGRect rect) override;

    bool shadowsInsideStroke = false;

private:
    void drawInsideShape(platform::graphics::DrawingContext& context, CGRect rect, const QXShadow& shadow) const;
    void drawInsideStroke(platform::graphics::DrawingContext& context, CGRect rect, const QXShadow& shadow) const;
};

// Binds the application's painters of this area to their class names, once.
void TNQXRegisterMarkupViewPainters();
