/*
 * Builds two drawn pin animations from one set of layers, differing in colour and keyframes, and
 * registers both under their names in a single call_once.
 */
#include "TNQXPinToggleAssets.h"

#include <mutex>
#include <string>
#include <vector>

#include "QXCaarAsset.h"

namespace {

// Keyframe tracks address layers by these names, so renaming "head" or "base" means changing the
// tracks too.
std::vector<QXCaarAsset::LayerSpec> pinLayers(platform::graphics::Color colour)
{
    return {
        {"head", CGRectMake(6, 2, 10, 10), colour, 5, 1},
        {"needle", CGRectMake(10, 11, 2, 8), colour, 1, 1},
        {"base", CGRectMake(7, 19, 8, 1.5), colour, 0.75, 0.6},
    };
}

} // namespace

void TNQXRegisterPinToggleAssets()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        const auto grey = platform::graphics::Color::sRGB(0.45, 0.45, 0.47);
        const auto accent = platform::graphics::Color::sRGB(0.0, 0.48, 1.0);
        QXCaarAsset::registerAsset(QXCaarAsset::create(TNQXPinToggleAssets::kUnpinnedName, CGSizeMake(22, 22), 1.0, pinLayers(grey),
            {{"head", "transform.scale", {1.0, 0.85, 1.0}, {0, 0.4, 1}}, {"base", "opacity", {0.6, 0.3, 0.6}, {0, 0.4, 1}}}));
        // The head starts at 0.6, overshoots to 1.15 halfway and settles at its drawn size.
        QXCaarAsset::registerAsset(QXCaarAsset::create(TNQXPinToggleAssets::kPinnedName, CGSizeMake(22, 22), 1.0, pinLayers(accent),
            {{"head", "transform.scale", {0.6, 1.15, 1.0}, {0, 0.5, 1}}, {"base", "opacity", {0.3, 1.0, 1.0}, {0, 0.5, 1}}}));
    });
}
