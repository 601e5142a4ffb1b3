// TNQXTemplateImagePainter: an image value fitted into the content rectangle with its aspect kept, a template image
// tinted, another drawn in its own colours at its artwork opacity.
#pragma once

// Main queue only. Its images are the platform's (AppKit's SymbolImage). Reads "qxNoUpscale" (never larger than the image's
// natural size), "qxImageFraction" (an opacity for every image, 1 by
// default) and "qxArtworkAlpha" (a percentage, 100 by default, for images
// that are not templates). The placed origin is floored to whole points.
// The runtime's image is made once per image object and kept while the
// same object keeps coming; any other value goes to QXImagePainter.
//
//     auto painter = QXPainter::painterForKey(*info, "qxForePainter").value();

#include <memory>
#include <optional>

#include "platform/AppKit/SymbolImage.h"

#include "QXImagePainter.h"

class TNQXTemplateImagePainter : public QXImagePainter {
public:
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    // The settings are copied; the image made is not.
    std::shared_ptr<QXPainter> copy() const override;
    void drawContentWithValue(const std::optional<Value>& value) override;

    // Where an image of `natural` size goes in `rect`.
    CGRect placedRect(CGSize natural, CGRect rect) const;

    bool noUpscale = false;
    double imageFraction = 1;
    double artworkAlpha = 1;

    const std::shared_ptr<QXImage>& wrapped() const { return m_wrapped; }

private:
    void drawImage(const std::shared_ptr<const platform::appkit::SymbolImage>& image);

    std::shared_ptr<const platform::appkit::SymbolImage> m_wrappedSource;
    std::shared_ptr<QXImage> m_wrapped;
};

void TNQXRegisterTemplateImagePainter();
