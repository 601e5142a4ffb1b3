/*
 * Maps the band names of a headphone profile, long and short, to the integer values of
 * WLBiquadShape, with several names sharing one code.
 */
#include "WLHeadphoneEQFilterTypes.h"

#include "WLBiquad.h"

const std::map<std::string, int>& WLHeadphoneEQFilterTypes()
{
    // Built on the first call and shared by later ones, which get a reference and not a copy. C++
    // runs this initialiser once even when threads race to the first call.
    static const std::map<std::string, int> types = [] {
        constexpr auto code = [](WLBiquadShape shape) { return static_cast<int>(shape); };
        return std::map<std::string, int> {
            {"Peak", code(WLBiquadShape::Peak)}, {"PK", code(WLBiquadShape::Peak)},
            {"HighPass", code(WLBiquadShape::HighPass)}, {"HP", code(WLBiquadShape::HighPass)},
            {"HPQ", code(WLBiquadShape::HighPass)},
            {"LowPass", code(WLBiquadShape::LowPass)}, {"LP", code(WLBiquadShape::LowPass)},
            {"LPQ", code(WLBiquadShape::LowPass)},
            {"LowShelf", code(WLBiquadShape::LowShelf)}, {"LS", code(WLBiquadShape::LowShelf)},
            {"LSC", code(WLBiquadShape::LowShelf)},
            {"HighShelf", code(WLBiquadShape::HighShelf)}, {"HS", code(WLBiquadShape::HighShelf)},
            {"HSC", code(WLBiquadShape::HighShelf)},
        };
    }();
    return types;
}
