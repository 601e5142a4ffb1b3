// applyOpacityStyles: the two info keys and the parent's styles.
#include "TNOpacityStyles.h"

#include <algorithm>

#include "QXInfo.h"
#include "QXView.h"

// Works out one opacity from the info and the styles above the view, and touches the view when the
// result differs from its present alpha. With an opacity of 0.8 and an inactive factor of 0.5, the
// view gets 0.4 while "keyWindow" is missing and 0.8 once it is there.
void applyOpacityStyles(QXView& view, const QXInfo& info)
{
    const bool hasInactive = info.hasKey("qxInactiveOpacity");
    // An info without either key does not bring the alpha back to 1; the last one set stays.
    if (!info.hasKey("qxOpacity") && !hasInactive)
        return;
    double opacity = info.floatForKey("qxOpacity", 1);
    if (hasInactive) {
        const auto styles = view.vlParentStyles();
        if (std::find(styles.begin(), styles.end(), "keyWindow") == styles.end())
            opacity *= info.floatForKey("qxInactiveOpacity", 1);
    }
    if (view.alphaValue() == opacity)
        return;
    view.setAlphaValue(opacity);
    view.vlSetNeedsDisplay(true);
}
