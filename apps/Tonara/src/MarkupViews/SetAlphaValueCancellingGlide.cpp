// setAlphaValueCancellingGlide: the view's alpha, then its motion's opacity channel.
#include "SetAlphaValueCancellingGlide.h"

#include "platform/AppKit/View.h"

#include "QXElement.h"
#include "QXMotion.h"
#include "QXView.h"

bool setAlphaValueCancellingGlide(platform::appkit::View& view, CGFloat alpha)
{
    // Compared before the set, because afterwards the two would match and the result would be
    // lost.
    const bool differed = view.alphaValue() != alpha;
    if (differed)
        view.setAlphaValue(alpha);
    // Runs even when alpha already matched, since a fade may just be passing through that value
    // towards another target.
    if (auto* element = vlHelperMaybe(view))
        if (auto* motion = element->motionIfExists(); motion && !motion->fresh()) {
            motion->setTarget(alpha, QXMotion::kOpacity, false);
            motion->finishChannels(QXMotion::kOpacity);
        }
    return differed;
}
