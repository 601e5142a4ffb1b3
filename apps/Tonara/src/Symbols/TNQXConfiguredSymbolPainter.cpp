// TNQXConfiguredSymbolPainter and TNQXDynamicSymbolPainter: the configuration from markup, and the symbol named by the value.
#include "TNQXConfiguredSymbolPainter.h"

#include <mutex>

#include "QXClasses.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "TNQXDynamicSymbolPainter.h"
#include "TNQXSymbolBrowserListView.h"
#include "TNQXSymbolBrowserRowView.h"
#include "TNQXSymbolBrowserSearchField.h"
#include "TNQXSymbolIconView.h"
#include "platform/CoreGraphics/FontWeights.h"

using platform::appkit::SymbolConfiguration;
using platform::appkit::SymbolImage;

// Later calls return without registering again, and a concurrent caller waits until the first has
// finished. Each painter and icon view factory makes a fresh object per call.
void TNQXRegisterSymbolIconClasses()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterPainterClasses();
        QXRegisterInfoClass("TNQXConfiguredSymbolPainter", [] { return std::make_shared<TNQXConfiguredSymbolPainter>(); });
        QXRegisterInfoClass("TNQXDynamicSymbolPainter", [] { return std::make_shared<TNQXDynamicSymbolPainter>(); });
        QXRegisterInfoClass("TNQXSymbolIconView", [] { return std::make_shared<TNQXSymbolIconView>(); });
        TNQXSymbolBrowserListView::registerClass();
        TNQXSymbolBrowserSearchField::registerClass();
        TNQXSymbolBrowserRowView::registerClasses();
    });
}

// Works on its own copy, so the caller's configuration keeps its palette. Point size and weight
// pass through unchanged.
SymbolConfiguration preferringMonochrome(SymbolConfiguration configuration)
{
    configuration.paletteColors.clear();
    return configuration;
}

// The base class reads the info first; if it fails, its error is returned and the configuration
// stays as it was.
platform::Result<void> TNQXConfiguredSymbolPainter::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto base = QXSystemSymbolPainter::vlSetInfo(info); !base)
        return base;
    // Without an info there is nothing to read, so the previous configuration stays in place.
    if (!info)
        return {};
    const auto styled = info->infoWithStyles({});
    // The whole configuration is replaced, not merged, so a key absent from the styled info
    // returns to its default and does not keep an earlier value.
    symbolConfiguration = SymbolConfiguration {styled->floatForKey("qxFontSize", platform::graphics::Image::kSymbolPointSize),
        styled->fontWeightForKey("qxFontWeight", platform::graphics::kFontWeightRegular)};
    return {};
}

void TNQXDynamicSymbolPainter::drawInRect(CGRect rect, const std::optional<Value>& value)
{
    const std::string* name = value ? value->string() : nullptr;
    if (!name || name->empty())
        return;
    // The cached image's own name serves as the cache key, so repeated draws of one name skip the
    // lookup. While the cache is null, every draw looks the name up again.
    if (!m_cachedImage || m_cachedImage->image()->name() != *name) {
        auto symbol = SymbolImage::systemSymbol(*name);
        auto configured = symbol ? symbol->withConfiguration(preferringMonochrome(symbolConfiguration)) : nullptr;
        m_cachedImage = QXImage::imageWithNSImage(configured);
    }
    if (!m_cachedImage)
        return;
    const CGSize size = m_cachedImage->naturalSize();
    // The size is never reduced to the rect: a symbol 40 wide in a rect 30 wide begins 5 points
    // left of it.
    const CGRect centred = CGRectMake(CGRectGetMidX(rect) - size.width / 2, CGRectGetMidY(rect) - size.height / 2, size.width, size.height);
    // Without a tint the image gets no colour at all, rather than a default one.
    m_cachedImage->drawInRect(centred, tintColor ? std::optional(color(*tintColor)) : std::nullopt, 0);
}
