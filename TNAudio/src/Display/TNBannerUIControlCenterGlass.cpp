// TNBannerUI::controlCenterGlass: the three symbols, the size limit and its debug line.
#include "TNBannerUIControlCenterGlass.h"

#include <mutex>
#include <optional>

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

namespace {

struct Answer {
    std::mutex lock;
    std::optional<bool> available;   // Guarded by lock.
};

// Never destroyed: a banner drawn while the process exits may still ask.
Answer& answer()
{
    static auto* shared = new Answer;
    return *shared;
}

} // namespace

bool controlCenterGlass()
{
    Answer& shared = answer();
    std::lock_guard lock(shared.lock);
    if (!shared.available)
        shared.available = lookUpGlass();
    return *shared.available;
}

void resetControlCenterGlass()
{
    Answer& shared = answer();
    std::lock_guard lock(shared.lock);
    shared.available.reset();
}

} // namespace TNBannerUI
