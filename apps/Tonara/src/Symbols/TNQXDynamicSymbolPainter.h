// TNQXDynamicSymbolPainter: draws the system symbol its value names, at its natural size, centred, in its tint.
#pragma once

// The value must be a non-empty name; anything else draws nothing, as does
// a name the system has no symbol for. The image made for the last name is
// kept; its configuration (the painter's, in one colour) is taken when the
// image is made, so a later configuration reaches the drawing with the next
// name. Main thread.
//
//     painter->drawInRect(CGRectMake(0, 0, 30, 30), Value("star.fill"));

#include "QXImage.h"
#include "TNQXConfiguredSymbolPainter.h"

class TNQXDynamicSymbolPainter : public TNQXConfiguredSymbolPainter {
public:
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawInRect(CGRect rect, const std::optional<Value>& value) override;

    const std::shared_ptr<QXImage>& cachedImage() const { return m_cachedImage; }

private:
    std::shared_ptr<QXImage> m_cachedImage;
};
