// TNVolumeRoundingForPercentageReadout: round half away from zero without the double rounding of x + 0.5.
#include "TNVolumeRoundingForPercentageReadout.h"

#include <cmath>
#include <cstdint>

std::string TNVolumeRoundingForPercentageReadout(double volume)
{
    double percent = volume * 100.0;
    // The largest double below one half: adding 0.5 itself would carry 0.49999999999999994 up to 1.
    double rounded = std::trunc(percent + std::copysign(0.49999999999999994, percent));
    return std::to_string(static_cast<int64_t>(rounded));
}
