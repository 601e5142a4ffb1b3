// TNBannerUI::controlCenterGlass: the three symbols, the size limit and its debug line.
#include "TNBannerUIControlCenterGlass.h"

#include <mutex>

#include "TNAudioDebugLog.h"
#include "platform/System/PrivateSymbols.h"

using platform::system::PrivateSymbols;

namespace TNBannerUI {
namespace {

constexpr size_t kLargestVariant = 512;

bool lookUpGlass()
{
    if (!PrivateSymbols::isExported(kGlassMaterialConstructorSymbol) || !PrivateSymbols::isExported(kGlassControlCenterVariantSymbol)
        || !PrivateSymbols::isExported(kGlassVariantMetadataSymbol))
        return false;
    const size_t size = PrivateSymbols::valueSize(kGlassVariantMetadataSymbol).value_or(0);
    if (size > kLargestVariant) {
        TNAudioDebugLog([size] { return "TNBannerUI - _GlassVariant is " + std::to_string(size) + " bytes, using public glass"; });
        return false;
    }
    return true;
}

} // namespace

bool controlCenterGlass()
{
    static std::once_flag once;
    static bool available = false;
    std::call_once(once, [] { available = lookUpGlass(); });
    return available;
}

} // namespace TNBannerUI
