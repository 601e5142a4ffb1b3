/*
 * Judges from a node's settings whether it changes the sound. Bypass is checked first, then the
 * node's class picks the test for neutral settings, and a class without a test counts as
 * processing. The two preamp conversions undo each other; the equaliser's test uses one of them to
 * measure the preamp's distance from neutral as a share of its range.
 */
#include "TNGraphNodeProcessing.h"

#include <algorithm>
#include <cmath>

#include "WL10BandEqualizerNode.h"
#include "WLBiquad.h"
#include "WLHeadphoneEQNode.h"
#include "WLStereoNodes.h"
#include "WLVolumeNode.h"

namespace {

constexpr double kNeutralPreamp = 0.5;
// As the range spans twice kMaxGain, this allows the preamp 0.0002 * kMaxGain decibels to either
// side of 0.
constexpr double kPreampTolerance = 0.0001;

bool isFlat(const WL10BandEqualizerNode& eq)
{
    for (int band = 0; band < WL10BandEqualizerNode::kBandCount; ++band) {
        // A band that reports no gain counts as flat.
        if (eq.gainForBand(band).value_or(0) != 0)
            return false;
    }
    return true;
}

// Passes and notches shape the sound whatever their gain; peaks and shelves only with gain.
bool isFlat(const WLParametricEqualizerNode& eq)
{
    // An equaliser without bands is flat too, since all_of holds for an empty list.
    return std::all_of(eq.bands().begin(), eq.bands().end(), [](const auto& band) {
        const int type = band->type();
        const bool gainShaped = type == static_cast<int>(WLBiquadShape::Peak) || type == static_cast<int>(WLBiquadShape::LowShelf)
            || type == static_cast<int>(WLBiquadShape::HighShelf);
        return gainShaped && band->gain() == 0;
    });
}

} // namespace

double TNEqualizerPreampPosition(double preampGainDB)
{
    // -kMaxGain gives 0, 0 dB gives 0.5 and kMaxGain gives 1. Nothing is clamped, so a gain beyond
    // the range gives a position beyond 0 … 1.
    return (preampGainDB / WL10BandEqualizerNode::kMaxGain + 1) / 2;
}

double TNEqualizerPreampGainDB(double position)
{
    return (2 * position - 1) * WL10BandEqualizerNode::kMaxGain;
}

bool TNGraphNodeIsProcessing(const WLNode& graphNode)
{
    if (graphNode.bypass())
        return false;
    if (const auto* eq = dynamic_cast<const WL10BandEqualizerNode*>(&graphNode)) {
        // Band gains are compared with 0 exactly; only the preamp has a tolerance.
        if (!isFlat(*eq))
            return true;
        return std::abs(TNEqualizerPreampPosition(eq->preampGain()) - kNeutralPreamp) > kPreampTolerance;
    }
    if (const auto* volume = dynamic_cast<const WLVolumeNode*>(&graphNode))
        return volume->overdrive() != 1.0f;
    if (const auto* headphone = dynamic_cast<const WLHeadphoneEQNode*>(&graphNode))
        return !isFlat(*headphone);
    if (const auto* balance = dynamic_cast<const WLBalanceNode*>(&graphNode))
        return balance->balance() != 0.0f;
    if (const auto* pan = dynamic_cast<const WLPanNode*>(&graphNode))
        return pan->pan() != 0.0f;
    return true;
}

bool TNNodeIsProcessing(const PXNode& node)
{
    // Not the graph node's own running flag: graph control hands the daemon a
    // copy of the node's configuration and never runs the effect's node here.
    return node.graphNode() && TNGraphNodeIsProcessing(*node.graphNode());
}
