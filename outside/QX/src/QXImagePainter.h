// QXImagePainter: a painter that draws an image fitted into its content rectangle, aligned, a template tinted.
#pragma once

// The image is the value drawn with when that is one (a platform image,
// AppKit's SymbolImage, or a QXImage), else the image the code registered
// under "qxImage" (or "qxImageName"; QXAssets::addImage); nothing without
// one. It is fitted into the content rectangle with its aspect kept and
// placed there by "qxHAlign" and "qxVAlign" (fractions, 0.5 each by
// default). A template image is drawn in "qxTintColor" (the label colour,
// black, when none is given), another in its own colours; "qxOpacity"
// (0 to 1, default 1) and "qxAlpha" (percent, default 100) scale what is drawn. Subclasses draw their own
// values and leave the rest to drawContentWithValue(). Main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/CoreGraphics/Image.h"
#include "platform/Foundation/Geometry.h"

#include "QXImage.h"
#include "QXPainter.h"

class QXImagePainter : public QXPainter {
public:
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawContentWithValue(const std::optional<Value>& value) override;

    // Where in the free room the image sits: 0 the leading edge, 1 the trailing one, on each axis.
    CGPoint alignment = CGPointMake(0.5, 0.5);
    std::optional<QXColor> tintColor;
    double alpha = 1;
    std::string imageName;

    // The tint a template image is drawn in.
    platform::graphics::Color resolvedTint() const;
    // The image drawn when the value brings none: the one added under imageName, if any.
    std::optional<platform::graphics::Image> image() const;
};
