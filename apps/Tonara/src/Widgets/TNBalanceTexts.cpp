// TNBalanceTexts: the side and the rounded percentage of a balance.
#include "TNBalanceTexts.h"

#include <cmath>

namespace {

constexpr float kCentreTolerance = 0.01f;

std::string describe(float balance, const char* separator)
{
    if (balance < -kCentreTolerance)
        return std::string("Left") + separator + std::to_string(long(std::round(-balance * 100.0f))) + "%";
    if (balance > kCentreTolerance)
        return std::string("Right") + separator + std::to_string(long(std::round(balance * 100.0f))) + "%";
    // NaN lands here too: an unreadable balance is shown as the centre rather than as a number.
    return "Centered";
}

} // namespace

std::string balanceDescription(float balance)
{
    return describe(balance, ", ");
}

std::string balanceValueText(float balance)
{
    return describe(balance, " ");
}
