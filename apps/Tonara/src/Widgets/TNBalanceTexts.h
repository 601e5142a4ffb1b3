// TNBalanceTexts: a stereo balance in words: the description VoiceOver reads and the balance row's shorter readout.
#pragma once

// Pure functions, any thread. Both take -1 (fully left) to 1 (fully right);
// values within 0.01 of the centre read "Centered". The comparisons and the
// rounding are done in single precision, halves going away from zero, so
// the texts agree with what the single-precision sliders show.

#include <string>

// "Left, 25%", "Right, 50%" or "Centered": the accessibility value of balance controls.
std::string balanceDescription(float balance);
// "Left 25%", "Right 50%" or "Centered": the balance row's readout, which has no room for the comma.
std::string balanceValueText(float balance);
