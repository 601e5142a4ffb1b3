// TNVolumeRoundingForPercentageReadout: a volume as the whole percentage the source rows, menus and device windows show.
#pragma once

#include <string>

// 1.0 (unity gain) reads "100"; halves round away from zero, from the
// product as the machine computes it, so 0.285 reads "28"; negative volumes
// keep their sign; there is no percent sign. Only finite volumes whose
// percentage fits 64 bits have a settled text. Pure.
std::string TNVolumeRoundingForPercentageReadout(double volume);
