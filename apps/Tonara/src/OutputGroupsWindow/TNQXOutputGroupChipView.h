// TNQXOutputGroupChipView: the grey capsule behind the Output Groups window's add and remove symbols, casting a soft
// shadow in the dark appearance only; outputGroupChipMarkup, the capsule and its symbol for a centred overlay.
#pragma once

// Main queue only. The view keeps its look in its backing layer, which it
// makes itself and never clips, so the shadow may fall outside its bounds:
// black, radius 1, offset (0, -1), at 25 % opacity while the appearance is
// closer to dark than to light, else invisible. The shadow follows a capsule
// of the bounds (corners half the height) at every new size. The markup's
// two nodes are hidden from accessibility: the button around them carries
// the title.
//
//     auto chip = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [] { return outputGroupChipMarkup("plus"); })
//                     .size(20, 20);

#include <memory>
#include <string>
#include <vector>

#include "QXDrawView.h"
#include "QXMarkupNode.h"

class TNQXOutputGroupChipView : public QXDrawView {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr float kDarkShadowOpacity = 0.25f;

    static std::shared_ptr<TNQXOutputGroupChipView> create(CGRect frame = CGRectZero);
    TNQXOutputGroupChipView(PassKey, CGRect frame);
    std::string className() const override { return "TNQXOutputGroupChipView"; }

    void viewDidChangeEffectiveAppearance() override;
    void viewFrameDidChange(CGRect oldFrame) override;
    // The shadow's capsule fitted to the bounds.
    void layout();

private:
    void applyShadowStyle();
};

// The capsule (stem "outputGroupChip") and the symbol `symbolName` over it,
// both stretching both ways, for a zstack that centres them.
std::vector<QXMarkupNode> outputGroupChipMarkup(const std::string& symbolName);
// The chip in its 20 × 20 overlay, as both of the window's buttons hold it.
QXMarkupNode outputGroupChip(const std::string& symbolName);

// Binds the view to its declared descriptor, once.
void TNQXRegisterOutputGroupChipView();
