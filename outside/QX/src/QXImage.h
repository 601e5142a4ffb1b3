// QXImage: the runtime's image: a platform image with its natural size, drawn into a rectangle, tinted or not.
#pragma once

// Painters keep the QXImage they made of a platform image (AppKit's
// SymbolImage, which stands for any image a view shows) and draw it as often
// as they draw. Drawn into the thread's current graphics context
// (GraphicsContext), source-over, the context's flipping respected; nothing
// without one. A tint fills a template image's opaque parts; other images
// keep their own colours. `progress` is how far an animated image has run;
// still images, all this platform makes, draw the same at any progress. A
// value can hold one (an object equal only to itself). Main thread.
//
//     auto image = QXImage::imageWithNSImage(SymbolImage::systemSymbol("battery.50"));
//     image->drawInRect(CGRectMake(0, 0, 27, 13), Color::sRGB(1, 0, 0), 0);

#include <memory>
#include <optional>

#include "platform/AppKit/SymbolImage.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/ObjectValue.h"

class QXImage : public platform::foundation::ObjectValue {
public:
    explicit QXImage(std::shared_ptr<const platform::appkit::SymbolImage> image) : m_image(std::move(image)) { }
    // None for no image.
    static std::shared_ptr<QXImage> imageWithNSImage(std::shared_ptr<const platform::appkit::SymbolImage> image);

    const std::shared_ptr<const platform::appkit::SymbolImage>& image() const { return m_image; }
    CGSize naturalSize() const { return m_image->size(); }
    bool isTemplate() const { return m_image->isTemplate(); }

    void drawInRect(CGRect rect, const std::optional<platform::graphics::Color>& tint, double progress) const;

    std::string objectTypeName() const override { return "QXImage"; }

private:
    std::shared_ptr<const platform::appkit::SymbolImage> m_image;
};
