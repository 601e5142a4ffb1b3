// platform::graphics font weights: the system font's nine named weights, lightest first, as numbers and names.
#pragma once

// Weights are numbers on one increasing scale, regular at 0; this
// platform's own spacing, chosen so that half-way points between neighbours
// are exact in binary. The names are the ones markup writes. Constants:
// any thread, nothing to initialise.
//
//     for (const auto& weight : kNamedFontWeights) ... weight.name, weight.value ...

#include <array>

namespace platform::graphics {

inline constexpr double kFontWeightUltraLight = -0.75;
inline constexpr double kFontWeightThin = -0.5;
inline constexpr double kFontWeightLight = -0.25;
inline constexpr double kFontWeightRegular = 0;
inline constexpr double kFontWeightMedium = 0.25;
inline constexpr double kFontWeightSemibold = 0.375;
inline constexpr double kFontWeightBold = 0.5;
inline constexpr double kFontWeightHeavy = 0.625;
inline constexpr double kFontWeightBlack = 0.75;

struct NamedFontWeight {
    const char* name;
    double value;
};

inline constexpr std::array<NamedFontWeight, 9> kNamedFontWeights {{
    {"ultralight", kFontWeightUltraLight},
    {"thin", kFontWeightThin},
    {"light", kFontWeightLight},
    {"regular", kFontWeightRegular},
    {"medium", kFontWeightMedium},
    {"semibold", kFontWeightSemibold},
    {"bold", kFontWeightBold},
    {"heavy", kFontWeightHeavy},
    {"black", kFontWeightBlack},
}};

} // namespace platform::graphics
