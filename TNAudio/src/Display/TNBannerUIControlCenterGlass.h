// TNBannerUI::controlCenterGlass: the private control-centre glass of the declarative view framework, when this process can have it.
#pragma once

// Looked up once per process: the glass material's constructor, its
// control-centre variant and the variant type's metadata must all be
// exported, and the variant value must fit in 512 bytes (a larger one would
// not fit the space the call sets aside, so the public materials are used).
// Main queue (first use); the answer is fixed afterwards.

#include <string>

namespace TNBannerUI {

enum class BannerMaterial { ControlCenterGlass, UltraThin, ClearGlass };

// Whether the control-centre glass is available.
bool controlCenterGlass();
// For tests: forgets the answer, so the next call looks the symbols up again.
void resetControlCenterGlass();

// The private symbols the lookup asks for.
inline constexpr const char* kGlassMaterialConstructorSymbol = "SwiftUI.GlassMaterial.init(variant:)";
inline constexpr const char* kGlassControlCenterVariantSymbol = "SwiftUI._GlassVariant.controlCenter";
inline constexpr const char* kGlassVariantMetadataSymbol = "SwiftUI._GlassVariant.metadataAccessor";

} // namespace TNBannerUI
