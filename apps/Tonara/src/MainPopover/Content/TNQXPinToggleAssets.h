// TNQXPinToggleAssets: the title bar's pin as two small animations of our own drawing: "pin-toggle" (not pinned, a
// grey pin that dips when pressed) and "pin-toggle-on" (pinned, the pin in the accent colour pressing home).
#pragma once

// Both are 22 × 22: a round head over a needle and a short base. Registered
// once under their names, where the pin's painter finds them; later calls do
// nothing. Main thread.
//
//     TNQXRegisterPinToggleAssets();
//     QXCaarAsset::assetNamed(TNQXPinToggleAssets::kPinnedName);

namespace TNQXPinToggleAssets {
inline constexpr const char* kUnpinnedName = "pin-toggle";
inline constexpr const char* kPinnedName = "pin-toggle-on";
} // namespace TNQXPinToggleAssets

void TNQXRegisterPinToggleAssets();
