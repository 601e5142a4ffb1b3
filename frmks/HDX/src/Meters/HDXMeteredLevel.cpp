// HDXMeteredLevel: the level a meter shows for a value in decibels.
#include "HDXMeteredLevel.h"

#include <cmath>

float HDXMeteredLevel(float decibels) noexcept
{
    const double level = std::exp(double(decibels) * 0.04477564857835981) * 1.007570579766528 - 0.014587645157888678;
    const float narrowed = float(level);
    // Not-a-number, which the daemon's memory may hold, shows as nothing too.
    return narrowed >= 0 ? narrowed : 0.0f;
}
