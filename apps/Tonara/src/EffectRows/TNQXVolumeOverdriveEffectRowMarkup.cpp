// TNQXVolumeOverdriveEffectRowMarkup: the four segments and what choosing one does.
#include "TNQXVolumeOverdriveEffectRowMarkup.h"

#include "platform/CoreGraphics/FontWeights.h"

#include "QXEnclosingModel.h"
#include "QXMarkupText.h"
#include "TNQXEffectRowShellMarkup.h"
#include "TNVolumeOverdriveEffectModel.h"

using platform::foundation::Value;

namespace {

// The level string is the segment's title, its value and the stem of its other texts, so "2x"
// gives the state key "overdrive2x" and the tooltip "Switch to 2x overdrive".
QXMarkupNode segment(const std::string& level)
{
    // The selection key has to match the one given to the segmented control in markup().
    QXMarkupNode button = QXMarkupNode::segmentButton(level, QXMarkupSegmentValue(MarkupValue(level)), "overdriveSelection",
        std::nullopt, 13, platform::graphics::kFontWeightRegular, level + " overdrive", false,
        [level](const std::shared_ptr<platform::appkit::View>&) {
            // The effect is found when the segment is chosen, from the view's surroundings;
            // without an overdrive effect there the choice does nothing. `level` is captured by
            // copy because the handler outlives this call.
            if (auto effect = enclosingModelOfType<TNVolumeOverdriveEffectModel>())
                effect->selectOverdrive(level);
        });
    button = button.attribute("qxStateKey", Value("overdrive" + level));
    return QXMarkupText("Switch to " + level + " overdrive").store(button, "qxToolTip");
}

} // namespace

std::vector<QXMarkupNode> TNQXVolumeOverdriveEffectRowMarkup::markup() const
{
    const QXMarkupNode choice = QXMarkupNode::segmentedControl("overdriveSelection", false, [] {
        return std::vector {segment("1x"), segment("2x"), segment("3x"), segment("4x")};
    }, 22);
    const QXMarkupNode slot = filledCompactExpandingSlot(choice, 160, 200);
    TNQXEffectRowShellMarkup shell;
    shell.trailing = QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(6)}}, "x", {}, {slot});
    return shell.markup();
}
