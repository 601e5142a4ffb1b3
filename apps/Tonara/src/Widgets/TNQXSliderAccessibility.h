// TNQXSliderAccessibility: what every slider of the toolkit tells VoiceOver, read better: units spaced from
// their numbers, a title that moves into the label, the help the markup gives, and the slider's role spoken.
#pragma once

// Main thread. installSliderAccessibilitySwizzles() pairs five members of
// QXSliderView's class (its member table) with replacements: a member the
// class only inherits gets the replacement added over it, with the inherited
// one kept under the replacement's name; one of its own is exchanged with the
// replacement. Either way a replacement reaches the member it displaced
// under its own name. Installed once, at the start-up scan of the
// categories (vlDoSwizzle), before any slider is shown.
//
//     spacedDecibelText(" -6dB ")   // "-6 dB"

#include <string>
#include <string_view>

namespace TNQXSliderAccessibility {
// The replacement's names of the five members, in the order they are paired.
inline constexpr const char* kPairs[][2] = {
    {"accessibilityValueDescription", "vlSliderAccessibilityValueDescription"},
    {"accessibilityLabel", "vlSliderAccessibilityLabel"},
    {"accessibilityTitle", "vlSliderAccessibilityTitle"},
    {"accessibilityHelp", "vlSliderAccessibilityHelp"},
    {"accessibilityRoleDescription", "vlSliderAccessibilityRoleDescription"},
};
// The category's class method: installs the replacements, once per process.
void vlDoSwizzle();
} // namespace TNQXSliderAccessibility

// Trims white space at both ends and puts a space between a digit and the "dB" right after it.
std::string spacedDecibelText(std::string_view text);
void installSliderAccessibilitySwizzles();
// Registers the category with the start-up scan.
void TNQXRegisterSliderAccessibility();
