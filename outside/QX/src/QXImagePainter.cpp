// QXImagePainter: the image of the value or the name, fitted, aligned and tinted.
#include "QXImagePainter.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/SymbolImage.h"

#include "QXAssets.h"

using namespace platform::graphics;

// The base reads its keys first, and its failure is passed on before any field here changes. Null
// info also leaves the fields as they were.
platform::Result<void> QXImagePainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    if (auto base = QXPainter::vlSetInfo(painterInfo); !base)
        return base;
    if (!painterInfo)
        return {};
    // A share of the space left over on each axis; the default 0.5 centres the image.
    alignment = CGPointMake(painterInfo->floatForKey("qxHAlign", 0.5), painterInfo->floatForKey("qxVAlign", 0.5));
    tintColor = painterInfo->colorForKey("qxTintColor");
    // "qxAlpha" is the markup's percent of the same opacity (an uncoloured asset image dims by it).
    alpha = std::clamp(painterInfo->floatForKey("qxOpacity", 1), 0.0, 1.0)
        * std::clamp(painterInfo->floatForKey("qxAlpha", 100), 0.0, 100.0) / 100;
    imageName = painterInfo->stringForKey("qxImage");
    if (imageName.empty())
        imageName = painterInfo->stringForKey("qxImageName");
    return {};
}

// Black when the markup names no tint.
Color QXImagePainter::resolvedTint() const
{
    return color(tintColor.value_or(QXColor{0, 0, 0, 1}));
}

std::optional<Image> QXImagePainter::image() const
{
    if (imageName.empty())
        return std::nullopt;
    return QXAssets::addedImageNamed(imageName);
}

// An image held by the value wins; a value of any other kind falls back to the named image.
void QXImagePainter::drawContentWithValue(const std::optional<Value>& value)
{
    std::shared_ptr<QXImage> image;
    if (value && value->isObject()) {
        if (auto own = value->objectAs<QXImage>())
            image = own;
        else if (auto platformImage = value->objectAs<platform::appkit::SymbolImage>())
            image = QXImage::imageWithNSImage(platformImage);
    }
    bool byName = false;
    if (!image)
        if (auto named = this->image()) {
            image = QXImage::imageWithNSImage(platform::appkit::SymbolImage::plain(*named));
            byName = true;
        }
    const CGRect r = contentRect();
    if (!image || CGRectIsEmpty(r))
        return;
    const CGSize natural = image->naturalSize();
    CGRect placed = r;
    if (natural.width > 0 && natural.height > 0) {
        // The smaller ratio fits the whole image without distortion, enlarging it if need be. A 20
        // by 20 image in a 100 by 40 rectangle gets scale 2, so 40 by 40, and alignment 0.5 puts
        // it 30 from the left. An image without a natural size fills the rectangle.
        const double scale = std::min(r.size.width / natural.width, r.size.height / natural.height);
        const CGSize size = CGSizeMake(natural.width * scale, natural.height * scale);
        placed = CGRectMake(r.origin.x + alignment.x * (r.size.width - size.width),
            r.origin.y + alignment.y * (r.size.height - size.height), size.width, size.height);
    }
    DrawingContext* context = currentContext();
    if (!context)
        return;
    // Reported only for template images found by name, since an image from the value has no asset
    // name.
    if (byName && image->isTemplate())
        QXAssets::addTintedImageName(imageName);
    // Saving and restoring keeps this alpha from reaching whatever is drawn next in the same
    // context.
    context->save();
    context->setAlpha(alpha);
    image->drawInRect(placed, image->isTemplate() ? std::optional<Color>(resolvedTint()) : std::nullopt, 0);
    context->restore();
}
