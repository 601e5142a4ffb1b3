// TNQXTemplateImagePainter: the fit, the opacity and the tint of an image value.
#include "TNQXTemplateImagePainter.h"

#include "QXKeyValue.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/CoreGraphics/DrawingContext.h"

using namespace platform::graphics;

platform::Result<void> TNQXTemplateImagePainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    if (auto base = QXImagePainter::vlSetInfo(painterInfo); !base)
        return base;
    // Without info the three settings keep the values they already had.
    if (!painterInfo)
        return {};
    noUpscale = painterInfo->boolForKey("qxNoUpscale", false);
    imageFraction = painterInfo->floatForKey("qxImageFraction", 1.0);
    // The key is a percentage and the field a fraction: 40 is stored as 0.4, and a missing key
    // gives 1.
    artworkAlpha = painterInfo->floatForKey("qxArtworkAlpha", 100) / 100;
    return {};
}

std::shared_ptr<QXPainter> TNQXTemplateImagePainter::copy() const
{
    auto copied = copyOf(*this);
    auto& painter = static_cast<TNQXTemplateImagePainter&>(*copied);
    // The source and the image made from it must be cleared together. Were only the image cleared,
    // drawImage() would see the same source, make nothing new and draw nothing.
    painter.m_wrappedSource = nullptr;
    painter.m_wrapped = nullptr;
    return copied;
}

// The smaller of the two ratios keeps the whole image inside. A 40 by 20 image in a 100 by 30
// rectangle at the origin, aligned at 0.5 both ways, scales by 1.5 to 60 by 30 at (20, 0). With
// noUpscale it stays 40 by 20, at (30, 5).
CGRect TNQXTemplateImagePainter::placedRect(CGSize natural, CGRect rect) const
{
    // Written as "not greater than zero" so that a NaN side is caught too. It also keeps the
    // divisions below from dividing by zero.
    if (!(natural.width > 0) || !(natural.height > 0))
        return rect;
    double scale = std::min(rect.size.width / natural.width, rect.size.height / natural.height);
    if (noUpscale)
        scale = std::min(scale, 1.0);
    const CGSize size = CGSizeMake(scale * natural.width, scale * natural.height);
    // Only the origin is floored; the size may stay fractional, which keeps the aspect exact.
    return CGRectMake(std::floor(CGRectGetMinX(rect) + alignment.x * (rect.size.width - size.width)),
        std::floor(CGRectGetMinY(rect) + alignment.y * (rect.size.height - size.height)), size.width, size.height);
}

void TNQXTemplateImagePainter::drawContentWithValue(const std::optional<Value>& value)
{
    // An object that is not a symbol image falls through to the base, just as no value does.
    if (value && value->isObject())
        if (auto image = value->objectAs<platform::appkit::SymbolImage>()) {
            drawImage(image);
            return;
        }
    QXImagePainter::drawContentWithValue(value);
}

void TNQXTemplateImagePainter::drawImage(const std::shared_ptr<const platform::appkit::SymbolImage>& image)
{
    const auto layout = flex();
    if (!layout)
        return;
    const CGRect r = layout->contentRect();
    if (CGRectIsEmpty(r))
        return;
    // The comparison is by object, not by content. Holding the source as a shared pointer also
    // keeps its address from being reused by another image while it serves as the key. A failed
    // conversion is remembered too, and not tried again until another image comes.
    if (m_wrappedSource != image) {
        m_wrappedSource = image;
        m_wrapped = QXImage::imageWithNSImage(image);
    }
    if (!m_wrapped)
        return;
    const CGRect placed = placedRect(m_wrapped->naturalSize(), r);
    const bool isTemplate = image->isTemplate();
    // The factors multiply: with alpha 1, imageFraction 0.5 and artworkAlpha 0.4, a coloured image
    // is drawn at 0.2 and a template at 0.5.
    const double opacity = alpha * imageFraction * (isTemplate ? 1 : artworkAlpha);
    DrawingContext* context = currentContext();
    const bool layered = context && opacity < 1;
    if (layered) {
        context->save();
        context->setAlpha(opacity);
        // The layer makes the image fade as one picture, so parts that overlap within it do not
        // show through each other. A fully opaque image goes without it.
        context->beginTransparencyLayer();
    }
    m_wrapped->drawInRect(placed, isTemplate ? std::optional<Color>(resolvedTint()) : std::nullopt, 0);
    if (layered) {
        // Undone in reverse order: the layer has to end before the state saved ahead of it is
        // restored.
        context->endTransparencyLayer();
        context->restore();
    }
}

void TNQXRegisterTemplateImagePainter()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        // This painter builds on QXImagePainter, so the base painters are registered before it.
        QXRegisterPainterClasses();
        QXRegisterInfoClass("TNQXTemplateImagePainter", [] { return std::make_shared<TNQXTemplateImagePainter>(); });
        // Models hand their pictures over as images (or none); the image painters draw symbol images.
        QXRegisterPlistConversion(typeid(platform::graphics::Image), [](const platform::observation::AnyValue& value) -> std::optional<platform::foundation::Value> {
            const auto* image = value.get<platform::graphics::Image>();
            return image ? std::optional(platform::foundation::Value(platform::appkit::SymbolImage::plain(*image))) : std::nullopt;
        });
        // Conversions are looked up by exact type, so an optional image needs its own entry beside
        // the plain one.
        QXRegisterPlistConversion(typeid(std::optional<platform::graphics::Image>),
            [](const platform::observation::AnyValue& value) -> std::optional<platform::foundation::Value> {
                const auto* image = value.get<std::optional<platform::graphics::Image>>();
                // Two checks in turn: the pointer is null when the value holds another type, and
                // the optional it points to may itself be empty. Either way there is no value to
                // draw.
                return image && *image ? std::optional(platform::foundation::Value(platform::appkit::SymbolImage::plain(**image))) : std::nullopt;
            });
    });
}
